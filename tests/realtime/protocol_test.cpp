/*
 * Table-driven checks of the wire protocol: text is split into frames, a frame is classified or
 * read, commands are built and written back as text, and close codes, error codes and origins are
 * derived. The tests share no state, so each one can run alone. Expected frames are compared as
 * dumped text, which makes them depend on compact output with keys in name order. Frames pushed by
 * the server have two readers, a quick one and the full one, and one test holds both to the same
 * result.
 */
#include "realtime/protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace talvoro::realtime::protocol {
namespace {

// Each line of the text stands or falls alone: a blank line, an array, a bare string or broken
// JSON yields nothing and leaves its neighbours untouched. Anything after the closing brace spoils
// the line, so the object before "// note" is dropped too.
TEST(RealtimeProtocol, DecodeKeepsObjectFramesOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> frames;
  };
  // The last two cases pin the nesting limit. An object holding 127 nested arrays is 128 levels
  // deep and is kept; with 128 arrays it is 129 deep and is dropped.
  std::vector<Case> const cases = {
      {"{}\n{}", {"{}", "{}"}},
      {"\n\n\n", {}},
      {" \r\n", {}},
      {"[1,2]", {}},
      {"not json", {}},
      {R"({"id":1}
{"id":2)", {R"({"id":1})"}},
      {"{\"a\":1} // note", {}},
      {"{\"a\":1}\n", {R"({"a":1})"}},
      {"\"text\"\n{\"b\":2}", {R"({"b":2})"}},
      // A frame nested past the limit is dropped (its data was copied and
      // read recursively); the frames around it still count.
      {R"({"push":{"pub":{"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}}}\n{\"c\":3}",
       {R"({"c":3})"}},
      {"{\"d\":" + std::string(127, '[') + std::string(127, ']') + "}", {"{\"d\":" + std::string(127, '[') + std::string(127, ']') + "}"}},
      {"{\"d\":" + std::string(128, '[') + std::string(128, ']') + "}", {}},
  };
  for (auto const& c : cases) {
    std::vector<std::string> got;
    // dump() writes compact text with sorted keys, so expected frames must be spelled that way
    // even where the input has other spacing or order.
    for (auto const& frame : decode(c.text)) got.push_back(frame.dump());
    EXPECT_EQ(got, c.frames) << c.text;
  }
}

