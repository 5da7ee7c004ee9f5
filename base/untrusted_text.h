// Text that comes from outside (the service, a peer, a file) made safe to
// show, speak or log: characters that would change how the rest of the text
// is drawn or read, or where a log line ends, are taken out or spelled out.
#pragma once

#include <string>
#include <string_view>

namespace talvoro {

// Removes, in place, the characters that change how the text around them is
// shown or read, or that are not seen at all: C0 control characters other
// than tab, line feed and carriage return; DEL; the C1 control characters
// U+0080 to U+009F; the bidirectional embeddings, overrides and isolates
// U+202A to U+202E and U+2066 to U+2069 (so "A\u202Egnp.exe" reads
// "Agnp.exe", as it is stored); the zero-width space U+200B, the word joiner
// U+2060 and the invisible operators U+2061 to U+2064; the byte-order mark
// U+FEFF wherever it stands; the Hangul fillers U+115F, U+1160, U+3164 and
// U+FFA0; and the tag characters U+E0000 to U+E007F, except in the three
// subdivision flags emoji fonts draw (England, Scotland, Wales). The line and
// paragraph separators U+2028 and U+2029 become a space, so no row breaks
// and no two words run together. The joiners and marks that scripts and
// emoji need stay: U+200C, U+200D, U+200E, U+200F and U+061C. Every other
// byte is kept; text without such characters is left untouched.
// Returns true when something was removed or replaced.
bool neutraliseControls(std::string& text);

// The text on one line, each character spelled out that could end the line,
// forge another or turn text around: a backslash becomes "\\", tab, line feed
// and carriage return "\t", "\n" and "\r", other control characters and
// bytes that are not UTF-8 "\xHH", and the other characters neutraliseControls
// takes out "\u{HHHH}" (five digits above U+FFFF). Every other character is
// copied.
std::string escapeForLog(std::string_view text);

}  // namespace talvoro
