// UTF-8 text helpers and the crossings between paths and text. Every name,
// path and version of the update library is UTF-8 text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace brixupdate {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF). Empty text and NUL bytes are valid.
bool isValidUtf8(std::string_view text);

// UTF-16 code units the text needs. Only meaningful for valid UTF-8.
std::uint64_t utf16Length(std::string_view text);

// Paths are UTF-8 byte strings here; these never check the bytes.
std::string toUtf8(std::filesystem::path const& path);
std::string toGenericUtf8(std::filesystem::path const& path);
std::filesystem::path pathFromUtf8(std::string_view text);

// The library's one case-insensitive key: ASCII letters lowered, every
// other byte kept.
inline std::string foldCase(std::string_view text) { return talvoro::asciiLower(text); }

}  // namespace brixupdate
