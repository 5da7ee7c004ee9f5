#pragma once
// The counts the search view writes and speaks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvoro::format {

// "25 of 130 pondles".
std::string searchPageStatus(std::size_t listed, std::int64_t total, std::string_view noun);

// "130 results", "1 result".
std::string searchResultCount(std::int64_t total);

}  // namespace talvoro::format
