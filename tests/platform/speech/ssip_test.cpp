// The reader of speech-dispatcher's replies and the data lines of a text.
#include "platform/speech/ssip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro::speech::ssip {
namespace {

using Status = ReplyReader::Status;

// Checks both directions of the talk with the daemon: ReplyReader, which gathers socket chunks
// into one reply, and speakData, which turns a text into the lines to send. The reader keeps its
// state between calls to take, so a reply may be cut anywhere, even between CR and LF. Its status
// then tells whether to read on, use the code or give up with the reason in why.
TEST(ReplyReaderTest, TellsAWholeReplyFromPartOfOneAndFromWhatIsNone) {
  struct Case {
    char const* name;
    std::vector<std::string> chunks;  // as they come off the socket
    Status status;
    int code;
    std::string why;
    // True when bytes follow a whole reply, as with a second "208 OK" in the same chunk.
    bool leftOver;
    // True once a reply has begun but not ended: half a line counts, and so does a whole "225-17"
    // line, since the dash promises more.
    bool partial;
  } const cases[] = {
      {"one line", {"208 OK\r\n"}, Status::done, 208, "", false, false},
      {"lines of one reply", {"225-17\r\n225 OK MESSAGE QUEUED\r\n"}, Status::done, 225, "", false, false},
      {"a line in pieces", {"2", "30 OK RECEIVING", " DATA\r", "\n"}, Status::done, 230, "", false, false},
      {"line feeds alone", {"225-1\n225 OK\n"}, Status::done, 225, "", false, false},
      {"a refusal is a reply", {"401 ERR NO SUCH COMMAND\r\n"}, Status::done, 401, "", false, false},
      {"more after the reply", {"208 OK\r\n208 OK\r\n"}, Status::done, 208, "", true, false},
      {"half a line", {"23"}, Status::more, 0, "", false, true},
      {"a first line of several", {"225-17\r\n"}, Status::more, 225, "", false, true},
      {"nothing yet", {}, Status::more, 0, "", false, false},
      {"no code", {"Segmentation fault (core dumped)\r\n"}, Status::bad, 0,
       "answered \"Segmentation fault (core dumped)\", which is no reply", false, false},
      {"a code and nothing after", {"208\r\n"}, Status::bad, 0, "answered \"208\", which is no reply", false, false},
      {"control characters are spelled out", {"hi\x1b[2J\r\n"}, Status::bad, 0,
       "answered \"hi\\x1B[2J\", which is no reply", false, false},
      {"too long a line", {"208 " + std::string(kLineBound, 'x')}, Status::bad, 0,
       "answered a line longer than 4096 bytes", false, false},
      {"lines without end", {[] {
         std::string many;
         // Counting from 0 through kReplyLines makes one line more than the bound.
         for (std::size_t i = 0; i <= kReplyLines; ++i) many += "230-and more\r\n";
         return many;
       }()},
       Status::bad, 230, "answered more than 32 lines", false, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyReader reader;
    for (auto const& chunk : c.chunks) reader.take(chunk);
    EXPECT_EQ(reader.status(), c.status);
    // While more is needed, the code is not compared.
    if (c.status != Status::more) {
      EXPECT_EQ(reader.code(), c.code);
    }
    EXPECT_EQ(reader.why(), c.why);
    EXPECT_EQ(reader.leftOver(), c.leftOver);
    EXPECT_EQ(reader.partial(), c.partial);
  }
}

TEST(SpeakDataTest, LinesEndInCrLfAndALeadingDotIsDoubled) {
  struct Case {
    char const* text;
    // CR LF, a lone CR and a lone LF each end a line, so "a\r\n..b\rc" becomes the lines "a",
    // "...b" and "c", then the single dot that closes the text. An empty text still sends one
    // empty line before that dot.
    char const* data;
  } const cases[] = {
      {"Hello", "Hello\r\n.\r\n"},
      {".", "..\r\n.\r\n"},
      {"one\n.\ntwo", "one\r\n..\r\ntwo\r\n.\r\n"},
      {"a\r\n..b\rc", "a\r\n...b\r\nc\r\n.\r\n"},
      {"end.", "end.\r\n.\r\n"},
      {"", "\r\n.\r\n"},
  };
  for (auto const& c : cases) EXPECT_EQ(speakData(c.text), c.data) << c.text;
}

}  // namespace
}  // namespace talvoro::speech::ssip
