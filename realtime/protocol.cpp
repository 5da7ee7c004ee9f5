/*
 * Builds the command frames sent to the server and takes apart the text it sends back. A message
 * may hold several frames, one per line: framePieces splits it, parseFrame reads a piece in full,
 * and classify sorts the frame by its id. readPushedPublication is a shorter way for the plain
 * publication; its nullopt means the piece still needs the full read. The typed readers at the end
 * take the fallback for a missing member and throw FrameError for one of the wrong type or range.
 * No state is kept between calls.
 */
#include "realtime/protocol.h"

#include <limits>
#include <string_view>

#include "base/bounded_json.h"
#include "base/untrusted_text.h"

namespace talvoro::realtime::protocol {
namespace {

json recoverFields(StreamPosition const& position) {
  return json{{"recover", true}, {"epoch", position.epoch}, {"offset", position.offset}};
}

// Null both for a missing key and for a value that is no object. The pointer goes into `object`,
// so it must not outlive it. A member holding JSON null is found, and most readers then reject it
// as a wrong type.
json const* member(json const& object, char const* key) {
  if (!object.is_object()) return nullptr;
  auto const it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(char const* key, char const* expected) {
  throw FrameError(std::string(key) + ": expected " + expected);
}

// The range check comes before the cast: 4294967296 read as 32 bits throws instead of turning into
// 0.
template <typename T>
T readUnsigned(json const& object, char const* key, T fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (value->is_number_unsigned()) {
    auto const n = value->get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) wrongType(key, "a smaller number");
    return static_cast<T>(n);
  }
  // A json built in code from a signed integer is stored as signed even when it is not negative,
  // so 5 may arrive either way and both must read the same.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    auto const n = static_cast<std::uint64_t>(value->get<std::int64_t>());
    if (n > std::numeric_limits<T>::max()) wrongType(key, "a smaller number");
    return static_cast<T>(n);
  }
  wrongType(key, "an unsigned number");
}

}  // namespace

// Each known position becomes an entry of `subs` asking to recover from there, so these channels
// resume with the connect itself. The id should not be 0, since classify takes a frame with id 0
// for a push.
json connect(std::uint32_t id, std::string const& token, std::string const& name,
             std::string const& version, std::map<std::string, StreamPosition> const& subs) {
  json request{{"token", token}, {"name", name}, {"version", version}};
  if (!subs.empty()) {
    json channels = json::object();
    for (auto const& [channel, position] : subs) channels[channel] = recoverFields(position);
    request["subs"] = std::move(channels);
  }
  return json{{"id", id}, {"connect", std::move(request)}};
}

json subscribe(std::uint32_t id, std::string const& channel,
               std::optional<StreamPosition> const& position) {
  json request{{"channel", channel}};
  // The recover fields sit beside `channel` in the same object; without a position none are sent
  // and no recovery is asked for.
  if (position) request.update(recoverFields(*position));
  return json{{"id", id}, {"subscribe", std::move(request)}};
}

json unsubscribe(std::uint32_t id, std::string const& channel) {
  return json{{"id", id}, {"unsubscribe", {{"channel", channel}}}};
}

json refresh(std::uint32_t id, std::string const& token) {
  return json{{"id", id}, {"refresh", {{"token", token}}}};
}

json pong() { return json::object(); }

// Indent -1 writes the frame on one line, and newlines within strings are escaped, so a frame
// never contains the separator that framePieces splits on.
std::string encode(json const& frame) {
  // Invalid UTF-8 in a string is replaced rather than thrown from the sender.
  return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The pieces are views into `text`, which must outlive them. Blank lines are dropped: two frames
// with an empty line between them and a newline at the end give two pieces.
std::vector<std::string_view> framePieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    auto const end = text.find('\n', start);
    auto const piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.find_first_not_of(" \t\r") != std::string_view::npos) pieces.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

std::optional<json> parseFrame(std::string_view piece) {
  // Nesting is bounded: publication data is copied and read recursively.
  auto frame = parseBoundedJson(piece);
  if (frame.is_discarded() || !frame.is_object()) return std::nullopt;
  return frame;
}

// A piece that fails to parse is left out without losing its neighbours, so the result may be
// shorter than the number of lines.
std::vector<json> decode(std::string const& text) {
  std::vector<json> frames;
  for (auto const piece : framePieces(text))
    if (auto frame = parseFrame(piece)) frames.push_back(std::move(*frame));
  return frames;
}

