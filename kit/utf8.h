// Text crosses into the toolkit here: every std::string of the program is
// UTF-8, and a wxString made from one must say so.
#pragma once

#include <wx/string.h>

#include <string>

namespace kit {

inline wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace kit
