#pragma once
// Cleaning of the service's free text and the choice of a person's name.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "sdk/models/Profile.h"

namespace talvoro::format {

// Removes U+FFFC and U+FFFD wherever they stand, then cuts spaces, tabs, line
// feeds and carriage returns from both ends.
std::string cleanDisplayText(std::string text);

// The text ended as a sentence: a full stop is added unless it already ends
// in ".", "!", "?" or "…", so a message from the service followed by a
// sentence of our own never ends twice ("Too long.. Press …"). Empty text
// stays empty.
std::string asSentence(std::string text);

// The cleaned display name, or the cleaned handle when the name is absent or
// cleans to nothing.
std::string authorName(const sdk::models::Profile& profile);

// Index from 0 of the word holding the character just before `position`
// (counted in UTF-8 characters), or of the last word before it.
std::size_t wordIndexAt(std::string_view text, std::size_t position);

// asSentence of the text with the blanks around it cut.
std::string endSentence(std::string_view text);

// A label for a menu or a control with every "&" doubled, so a name shows
// as written instead of marking a mnemonic.
std::string escapeAmpersands(std::string_view text);

// The parts that are not empty, in order, with `separator` between them.
std::string joinNonEmpty(std::span<std::string const> parts, std::string_view separator);

namespace detail {
// Cuts the bytes of `blanks` (unless told: spaces, tabs, line feeds and
// carriage returns) from both ends.
std::string trimBlanks(std::string_view text, std::string_view blanks = " \t\n\r");
}  // namespace detail

}  // namespace talvoro::format
