/*
 * Writes counts as plain digits; the noun is used as given, so the caller picks the form that
 * fits.
 */
#include "format/search.h"

namespace talvoro::format {

std::string searchPageStatus(std::size_t listed, std::int64_t total, std::string_view noun) {
  return std::to_string(listed) + " of " + std::to_string(total) + " " + std::string(noun);
}

std::string searchResultCount(std::int64_t total) {
  return std::to_string(total) + (total == 1 ? " result" : " results");
}

}  // namespace talvoro::format
