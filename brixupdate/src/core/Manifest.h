// The update manifest "update.json", its package entries and the signed
// package statement; also the identifier rule of application and platform
// names.
#pragma once

#include <string_view>

namespace brixupdate {

// An identifier: [a-z0-9][a-z0-9._-]{0,63}.
bool isValidId(std::string_view text);

}  // namespace brixupdate