namespace {

// Reads {"push":{"channel":…,"pub":{"offset":…,"data":…}}} as the parser
// goes: the publication's data is built as a value of its own, its other
// members are passed over, and anything else ends the read (false), so
// the frame is read in full instead.
class PushedPublicationReader {
  using Builder = nlohmann::detail::json_sax_dom_parser<json>;

 public:
  // Moves the result out, so it is to be called once, after a successful parse. A frame that
  // parsed but had no publication, such as an empty ping, gives nullopt.
  std::optional<PushedPublication> take() {
    if (!sawPublication) return std::nullopt;
    return std::move(result);
  }

  bool null() {
    if (building()) return builder->null();
    return scalar(json(nullptr));
  }
  bool boolean(bool value) {
    if (building()) return builder->boolean(value);
    return scalar(json(value));
  }
  // The parser reports only negative numbers here, so an offset that arrives this way ends the
  // short read.
  bool number_integer(json::number_integer_t value) {
    if (building()) return builder->number_integer(value);
    if (level == 3 && member == "offset") {
      if (value < 0) return false;
      result.offset = static_cast<std::uint64_t>(value);
      return true;
    }
    return scalar(json(value));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (building()) return builder->number_unsigned(value);
    if (level == 3 && member == "offset") {
      result.offset = value;
      return true;
    }
    return scalar(json(value));
  }
  bool number_float(json::number_float_t value, json::string_t const& text) {
    if (building()) return builder->number_float(value, text);
    return scalar(json(value));
  }
  // Text is neutralised here as in every other read of outside JSON.
  bool string(json::string_t& value) {
    neutraliseControls(value);
    if (building()) return builder->string(value);
    if (level == 2 && member == "channel") {
      result.channel = std::move(value);
      return true;
    }
    return scalar(json(std::move(value)));
  }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t size) {
    if (building()) return enterBuilt() && builder->start_object(size);
    return open(true, size);
  }
  bool start_array(std::size_t size) {
    if (building()) return enterBuilt() && builder->start_array(size);
    return open(false, size);
  }
  bool end_object() {
    // The builder must finish its own end event first, because leaveBuilt destroys it when the
    // outermost container of the data closes.
    if (building()) return leaveBuilt(builder->end_object());
    return close();
  }
  bool end_array() {
    if (building()) return leaveBuilt(builder->end_array());
    return close();
  }
  bool key(json::string_t& name) {
    neutraliseControls(name);
    if (building()) return builder->key(name);
    // Keys inside a passed-over member are ignored; otherwise a nested "offset" or "data" could be
    // taken for the publication's own.
    if (skipping == 0) member = name;
    return true;
  }

  bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) { return false; }

 private:
  bool building() const { return builder.has_value(); }

  // The frame, the push and the publication are levels 1 to 3; a member
  // of the publication other than its data is passed over.
  // A member met again replaces what the earlier one said, as in the full
  // read.
  bool open(bool object, std::size_t size) {
    // Passed-over levels count toward the same depth limit as built ones: at level 3, a second
    // nested container makes depth 5.
    if (skipping > 0) {
      ++skipping;
      return level + skipping <= kMaxJsonDepth;
    }
    if (level == 0 && object) return enter();
    if (level == 1 && object && member == "push") {
      result = PushedPublication{};
      sawPublication = false;
      return enter();
    }
    if (level == 2 && object && member == "pub") {
      // Only the publication's own fields are cleared. The channel belongs to the push and may
      // have been read before "pub".
      result.offset = 0;
      result.data.reset();
      sawPublication = true;
      return enter();
    }
    if (level == 3 && member == "data") {
      startData();
      // The event that opened the data is already consumed, so it is handed on to the new builder
      // here.
      return enterBuilt() && (object ? builder->start_object(size) : builder->start_array(size));
    }
    if (level == 3) {
      skipping = 1;
      return true;
    }
    // Any other container ends the short read, for instance the result object of a reply or a push
    // that carries something other than "pub".
    return false;
  }
  bool close() {
    if (skipping > 0) {
      --skipping;
      return true;
    }
    --level;
    member.clear();
    return true;
  }
  bool enter() {
    ++level;
    member.clear();
    return true;
  }
  // A scalar member: the publication's data, or passed over inside the
  // publication; anywhere else the frame is not a plain publication. An
  // offset of a wrong type is read in full, for its error.
  bool scalar(json value) {
    if (skipping > 0) return true;
    // Refusing scalars outside the publication also turns away replies, whose "id" is a scalar at
    // level 1.
    if (level != 3 || member == "offset") return false;
    if (member == "data") result.data = std::move(value);
    return true;
  }
  // The builder keeps a reference to the value inside `result`, so `result` must not be moved or
  // reset until the builder is gone. The false makes it report errors by return value rather than
  // by exception.
  void startData() {
    result.data.emplace();
    builder.emplace(*result.data, false);
    builtDepth = 0;
  }
  // Data opens below level 3, so its outermost container is depth 4. For data holding an object
  // with an array inside, builtDepth runs 1, 2, 1, 0, and the final 0 ends building.
  bool enterBuilt() { return ++builtDepth + level <= kMaxJsonDepth; }
  bool leaveBuilt(bool ok) {
    if (--builtDepth == 0) builder.reset();
    return ok;
  }

  PushedPublication result;
  bool sawPublication = false;
  int level = 0;     // of the frame, the push and the publication
  int skipping = 0;  // levels of a passed-over member
  int builtDepth = 0;
  json::string_t member;  // the name of the value that comes next
  std::optional<Builder> builder;
};

}  // namespace