// A frame that is only a publication is read in one pass; any other frame,
// or one with an error the full read reports, is left to the full read.
TEST(RealtimeProtocol, ReadsPushedPublicationsOrLeavesTheFrameToTheFullRead) {
  // channel and data are optional because absent differs from empty: a publication with no channel
  // is still read and gives "", while nullopt means the quick read declined the whole frame.
  struct Case {
    std::string text;
    std::optional<std::string> channel;  // nothing: left to the full read
    std::uint64_t offset = 0;
    std::optional<std::string> data;  // its compact text; nothing: no data
  };
  // Sits in "info", a member whose content is otherwise passed over, to show that the nesting
  // limit holds for skipped values as well.
  std::string const deepInfo = std::string(200, '[') + std::string(200, ']');
  // The limit counts from the outer brace: the frame, "push" and "pub" take three levels, so 125
  // arrays in "data" reach 128 and are read, while 126 reach 129 and are left to the full read.
  std::vector<Case> const cases = {
      {R"({"push":{"channel":"c","pub":{"data":{"type":"t","n":[1,2.5,null,true]},"offset":7}}})", "c", 7,
       R"({"n":[1,2.5,null,true],"type":"t"})"},
      {R"({"push":{"pub":{"offset":3,"data":"text"},"channel":"c"}})", "c", 3, R"("text")"},
      {R"({"push":{"channel":"c","pub":{"data":[]}}})", "c", 0, "[]"},
      // Control and bidirectional characters are gone from data, keys and the
      // channel, written raw or escaped.
      {"{\"push\":{\"channel\":\"c\\u0007\",\"pub\":{\"data\":{\"n\u2066\":\"A\\u202Egnp.exe\u202E\"}}}}", "c", 0,
       R"({"n":"Agnp.exe"})"},
      {R"({"push":{"channel":"c","pub":{"offset":2}}})", "c", 2, std::nullopt},
      {R"({"push":{"pub":{"data":1}}})", "", 0, "1"},
      // Other members of the publication are passed over, however they nest.
      {R"({"push":{"channel":"c","pub":{"info":{"user":"u","data":{"x":[{"offset":"no"}]}},"tags":[],"data":{"a":1},"offset":4}}})",
       "c", 4, R"({"a":1})"},
      // A member met twice counts the last time, as in the full read.
      {R"({"push":{"channel":"a","channel":"b","pub":{"data":1,"data":{"z":2}}}})", "b", 0, R"({"z":2})"},
      {R"({"push":{"channel":"c","pub":{"data":1},"pub":{"offset":5}}})", "c", 5, std::nullopt},
      // Left to the full read: other frames, other pushes, wrong types,
      // nesting past the limit, text that is not JSON.
      {R"({"id":1,"subscribe":{}})", std::nullopt, 0, std::nullopt},
      {R"({"id":0,"push":{"channel":"c","pub":{"data":1}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","join":{"info":{}}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c"}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":1,"pub":{"data":1}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"offset":-1,"data":1}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"offset":1.5,"data":1}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"offset":"1","data":1}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":[]}})", std::nullopt, 0, std::nullopt},
      {R"({"push":[]})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"data":)" + std::string(125, '[') + std::string(125, ']') + "}}}", "c", 0,
       std::string(125, '[') + std::string(125, ']')},
      {R"({"push":{"channel":"c","pub":{"data":)" + std::string(126, '[') + std::string(126, ']') + "}}}",
       std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"info":)" + deepInfo + R"(,"data":1}}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"data":1}})", std::nullopt, 0, std::nullopt},
      {R"({"push":{"channel":"c","pub":{"data":1}}} x)", std::nullopt, 0, std::nullopt},
      {"[1]", std::nullopt, 0, std::nullopt},
  };
  for (auto const& c : cases) {
    auto const got = readPushedPublication(c.text);
    // Must be an ASSERT: the lines below dereference both optionals. A mismatch ends the test, so
    // later cases do not run.
    ASSERT_EQ(got.has_value(), c.channel.has_value()) << c.text;
    // A declined frame has nothing more to compare, and the full read is not tried on it here.
    if (!got) continue;
    EXPECT_EQ(got->channel, *c.channel) << c.text;
    EXPECT_EQ(got->offset, c.offset) << c.text;
    // Compared as optional text, so a publication without data (nullopt) can't pass for one whose
    // data is an empty value such as "[]".
    EXPECT_EQ(got->data ? std::optional<std::string>(got->data->dump()) : std::nullopt, c.data) << c.text;
    // What the full read finds in the same frame.
    auto const full = parseFrame(c.text);
    // A frame the quick read accepts must also be accepted by the full read; otherwise the two
    // paths would disagree on what is valid.
    ASSERT_TRUE(full) << c.text;
    // Both members are sure to exist here, since the cases that get this far all hold a "pub"
    // inside "push".
    auto const& pub = (*full)["push"]["pub"];
    EXPECT_EQ(pub.contains("data") ? std::optional<std::string>(pub["data"].dump()) : std::nullopt, c.data) << c.text;
  }
}

// An id of 0 counts as no id: with "push" beside it the frame is a push, whereas id 5 makes a
// reply, even one that carries an error. Null and an empty array are pings just like {}.
TEST(RealtimeProtocol, ClassifiesPingsRepliesAndPushes) {
  struct Case {
    json frame;
    FrameKind kind;
  };
  std::vector<Case> const cases = {
      {json::object(), FrameKind::ping},
      {json(nullptr), FrameKind::ping},
      {json::array(), FrameKind::ping},
      {json{{"id", 0}, {"push", json::object()}}, FrameKind::push},
      {json{{"push", json::object()}}, FrameKind::push},
      {json{{"id", 5}, {"error", {{"code", 100}}}}, FrameKind::reply},
  };
  for (auto const& c : cases) EXPECT_EQ(classify(c.frame), c.kind) << c.frame.dump();
}

TEST(RealtimeProtocol, WronglyTypedIdIsAFrameError) {
  // Four ways to miss an unsigned 32-bit id: text, a negative, a fraction, and 4294967296, which
  // is one more than the type can hold.
  for (auto const& frame : {json{{"id", "5"}}, json{{"id", -1}}, json{{"id", 1.5}}, json{{"id", 4294967296ULL}}})
    EXPECT_THROW(classify(frame), FrameError) << frame.dump();
}

