/*
 * Finds web addresses in free text, splits the licence notices into sections, and words and steps
 * playback speeds. The three groups share no changing state. Notices are parsed on a copy of the
 * input without carriage returns, using the two marker strings, and a row is then worded from each
 * parsed entry. The speed functions all work from the ascending table in the header.
 */
#include "format/links.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/percent.h"
#include "format/text.h"

namespace talvoro::format {

// The parentheses matter: braces would build a two-character string from 72 and '=' instead of 72
// equals signs.
const std::string kNoticeSectionMarker(72, '=');
const std::string kNoticeBodyMarker(72, '-');

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `at` must not exceed the text's size, or the subtraction wraps. `word` must be lower case, since
// only the text's letters are lowered.
bool startsWithLower(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Length of the blank starting at `at`, or 0 when none starts there.
std::size_t blankAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return 1;
  static constexpr std::string_view kWide[] = {
      "\xC2\xA0",      // U+00A0
      "\xE1\x9A\x80",  // U+1680
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
      "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A",  // U+2000 to U+200A
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",  // U+2028, U+2029, U+202F
      "\xE2\x81\x9F",  // U+205F
      "\xE3\x80\x80",  // U+3000
      "\xEF\xBB\xBF",  // U+FEFF
  };
  for (const auto blank : kWide) {
    // Near the end of the text substr returns fewer bytes, which simply fail to match. Each
    // sequence begins with a lead byte, so in valid UTF-8 none matches inside another character.
    if (text.substr(at, blank.size()) == blank) return blank.size();
  }
  return 0;
}

// Cuts spaces, tabs and line feeds; a carriage return stays.
std::string trimNotice(std::string_view text) { return detail::trimBlanks(text, " \t\n"); }

}  // namespace

std::vector<std::string> extractLinks(std::string_view text) {
  std::vector<std::string> links;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t scheme = 0;
    if (startsWithLower(text, pos, "http://")) {
      scheme = 7;
    } else if (startsWithLower(text, pos, "https://")) {
      scheme = 8;
    } else {
      ++pos;
      continue;
    }
    std::size_t end = pos + scheme;
    while (end < text.size() && blankAt(text, end) == 0) ++end;
    // Trailing sentence punctuation is cut repeatedly, so an address followed by ")." loses both
    // characters. The scheme's last slash is not in the set, so cutting stops there at the latest.
    std::string address(text.substr(pos, end - pos));
    while (!address.empty() && std::string_view("),.!?;:").find(address.back()) != std::string_view::npos) {
      address.pop_back();
    }
    // A bare scheme, or one followed only by punctuation, is exactly `scheme` long and is dropped.
    // Duplicates are compared exactly, so a difference in case keeps both.
    if (address.size() > scheme &&
        std::find(links.begin(), links.end(), address) == links.end()) {
      links.push_back(std::move(address));
    }
    // `end` is at a blank or the end of the text. Skipping one byte of a wider blank is enough, as
    // its other bytes start no scheme.
    pos = end + 1;
  }
  return links;
}

std::string launchUrl(std::string_view address) { return percentEncodeControls(address); }

Notices parseNotices(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (const char ch : input) {
    // Without carriage returns, files with either line ending match the separator below.
    if (ch != '\r') text += ch;
  }
  const std::string separator = "\n" + kNoticeSectionMarker + "\n";

  Notices notices;
  std::size_t at = text.find(separator);
  // With no separator `at` is npos, so the whole text becomes the intro and the loop does not run.
  notices.intro = trimNotice(std::string_view(text).substr(0, at));
  while (at != std::string::npos) {
    const std::size_t start = at + separator.size();
    const std::size_t next = text.find(separator, start);
    const std::string_view section =
        std::string_view(text).substr(start, next == std::string::npos ? std::string::npos : next - start);

    std::string_view lines[4];
    std::size_t from = 0;
    bool rest = false;
    // Takes name, summary, heading and marker line; lines the section lacks stay empty.
    for (auto& line : lines) {
      if (from > section.size()) break;
      const std::size_t lineEnd = section.find('\n', from);
      line = section.substr(from, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - from);
      // One past the end means no line is left. A section that ends in a line feed leaves `from`
      // equal to its size, which is still a valid start for an empty rest.
      from = lineEnd == std::string_view::npos ? section.size() + 1 : lineEnd + 1;
    }
    rest = from <= section.size();
    Notice notice;
    notice.name = trimNotice(lines[0]);
    notice.summary = trimNotice(lines[1]);
    notice.heading = trimNotice(lines[2]);
    if (rest) notice.text = trimNotice(section.substr(from));
    // A section without a name, or whose fourth line is not exactly the marker, is skipped without
    // stopping the parse.
    if (!notice.name.empty() && lines[3] == kNoticeBodyMarker) notices.entries.push_back(std::move(notice));
    at = next;
  }
  return notices;
}

std::string noticeRow(const Notice& notice) {
  return notice.summary.empty() ? notice.name : notice.name + ", " + notice.summary;
}

std::string speedLabel(float speed) {
  char buffer[16];
  // Two decimals, then the trailing zeros and a bare point are cut: 0.5 goes from "0.50" to "0.5",
  // and 1 from "1.00" through "1." to "1".
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(speed));
  std::string text(buffer);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + "\xC3\x97";  // U+00D7 MULTIPLICATION SIGN
}

float stepSpeed(float speed, bool up) {
  if (up) {
    for (const float step : kPlaybackSpeeds) {
      // The margin keeps a speed a rounding error below a step from being "raised" to that same
      // step: 1.2496 goes to 1.5. At 2.0 there is no higher step and the last one is returned.
      if (step > speed + 0.001f) return step;
    }
    return kPlaybackSpeeds.back();
  }
  for (auto it = kPlaybackSpeeds.rbegin(); it != kPlaybackSpeeds.rend(); ++it) {
    if (*it < speed - 0.001f) return *it;
  }
  return kPlaybackSpeeds.front();
}

float nearestSpeed(float speed) {
  if (std::isnan(speed)) return 1.0f;
  // Clamping makes infinity 2.0; otherwise all its distances would be infinite and the slowest
  // step would win.
  const float clamped = std::clamp(speed, kPlaybackSpeeds.front(), kPlaybackSpeeds.back());
  float best = kPlaybackSpeeds.front();
  float bestDistance = std::fabs(clamped - best);
  for (const float step : kPlaybackSpeeds) {
    const float distance = std::fabs(clamped - step);
    // The strict comparison keeps the earlier step on a tie: 1.125 is equally far from 1.0 and
    // 1.25 and gives 1.0.
    if (distance < bestDistance) {
      best = step;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace talvoro::format