std::optional<PushedPublication> readPushedPublication(std::string_view piece) {
  PushedPublicationReader reader;
  // The true makes the parse strict: text left over after the frame fails it. The last false keeps
  // comments from being accepted.
  if (!json::sax_parse(piece.begin(), piece.end(), &reader, nlohmann::detail::input_format_t::json, true, false))
    return std::nullopt;
  return reader.take();
}

// Emptiness is tested before the id, because an empty frame has none to go by. An id that is not
// an unsigned 32-bit number throws FrameError.
FrameKind classify(json const& frame) {
  if (frame.is_null() || (frame.is_object() && frame.empty()) || (frame.is_array() && frame.empty()))
    return FrameKind::ping;
  return readU32(frame, "id") != 0 ? FrameKind::reply : FrameKind::push;
}

// Closes in 3500 to 3999 and 4500 to 4999 are final; every other code allows a retry, so 3499 and
// 4000 reconnect while 3500 does not.
bool shouldReconnect(int closeCode) {
  return !((closeCode >= 3500 && closeCode <= 3999) || (closeCode >= 4500 && closeCode <= 4999));
}

bool isTokenExpired(int errorCode) { return errorCode == 109; }

// An origin leaves out its scheme's default port: under wss, host:443 becomes https with the bare
// host, while host:8443 keeps its port because the suffix compared includes the colon. Text
// without "://" gives an empty string.
std::string originFor(std::string const& url) {
  auto const sep = url.find("://");
  if (url.size() < 3 || sep == std::string::npos) return {};
  bool const secure = url.compare(0, sep, "wss") == 0;
  auto const rest = url.substr(sep + 3);
  auto authority = rest.substr(0, rest.find('/'));
  std::string const suffix = secure ? ":443" : ":80";
  if (authority.size() > suffix.size() &&
      authority.compare(authority.size() - suffix.size(), suffix.size(), suffix) == 0)
    authority.resize(authority.size() - suffix.size());
  return (secure ? "https://" : "http://") + authority;
}

std::uint32_t readU32(json const& object, char const* key, std::uint32_t fallback) {
  return readUnsigned<std::uint32_t>(object, key, fallback);
}

std::uint64_t readU64(json const& object, char const* key, std::uint64_t fallback) {
  return readUnsigned<std::uint64_t>(object, key, fallback);
}

std::int32_t readI32(json const& object, char const* key, std::int32_t fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  // Parsed non-negative numbers are unsigned, so 2147483648 is refused here rather than wrapped to
  // a negative.
  if (value->is_number_unsigned()) {
    auto const n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      wrongType(key, "a 32-bit number");
    return static_cast<std::int32_t>(n);
  }
  if (value->is_number_integer()) {
    auto const n = value->get<std::int64_t>();
    if (n < std::numeric_limits<std::int32_t>::min()) wrongType(key, "a 32-bit number");
    return static_cast<std::int32_t>(n);
  }
  wrongType(key, "an integer");
}

bool readBool(json const& object, char const* key, bool fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) wrongType(key, "true or false");
  return value->get<bool>();
}

std::string readString(json const& object, char const* key, std::string fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_string()) wrongType(key, "a string");
  return value->get<std::string>();
}

// Unlike the other readers, null counts as missing. The empty object returned then lets further
// reads on it fall back in turn. The result is a copy, independent of `object`.
json readObject(json const& object, char const* key) {
  auto const* value = member(object, key);
  if (value == nullptr || value->is_null()) return json::object();
  if (!value->is_object()) wrongType(key, "an object");
  return *value;
}

}  // namespace talvoro::realtime::protocol
