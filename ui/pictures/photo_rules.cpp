/*
 * Decides, without touching disk, network or display itself, which photo addresses may be fetched,
 * how cache files are named and trimmed, which chosen files are accepted, and what the menu and
 * failure messages say. PhotoCache and the page picture helpers supply the facts and act on the
 * answers. The functions work from their arguments and shared constants alone, so no order of
 * calls is needed; deletion goes through a callback from the caller.
 */
#include "ui/pictures/photo_rules.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"

namespace talvoro::ui {
namespace {

// Both constants shape the names of cache files; with other values, photos cached earlier would no
// longer be found.
constexpr std::uint64_t kHashStart = 0x14650fb0739d0383ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

using talvoro::asciiLower;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// "." or "..", also when written with "%2e".
bool isDotSegment(std::string_view segment) {
  // Escapes are undone before comparing: "%2E." becomes ".." and counts as a dot segment.
  std::string plain;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
        asciiLower(segment[i + 2]) == 'e') {
      plain += '.';
      i += 2;
    } else {
      plain += segment[i];
    }
  }
  return plain == "." || plain == "..";
}

bool plainPath(std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto const c = static_cast<unsigned char>(path[i]);
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    if (c == '%') {
      if (i + 2 >= path.size()) return false;  // a cut-off escape
      std::string const code{asciiLower(path[i + 1]), asciiLower(path[i + 2])};
      if (!std::isxdigit(static_cast<unsigned char>(code[0])) || !std::isxdigit(static_cast<unsigned char>(code[1])))
        return false;
      // Encoded slashes, back slashes and NUL would let the server see a
      // different path than this check did.
      if (code == "2f" || code == "5c" || code == "00") return false;
    }
  }
  std::size_t start = 0;
  // The loop also runs with start equal to the size, so "a/" yields an empty last segment and is
  // refused, as "a//b" is.
  while (start <= path.size()) {
    std::size_t const end = std::min(path.find('/', start), path.size());
    std::string_view const segment = path.substr(start, end - start);
    if (segment.empty() || isDotSegment(segment)) return false;
    start = end + 1;
  }
  return true;
}

// A query or fragment is not part of the path, so only spaces and control characters are refused
// here.
bool plainTail(std::string_view tail) {
  return std::none_of(tail.begin(), tail.end(), [](char ch) {
    auto const c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f;
  });
}

}  // namespace

std::string photoFileName(std::string_view address) {
  std::uint64_t state = kHashStart;
  for (char c : address) {
    // The cast keeps bytes above 127 from being sign-extended into the upper bits, which would
    // make names depend on the platform's char.
    state ^= static_cast<unsigned char>(c);
    state *= kHashPrime;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.webp", static_cast<unsigned long long>(state));
  return name;
}

PhotoAddress checkPhotoAddress(std::string_view base, std::string_view address) {
  if (base.empty()) return PhotoAddress::noImagesBase;
  if (!startsWith(address, base)) return PhotoAddress::outside;
  std::string_view rest = address.substr(base.size());
  if (base.back() != '/') {
    // "https://img.example" must not admit "https://img.example.evil/…".
    if (rest.empty() || rest.front() != '/') return PhotoAddress::outside;
    rest.remove_prefix(1);
  }
  std::size_t const cut = rest.find_first_of("?#");
  std::string_view const path = rest.substr(0, cut);
  // substr throws on a position past the end, so a missing tail needs its own case. "a.webp?v=2"
  // splits into "a.webp" and "?v=2".
  std::string_view const tail = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut);
  if (!plainPath(path) || !plainTail(tail)) return PhotoAddress::outside;
  return PhotoAddress::allowed;
}

std::optional<std::int64_t> trimCache(std::vector<CachedFile> files, std::int64_t limit, std::int64_t target,
                                      std::function<bool(std::filesystem::path const&)> const& remove) {
  std::int64_t total = 0;
  for (auto const& file : files) total += file.size;
  if (total <= limit) return std::nullopt;
  std::stable_sort(files.begin(), files.end(),
                   [](CachedFile const& a, CachedFile const& b) { return a.used < b.used; });
  // With limit 100, target 80 and sizes 50, 30 and 40 from oldest to newest, the total of 120
  // drops to 70 after one deletion. A file that cannot be removed still counts, so the next one is
  // tried.
  for (auto const& file : files) {
    if (total <= target) break;
    if (remove(file.path)) total -= file.size;
  }
  return total;
}

std::string photoFileFilter() {
  std::string patterns = "*";
  for (auto const& type : kPhotoTypes) patterns += std::string(";*") + type.extension;
  return "Photos (" + patterns + ")|" + patterns;
}

std::optional<std::string> photoContentType(std::string const& pathUtf8) {
  std::string const extension = asciiLower(std::filesystem::path(pathUtf8).extension().string());
  for (auto const& type : kPhotoTypes)
    if (extension == type.extension) return std::string(type.contentType);
  return std::nullopt;
}

std::optional<std::string> chosenPhotoProblem(std::string const& pathUtf8, std::optional<std::int64_t> size,
                                              std::optional<std::int64_t> bytesRead) {
  if (!photoContentType(pathUtf8)) return std::string(kNotAPhoto);
  if (!size || *size < 0) return std::string(kPhotoUnreadable);
  if (*size > kMaxChosenPhotoBytes) return std::string(kPhotoTooLarge);
  // Empty before the file is read. A file of 0 bytes passes the size tests above and is refused
  // here.
  if (bytesRead) {
    if (*bytesRead <= 0) return std::string(kPhotoUnreadable);
    if (*bytesRead > kMaxChosenPhotoBytes) return std::string(kPhotoTooLarge);
  }
  return std::nullopt;
}

bool photoMenuShown(std::string const& status, bool flag) {
  return status == "open" || status == "paused" || flag;
}

// A status other than open or paused still offers editing and removal when there is a photo;
// without one the list is empty.
std::vector<PhotoMenuItem> photoMenuItems(std::string const& status, bool hasPhoto) {
  std::vector<PhotoMenuItem> items;
  if (status == "open")
    items.push_back({PhotoAction::change, hasPhoto ? "&Change photo\u2026" : "&Add photo\u2026", true});
  if (hasPhoto) {
    items.push_back({PhotoAction::editDescription, "&Edit photo description\u2026", true});
    items.push_back({PhotoAction::remove, "&Remove photo\u2026", true});
  }
  if (status == "paused")
    items.push_back({PhotoAction::pausedNotice, "Photo uploads are paused. Try again later.", false});
  return items;
}

std::string photoFailure(Error const& error, std::string const& fallback) {
  // Other failures, such as status 500 or a transfer error with status 0, show the fallback unless
  // the code starts with AVATAR_.
  bool const serviceWords = startsWith(error.code, "AVATAR_") || (error.status >= 400 && error.status <= 499);
  return serviceWords && !error.message.empty() ? error.message : fallback;
}

std::string trimDescription(std::string const& text) {
  auto const blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), blank);
  // The backward search stops at first, so text of blanks alone gives an empty string instead of a
  // reversed range.
  auto last = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), blank).base();
  return std::string(first, last);
}

}  // namespace talvoro::ui
