#include "brixupdate/src/core/Ids.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Random.h"

namespace brixupdate {

std::string randomId() {
  std::array<std::uint8_t, 8> bytes{};
  randomBytes(bytes);
  return toHex(bytes);
}

std::string utcStamp() {
  std::time_t const now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[96] = {};  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace brixupdate
