/*
 * Cleans and shapes free text for display and speech. cleanDisplayText strips placeholder
 * characters and outer blanks, and authorName relies on its empty result to fall back to the
 * handle. endSentence trims before it hands over to asSentence, which looks at the very end of the
 * text. The functions work on UTF-8 bytes, and wordIndexAt alone counts characters.
 */
#include "format/text.h"

namespace talvoro::format {

namespace {

// The needle must not be empty: the search would then find it at the same place again and again.
void removeAll(std::string& text, std::string_view needle) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    from = at + needle.size();
  }
  // Nothing was found, so the text stays as it is and the copy is dropped.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

bool isAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

namespace detail {

std::string trimBlanks(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace detail

std::string joinNonEmpty(std::span<std::string const> parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // Tests the output and not the index, so empty parts at the start leave no separator behind.
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string cleanDisplayText(std::string text) {
  removeAll(text, "\xEF\xBF\xBC");  // U+FFFC OBJECT REPLACEMENT CHARACTER
  removeAll(text, "\xEF\xBF\xBD");  // U+FFFD REPLACEMENT CHARACTER
  // Trimming comes last because a removed character may have had blanks next to it at either end.
  return detail::trimBlanks(text);
}

std::string asSentence(std::string text) {
  if (text.empty()) return text;
  const char last = text.back();
  // The ellipsis takes several bytes in UTF-8, so it is compared as a suffix and not as one char.
  if (last == '.' || last == '!' || last == '?' || text.ends_with("\u2026")) return text;
  text += '.';
  return text;
}

std::string authorName(const sdk::models::Profile& profile) {
  if (profile.full_name) {
    std::string name = cleanDisplayText(*profile.full_name);
    if (!name.empty()) return name;
  }
  return cleanDisplayText(profile.username);
}

std::size_t wordIndexAt(std::string_view text, std::size_t position) {
  std::size_t characters = 0;
  std::size_t words = 0;
  bool previousSpace = true;  // the start of the text counts as a word boundary
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte: same character
    // Tested before counting, so the character at the position itself is left out. In "ab cd",
    // position 4 has passed the "c" and gives word 1, while position 3 stops after the space and
    // gives word 0.
    if (characters == position) break;
    ++characters;
    const bool space = isAsciiSpace(byte);
    if (!space && previousSpace) ++words;
    previousSpace = space;
  }
  return words == 0 ? 0 : words - 1;
}

std::string endSentence(std::string_view text) { return asSentence(detail::trimBlanks(text)); }

std::string escapeAmpersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace talvoro::format
