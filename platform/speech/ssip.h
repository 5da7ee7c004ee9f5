// speech-dispatcher's line protocol, as much of it as the program speaks: a
// reader of the daemon's replies that holds at most a bounded reply and tells
// one that cannot be a reply at once, and the data lines of a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvoro::speech::ssip {

// A reply line is a code and a few words; the longest the program asks for
// has two lines.
inline constexpr std::size_t kLineBound = 4096;
inline constexpr std::size_t kReplyLines = 32;

// One reply: lines "NNN-text" and a last line "NNN text".
class ReplyReader {
 public:
  enum class Status { more, done, bad };

  // Takes the bytes as they come. Done once a whole reply is in; bad for
  // bytes that cannot be one (a line that is no reply, too long a line, too
  // many), with why() saying which. Once done or bad it takes nothing more.
  Status take(std::string_view bytes);
  Status status() const { return state; }
  // The last line's code, once done.
  int code() const { return last; }
  std::string const& why() const { return problem; }
  // Bytes that came after the reply: the daemon spoke out of turn.
  bool leftOver() const { return state == Status::done && !pending.empty(); }
  // Whether part of a reply came before the bytes stopped.
  bool partial() const { return state == Status::more && (!pending.empty() || lines > 0); }

 private:
  Status fail(std::string why);

  Status state = Status::more;
  std::string pending;
  std::size_t lines = 0;
  int last = 0;
  std::string problem;
};

// The data of a SPEAK for `text`: its lines ended by CR LF whatever ended
// them in the text, each that starts with a dot given another, then the
// lone dot that ends the data.
std::string speakData(std::string_view text);

// The client name the daemon shows for the program's connection.
std::string clientNameCommand(std::string_view user);

}  // namespace talvoro::speech::ssip
