// What every HTTP exchange and the libcurl client share: header fields and
// the credential rule.
#include <algorithm>

#include "base/ascii.h"
#include "platform/http/http.h"

namespace talvoro::http {

bool sameName(std::string_view a, std::string_view b) { return asciiEqualsIgnoreCase(a, b); }

// The old fields go before the new one is appended, so the field ends up last in the list, not
// where its predecessor stood.
void Headers::set(std::string name, std::string value) {
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(list, [&](Field const& f) { return sameName(f.first, name); });
}

std::optional<std::string> Headers::get(std::string_view name) const {
  // The scan stops at the first match and returns a copy; later duplicates are reachable only
  // through `fields()`.
  for (auto const& [key, value] : list)
    if (sameName(key, name)) return value;
  return std::nullopt;
}

bool isCredentialHeader(std::string_view name) {
  // Whole names are compared, so "cookie" matches but "Set-Cookie" doesn't.
  for (std::string_view secret : {"Authorization", "Proxy-Authorization", "Cookie", "X-API-Key", "apikey"})
    if (sameName(name, secret)) return true;
  return false;
}

}  // namespace talvoro::http
