// Text that comes from outside (the service, a peer, a file) made safe to
// show, speak or log: characters that would change how the rest of the text
// is drawn or read, or where a log line ends, are taken out or spelled out.
#pragma once

#include <string>
#include <string_view>

namespace talvoro {

// Removes, in place, the characters that change how the text around them is
// shown or read: C0 control characters other than tab, line feed and
// carriage return; DEL; the C1 control characters U+0080 to U+009F; and the
// bidirectional embeddings, overrides and isolates U+202A to U+202E and U+2066
// to U+2069 (so "A\u202Egnp.exe" reads "Agnp.exe", as it is stored). Every
// other byte is kept; text without such characters is left untouched.
// Returns true when something was removed.
bool neutraliseControls(std::string& text);

// The text on one line, each character spelled out that could end the line,
// forge another or turn text around: a backslash becomes "\\", tab, line feed
// and carriage return "\t", "\n" and "\r", other control characters and
// bytes that are not UTF-8 "\xHH", and the C1 controls and the bidirectional
// characters above "\u{HHHH}". Every other character is copied.
std::string escapeForLog(std::string_view text);

}  // namespace talvoro