TEST(RealtimeProtocol, WritesCommandsCompactlyInNameOrder) {
  struct Case {
    json frame;
    std::string text;
  };
  // Position to resume from, by channel; it ends up under "subs" with "recover" set.
  std::map<std::string, StreamPosition> one{{"news", StreamPosition{"e9", 3}}};
  std::vector<Case> const cases = {
      {subscribe(7, "feed:public", std::nullopt), R"({"id":7,"subscribe":{"channel":"feed:public"}})"},
      {subscribe(7, "feed:public", StreamPosition{"e1", 42}),
       R"({"id":7,"subscribe":{"channel":"feed:public","epoch":"e1","offset":42,"recover":true}})"},
      {connect(1, "tok", "desktop", "0.4.10", {}),
       R"({"connect":{"name":"desktop","token":"tok","version":"0.4.10"},"id":1})"},
      {connect(2, "tök", "desktop", "1", one),
       R"({"connect":{"name":"desktop","subs":{"news":{"epoch":"e9","offset":3,"recover":true}},"token":"tök","version":"1"},"id":2})"},
      {unsubscribe(3, "a"), R"({"id":3,"unsubscribe":{"channel":"a"}})"},
      {refresh(4, "t2"), R"({"id":4,"refresh":{"token":"t2"}})"},
      {pong(), "{}"},
  };
  for (auto const& c : cases) EXPECT_EQ(encode(c.frame), c.text);
}

// The codes sit on the edges of the ranges: 3500 to 3999 and 4500 to 4999 end the connection for
// good, and the neighbours 3499, 4000, 4499 and 5000 allow another attempt, as do the ordinary
// 1000 and 1006.
TEST(RealtimeProtocol, CloseCodesDecideReconnection) {
  std::vector<std::pair<int, bool>> const cases = {
      {3499, true}, {3500, false}, {3999, false}, {4000, true}, {4001, true}, {4499, true},
      {4500, false}, {4999, false}, {5000, true}, {1000, true}, {1006, true}};
  for (auto const& [code, reconnect] : cases) EXPECT_EQ(shouldReconnect(code), reconnect) << code;
  EXPECT_TRUE(isTokenExpired(109));
  EXPECT_FALSE(isTokenExpired(110));
}

// The path is cut off and the port goes only when it is the default of its own scheme: 443
// vanishes after wss, 8443 stays. With an empty host, ":80" is kept. An address without "://"
// gives an empty origin.
TEST(RealtimeProtocol, OriginForAddress) {
  std::vector<std::pair<std::string, std::string>> const cases = {
      {"wss://host:443/connection/websocket", "https://host"},
      {"wss://host:8443/x", "https://host:8443"},
      {"ws://host:80", "http://host"},
      {"ws://host:8000/x", "http://host:8000"},
      {"WSS://host/x", "http://host"},
      {"ws://:80", "http://:80"},
      {"host/path", ""},
      {"ws", ""},
  };
  for (auto const& [url, origin] : cases) EXPECT_EQ(originFor(url), origin) << url;
}

// A missing member gives the fallback, but one of the wrong type throws instead of falling back.
// Null is treated differently by type: readObject takes it as an empty object, while readU64
// refuses it.
TEST(RealtimeProtocol, TypedReadsUseFallbackOrRefuseWrongTypes) {
  json const frame = json::parse(R"({"n":5,"neg":-3,"s":"x","b":true,"nul":null,"o":{"k":1}})");
  EXPECT_EQ(readU32(frame, "n"), 5u);
  EXPECT_EQ(readU32(frame, "missing", 9), 9u);
  EXPECT_EQ(readI32(frame, "neg"), -3);
  EXPECT_EQ(readString(frame, "s"), "x");
  EXPECT_TRUE(readBool(frame, "b"));
  EXPECT_EQ(readObject(frame, "nul"), json::object());
  EXPECT_EQ(readObject(frame, "o")["k"], 1);
  EXPECT_THROW(readU64(frame, "nul"), FrameError);
  // The sign matters to the unsigned read only: the same -3 was accepted by readI32 above.
  EXPECT_THROW(readU64(frame, "neg"), FrameError);
  EXPECT_THROW(readString(frame, "n"), FrameError);
  EXPECT_THROW(readBool(frame, "s"), FrameError);
  EXPECT_THROW(readObject(frame, "s"), FrameError);
}

}  // namespace
}  // namespace talvoro::realtime::protocol
