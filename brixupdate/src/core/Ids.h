// Names made by the updater: attempt ids and compact UTC time stamps.
#pragma once

#include <string>

namespace brixupdate {

// 16 lower-case hexadecimal digits from 8 secure random bytes.
std::string randomId();

// The current UTC time as "YYYYMMDDThhmmssZ".
std::string utcStamp();

}  // namespace brixupdate
