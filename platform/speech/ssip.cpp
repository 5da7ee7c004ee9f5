/*
 * Checks the daemon's reply bytes as they arrive, and builds two pieces of text to send it.
 * ReplyReader gathers bytes in a pending string and cuts whole lines from it until a final line
 * ends the reply or something in it cannot belong to one. Both ends are final, so each reply needs
 * a new reader.
 */
#include "platform/speech/ssip.h"

#include "base/untrusted_text.h"

namespace talvoro::speech::ssip {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// What the daemon sent, short and on one line, for the log.
std::string quoted(std::string_view line) {
  constexpr std::size_t kShown = 60;
  std::string shown = escapeForLog(line.substr(0, kShown));
  if (line.size() > kShown) shown += "…";
  return "\"" + shown + "\"";
}

}  // namespace

ReplyReader::Status ReplyReader::fail(std::string why) {
  state = Status::bad;
  problem = std::move(why);
  pending.clear();
  return state;
}

ReplyReader::Status ReplyReader::take(std::string_view bytes) {
  if (state != Status::more) {
    // Bytes after a finished reply are kept only so that leftOver() can report them, at most
    // kLineBound from one call.
    if (state == Status::done) pending.append(bytes.substr(0, kLineBound));
    return state;
  }
  pending.append(bytes);
  for (;;) {
    auto const end = pending.find('\n');
    if (end == std::string::npos) {
      if (pending.size() > kLineBound)
        return fail("answered a line longer than " + std::to_string(kLineBound) + " bytes");
      return state;
    }
    std::string_view line(pending.data(), end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLineBound) return fail("answered a line longer than " + std::to_string(kLineBound) + " bytes");
    // The fourth character decides: "250-x" promises more lines, "250 x" ends the reply, and a
    // bare "250" is refused.
    if (line.size() < 4 || !digit(line[0]) || !digit(line[1]) || !digit(line[2]) || (line[3] != ' ' && line[3] != '-'))
      return fail("answered " + quoted(line) + ", which is no reply");
    if (++lines > kReplyLines) return fail("answered more than " + std::to_string(kReplyLines) + " lines");
    bool const finished = line[3] == ' ';
    last = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // line points into pending, so its code and separator must be read before this erase.
    pending.erase(0, end + 1);
    if (finished) {
      state = Status::done;
      return state;
    }
  }
}

std::string speakData(std::string_view text) {
  std::string data;
  data.reserve(text.size() + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char const c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      data += "\r\n";
      lineStart = true;
      continue;
    }
    // Without the second dot, a text line holding just "." would end the data early.
    if (lineStart && c == '.') data += '.';
    data += c;
    lineStart = false;
  }
  data += "\r\n.\r\n";
  return data;
}

std::string clientNameCommand(std::string_view user) {
  // Its parts are separated by colons and the whole is quoted.
  std::string name;
  // A quote or line break left in would end the quoted name or the command itself.
  for (char const c : user)
    if (c != ':' && c != '"' && c != '\r' && c != '\n') name += c;
  if (name.empty()) name = "somebody";
  return "SET SELF CLIENT_NAME \"" + name + ":talvoro:main\"";
}

}  // namespace talvoro::speech::ssip
