// Percent-encoding for URLs.
#pragma once

#include <string>
#include <string_view>

namespace talvoro {

// Every byte outside A-Z, a-z, 0-9 and "-._~" as %XX with upper-case
// hexadecimal digits: safe as a path segment, a query name or a value.
std::string percentEncode(std::string_view text);

// Only the bytes that could end or split an address where it is handed on
// whole (control bytes, DEL, double quote) as %XX; everything else stays.
std::string percentEncodeControls(std::string_view text);

}  // namespace talvoro
