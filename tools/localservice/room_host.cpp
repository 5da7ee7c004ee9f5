#include "tools/localservice/room_host.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/random.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/rate_control.h"
#include "platform/liveroom/replay_window.h"
#include "platform/liveroom/wire.h"

namespace talvoro::localservice {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace bws = beast::websocket;
namespace wire = liveroom::wire;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
using error_code = boost::system::error_code;
using json = nlohmann::json;

constexpr std::uint8_t kSpeakingLevel = 50;  // -dBov; louder counts as speaking
constexpr auto kSpeakingHold = std::chrono::milliseconds(300);
// Audio messages waiting for one listener's WebSocket; past it the oldest
// goes: audio that waited 160 ms only makes the listener later.
constexpr std::size_t kAudioWaiting = 16;
// How often a sender hears how its audio comes to the host, and for how many
// of its tracks at most.
constexpr auto kReportEvery = std::chrono::milliseconds(200);
constexpr std::size_t kMeteredTracks = 8;

std::uint32_t hostClockMs() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count() &
                                    0xffffffff);
}

std::string textOf(json const& object, char const* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

class HostSession;

// One joined connection's datagrams: its key, the address the newest came
// from (a participant whose network changed comes from a new one; a replay,
// from wherever, moves nothing), and how its audio comes, track by track,
// for the reports that steer it.
struct MediaSession {
  std::string hangout;
  std::string identity;
  Bytes key;
  std::optional<udp::endpoint> endpoint;
  liveroom::ReplayWindow window;  // of what it sends
  std::uint32_t sent = 0;         // datagrams sent to it
  std::map<std::string, liveroom::PathMeter> uplink;
  std::chrono::steady_clock::time_point reportedAt{};
};

// Audio on its way through the host: one to four frames of one track.
struct Relayed {
  std::uint32_t sequence = 0;
  std::uint32_t sent = 0;
  std::uint8_t level = wire::kSilent;
  std::string sid;
  std::vector<std::string> frames;
  bool redundant = false;
};

struct Track {
  std::string sid;
  std::string name;
  bool muted = false;
};

struct Member {
  std::string identity;
  std::string name;
  std::string metadata;
  std::vector<Track> tracks;
  std::weak_ptr<HostSession> session;  // empty for a test peer
  std::chrono::steady_clock::time_point loudAt{};
  std::uint32_t media = 0;  // its datagram session; 0: none
  json info() const {
    json tracksJson = json::array();
    for (auto const& t : tracks) tracksJson.push_back({{"sid", t.sid}, {"name", t.name}, {"muted", t.muted}});
    return {{"identity", identity}, {"name", name}, {"metadata", metadata}, {"tracks", tracksJson}};
  }
};

struct TestPeer {
  std::string hangout;
  std::string identity;
  double toneHz = 0;
  double level = 0;
  std::uint64_t sampleAt = 0;
  std::uint32_t sequence = 0;
  std::unique_ptr<wire::Encoder> encoder;
  std::map<std::string, std::unique_ptr<wire::Decoder>> decoders;
  std::vector<std::int16_t> heard;
  std::shared_ptr<std::vector<std::int16_t> const> voice;  // said in a loop instead of the tone
  bool records = true;  // keeps what it hears
};

namespace {
// A test peer's encoder; none (the peer stays silent) without the codec.
std::unique_ptr<wire::Encoder> encoderOf(int bitrate) {
  auto made = wire::Encoder::make(bitrate, false);
  return made ? std::move(made).value() : nullptr;
}
}  // namespace

struct Room {
  std::vector<Member> members;
  std::vector<std::string> speakers;
  Member* find(std::string const& identity) {
    for (auto& m : members)
      if (m.identity == identity) return &m;
    return nullptr;
  }
};

struct RoomHost::State {
  explicit State(Options o) : options(std::move(o)), acceptor(ioc), datagrams(ioc), ticker(ioc) {}
  Options options;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  udp::socket datagrams;
  // Each wake reads every datagram waiting, up to a burst, in one call; one
  // byte past the longest of ours is read so that a longer one is told.
  static constexpr unsigned kBurst = 8;
  std::array<std::array<char, wire::kMaxDatagram + 1>, kBurst> inbound{};
  std::array<udp::endpoint, kBurst> from{};
  std::map<std::uint32_t, MediaSession> media;  // io thread
  asio::steady_timer ticker;
  std::thread thread;
  int port = 0;
  Policy policy = Policy::accept;  // io thread
  std::map<std::string, Room> rooms;  // io thread
  std::map<std::string, TestPeer> peers;  // io thread
  mutable std::mutex heardLock;
  std::map<std::string, std::vector<std::int16_t>> heard;

  void accept();
  void receive();
  void onDatagram(std::string_view bytes, udp::endpoint const& sender);
  void sendDatagram(MediaSession const& to, std::string const& bytes);
  // Tells a sender how its audio came since the last time, once a period.
  void reportUplink(std::uint32_t id, MediaSession& from);
  // A new datagram session for the identity, and what its join answer says of it.
  json openMedia(std::string const& hangout, std::string const& identity, Member& member);
  // The peers' rounds run only while one of them speaks: a host with none
  // does nothing every 10 ms.
  void tick();
  void startTicking();
  bool ticking = false;  // io thread
  void broadcast(Room& room, std::string const& except, json const& message);
  void relay(std::string const& hangout, std::string const& from, Relayed audio);
  void leave(std::string const& hangout, std::string const& identity);
  void end(std::string const& hangout, std::string const& identity, int reason);
  void updateSpeakers(Room& room);

  // Runs `f` on the host's thread and waits for it.
  template <typename F>
  void onHost(F f) {
    std::promise<void> done;
    asio::post(ioc, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }
};

class HostSession : public std::enable_shared_from_this<HostSession> {
 public:
  HostSession(RoomHost::State& host, tcp::socket socket) : host(host), stream(std::move(socket)) {}

  void start() {
    http::async_read(stream.next_layer(), buffer, request,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->onRequest(ec); });
  }

  void send(std::string bytes, bool binary) {
    if (!open || closing) return;
    if (binary && audioWaiting >= kAudioWaiting) {
      // The oldest audio not being written goes; control messages stay.
      auto const from = outbox.begin() + (writing ? 1 : 0);
      if (auto oldest = std::find_if(from, outbox.end(), [](auto const& m) { return m.second; }); oldest != outbox.end()) {
        outbox.erase(oldest);
        --audioWaiting;
      }
    }
    if (binary) ++audioWaiting;
    outbox.push_back({std::move(bytes), binary});
    if (!writing) writeNext();
  }

  // Tells the reason, then closes.
  void end(int reason) {
    send(json{{"type", "disconnect"}, {"reason", reason}}.dump(), false);
    closeAfterWrites = true;
    if (!writing) closeNow();
  }

  void cut() {
    hangout.clear();  // a cut connection leaves silently
    beast::get_lowest_layer(stream).close();
  }

  std::string hangout;
  std::string identity;

 private:
  void onRequest(error_code ec) {
    if (ec || !bws::is_upgrade(request)) return;
    stream.read_message_max(wire::kMaxMessage);
    stream.async_accept(request, [self = shared_from_this()](error_code e) {
      if (e) return;
      self->open = true;
      self->read();
    });
  }

  void read() {
    stream.async_read(buffer, [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(error_code ec) {
    if (ec) return finish();
    auto bytes = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    if (stream.got_text()) onText(bytes);
    else onAudio(bytes);
    read();
  }

  void finish() {
    open = false;
    if (!hangout.empty()) host.leave(hangout, identity);
    hangout.clear();
  }

  void onText(std::string const& body) {
    auto message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    auto const type = textOf(message, "type");
    if (type == "join") return onJoin(textOf(message, "token"));
    if (hangout.empty()) return;
    auto& room = host.rooms[hangout];
    auto* me = room.find(identity);
    if (!me) return;
    // A participant speaks only for itself: every message is about the
    // identity its token granted.
    if (type == "publish") {
      Track track{textOf(message, "sid"), textOf(message, "name"), message.value("muted", false)};
      if (track.sid.empty() || track.sid.size() > 255) return;
      std::erase_if(me->tracks, [&](Track const& t) { return t.sid == track.sid; });
      me->tracks.push_back(track);
      host.broadcast(room, identity, {{"type", "track_published"}, {"identity", identity},
                                      {"track", {{"sid", track.sid}, {"name", track.name}, {"muted", track.muted}}}});
    } else if (type == "unpublish") {
      auto const sid = textOf(message, "sid");
      if (std::erase_if(me->tracks, [&](Track const& t) { return t.sid == sid; }) > 0)
        host.broadcast(room, identity, {{"type", "track_unpublished"}, {"identity", identity}, {"sid", sid}});
    } else if (type == "mute") {
      auto const sid = textOf(message, "sid");
      auto muted = message.find("muted");
      if (muted == message.end() || !muted->is_boolean()) return;
      for (auto& t : me->tracks)
        if (t.sid == sid) {
          t.muted = muted->get<bool>();
          host.broadcast(room, identity, {{"type", "track_muted"}, {"identity", identity}, {"sid", sid}, {"muted", t.muted}});
        }
    }
  }

  void onJoin(std::string const& token) {
    if (!hangout.empty() || host.policy == RoomHost::Policy::hold) return;
    std::optional<RoomHost::Grant> grant;
    if (host.policy == RoomHost::Policy::accept && host.options.check) grant = host.options.check(token);
    if (!grant) {
      send(json{{"type", "refused"}}.dump(), false);
      closeAfterWrites = true;
      return;
    }
    auto& room = host.rooms[grant->hangout];
    // The same identity again: the older connection ends.
    if (auto* older = room.find(grant->identity)) {
      auto session = older->session.lock();
      std::string const who = older->identity;
      host.leave(grant->hangout, who);
      if (session) {
        session->hangout.clear();
        session->end(liveroom::reason::duplicateIdentity);
      }
    }
    hangout = grant->hangout;
    identity = grant->identity;
    json others = json::array();
    for (auto const& m : room.members) others.push_back(m.info());
    Member me{identity, grant->name, grant->metadata, {}, weak_from_this(), {}, 0};
    json answer{{"type", "joined"}, {"self", me.info()}, {"participants", others}};
    if (host.options.datagrams) answer["media"] = host.openMedia(hangout, identity, me);
    send(answer.dump(), false);
    host.broadcast(room, identity, {{"type", "participant_joined"}, {"participant", me.info()}});
    room.members.push_back(std::move(me));
    if (host.options.entered) {
      std::vector<std::string> present;
      for (auto const& m : room.members) present.push_back(m.identity);
      host.options.entered(hangout, identity, present);
    }
  }

  void onAudio(std::string const& bytes) {
    if (hangout.empty()) return;
    auto audio = wire::decodeAudio(bytes);
    if (!audio) return;
    // Whatever identity it names, it is the sender's.
    host.relay(hangout, identity, {audio->sequence, hostClockMs(), audio->level, audio->sid, {std::move(audio->packet)}});
  }

  void writeNext() {
    writing = true;
    stream.text(!outbox.front().second);
    stream.async_write(asio::buffer(outbox.front().first), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing = false;
      if (self->outbox.front().second) --self->audioWaiting;
      self->outbox.pop_front();
      if (ec) return;
      if (!self->outbox.empty()) return self->writeNext();
      if (self->closeAfterWrites) self->closeNow();
    });
  }

  void closeNow() {
    if (closing) return;
    closing = true;
    stream.async_close(bws::close_code::normal, [self = shared_from_this()](error_code) {});
  }

  RoomHost::State& host;
  bws::stream<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  std::deque<std::pair<std::string, bool>> outbox;
  std::size_t audioWaiting = 0;  // binary messages in the outbox
  bool open = false;
  bool writing = false;
  bool closing = false;
  bool closeAfterWrites = false;
};

void RoomHost::State::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec) return;
    std::make_shared<HostSession>(*this, std::move(socket))->start();
    accept();
  });
}

void RoomHost::State::broadcast(Room& room, std::string const& except, json const& message) {
  auto const text = message.dump();
  for (auto& m : room.members)
    if (m.identity != except)
      if (auto session = m.session.lock()) session->send(text, false);
}

void RoomHost::State::relay(std::string const& hangout, std::string const& from, Relayed audio) {
  auto& room = rooms[hangout];
  auto* sender = room.find(from);
  if (!sender || audio.frames.empty()) return;
  bool known = false;
  for (auto const& t : sender->tracks) known = known || (t.sid == audio.sid && !t.muted);
  if (!known) return;
  if (audio.level <= kSpeakingLevel) sender->loudAt = std::chrono::steady_clock::now();
  std::vector<std::string> messages;  // for listeners on the WebSocket, made once
  // One datagram for every listener, each sealed with its own session.
  wire::AudioDatagram out{0, audio.sequence, audio.sent, audio.level, from, audio.sid, std::move(audio.frames),
                          audio.redundant};
  auto const& frames = out.frames;
  for (auto& m : room.members) {
    if (m.identity == from) continue;
    if (auto session = m.media ? media.find(m.media) : media.end(); session != media.end() && session->second.endpoint) {
      out.session = m.media;
      out.counter = ++session->second.sent;
      // A name too long for a datagram: this listener misses it.
      if (auto sealed = wire::sealAudio(out, session->second.key)) sendDatagram(session->second, sealed.value());
    } else if (auto listener = m.session.lock()) {
      if (messages.empty())
        for (std::size_t i = 0; i < frames.size(); ++i)
          if (auto message = wire::encodeAudio(
                  {audio.sequence + static_cast<std::uint32_t>(i), audio.level, from, audio.sid, frames[i]}))
            messages.push_back(std::move(message).value());
      for (auto const& bytes : messages) listener->send(bytes, true);
    } else if (auto peer = peers.find(m.identity); peer != peers.end() && peer->second.records) {
      auto& decoder = peer->second.decoders[from + "/" + audio.sid];
      if (!decoder) decoder = std::make_unique<wire::Decoder>();
      for (auto const& frame : frames)
        if (auto samples = decoder->decode(frame)) {
          std::lock_guard guard(heardLock);
          auto& into = heard[m.identity];
          into.insert(into.end(), samples->begin(), samples->end());
        }
    }
  }
  updateSpeakers(room);
}

json RoomHost::State::openMedia(std::string const& hangout, std::string const& identity, Member& member) {
  std::uint32_t session = 0;
  while (session == 0 || media.count(session)) {
    auto const bytes = randomBytes(4);
    session = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
              std::uint32_t{bytes[3]};
  }
  auto key = randomBytes(wire::kKeyBytes);
  json const offer{{"session", session}, {"key", toBase64(key)}};
  media[session] = MediaSession{hangout, identity, std::move(key), std::nullopt, {}, 0, {}, {}};
  member.media = session;
  return offer;
}

void RoomHost::State::receive() {
  datagrams.async_wait(udp::socket::wait_read, [this](error_code ec) {
    if (ec == asio::error::operation_aborted || !datagrams.is_open()) return;
    // Fewer than a burst: nothing more was waiting, and the next datagram
    // wakes the wait again.
    for (int n = static_cast<int>(kBurst); n == static_cast<int>(kBurst);) {
      std::array<mmsghdr, kBurst> messages{};
      std::array<iovec, kBurst> parts{};
      for (unsigned i = 0; i < kBurst; ++i) {
        parts[i] = {inbound[i].data(), inbound[i].size()};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = from[i].data();
        messages[i].msg_hdr.msg_namelen = static_cast<socklen_t>(from[i].capacity());
      }
      n = recvmmsg(datagrams.native_handle(), messages.data(), kBurst, MSG_DONTWAIT, nullptr);
      for (int i = 0; i < n; ++i) {
        if (messages[i].msg_len > wire::kMaxDatagram) continue;
        from[i].resize(messages[i].msg_hdr.msg_namelen);
        onDatagram(std::string_view(inbound[i].data(), messages[i].msg_len), from[i]);
      }
    }
    receive();
  });
}

void RoomHost::State::onDatagram(std::string_view bytes, udp::endpoint const& sender) {
  auto const id = wire::sessionOf(bytes);
  auto session = id ? media.find(*id) : media.end();
  if (session == media.end()) return;
  auto const kind = wire::opened(bytes, session->second.key);
  if (!kind) return;  // not sealed with that session's key: not the participant's
  // Sealed by the participant, and taken once: wherever the newest comes
  // from is where it is now.
  auto const taken = session->second.window.admit(wire::counterOf(bytes).value_or(0));
  if (taken == liveroom::ReplayWindow::Verdict::replayed) return;
  if (taken == liveroom::ReplayWindow::Verdict::newest) session->second.endpoint = sender;
  std::string const hangout = session->second.hangout;
  std::string const identity = session->second.identity;
  if (*kind == 'M') {
    auto audio = wire::readAudio(bytes);
    if (!audio) return;
    auto& uplink = session->second.uplink;
    if (uplink.count(audio->sid) || uplink.size() < kMeteredTracks) {
      auto& meter = uplink[audio->sid];
      auto const at = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < audio->frames.size(); ++i)
        meter.arrived(audio->sequence + static_cast<std::uint32_t>(i), audio->sent, at);
    }
    reportUplink(*id, session->second);
    relay(hangout, identity,
          {audio->sequence, audio->sent, audio->level, audio->sid, std::move(audio->frames), audio->redundant});
  }
  // A listener's reports on what it hears are not passed on: a sender is
  // steered by its own path to the host alone, which the host measures, and
  // no listener's slow link (or word) moves another's voice.
}

void RoomHost::State::reportUplink(std::uint32_t id, MediaSession& from) {
  auto const now = std::chrono::steady_clock::now();
  if (now - from.reportedAt < kReportEvery || !from.endpoint) return;
  from.reportedAt = now;
  for (auto& [sid, meter] : from.uplink)
    if (auto report = meter.report()) {
      // A name too long for a datagram: this sender is not steered.
      auto sealed = wire::sealReport({id, from.identity, sid, static_cast<std::uint8_t>(report->loss * 255.0 + 0.5),
                                      static_cast<std::uint16_t>(std::min<std::int64_t>(report->queueing.count(), 65535)),
                                      ++from.sent},
                                     from.key);
      if (sealed) sendDatagram(from, sealed.value());
    }
}

void RoomHost::State::sendDatagram(MediaSession const& to, std::string const& bytes) {
  // Never waits: a datagram the socket cannot take now is lost, as on a
  // network.
  error_code ignored;
  datagrams.send_to(asio::buffer(bytes), *to.endpoint, 0, ignored);
}

void RoomHost::State::updateSpeakers(Room& room) {
  auto const now = std::chrono::steady_clock::now();
  std::vector<std::string> speaking;
  for (auto const& m : room.members)
    if (now - m.loudAt < kSpeakingHold) speaking.push_back(m.identity);
  if (speaking == room.speakers) return;
  room.speakers = speaking;
  broadcast(room, {}, {{"type", "speakers"}, {"identities", speaking}});
}

void RoomHost::State::leave(std::string const& hangout, std::string const& identity) {
  auto it = rooms.find(hangout);
  if (it == rooms.end()) return;
  auto* member = it->second.find(identity);
  if (!member) return;
  if (member->media) media.erase(member->media);
  std::erase_if(it->second.members, [&](Member const& m) { return m.identity == identity; });
  broadcast(it->second, identity, {{"type", "participant_left"}, {"identity", identity}});
  updateSpeakers(it->second);
}

void RoomHost::State::end(std::string const& hangout, std::string const& identity, int reason) {
  auto it = rooms.find(hangout);
  if (it == rooms.end()) return;
  auto* m = it->second.find(identity);
  if (!m) return;
  auto session = m->session.lock();
  leave(hangout, identity);
  if (session) {
    session->hangout.clear();
    session->end(reason);
  }
}

void RoomHost::State::startTicking() {
  if (ticking) return;
  ticking = true;
  tick();
}

void RoomHost::State::tick() {
  // Each round is due 10 ms after the last was due, not after it ran, so a
  // late round does not slow the voices; one far behind starts afresh.
  auto const now = asio::steady_timer::clock_type::now();
  auto const due = ticker.expiry() + std::chrono::milliseconds(10);
  ticker.expires_at(due < now - std::chrono::milliseconds(100) ? now + std::chrono::milliseconds(10) : due);
  ticker.async_wait([this](error_code ec) {
    if (ec) {
      ticking = false;
      return;
    }
    bool anyone = false;
    for (auto& [identity, peer] : peers) {
      bool const speaks = peer.voice ? !peer.voice->empty() : peer.toneHz > 0;
      if (!speaks || !peer.encoder) continue;
      anyone = true;
      std::vector<std::int16_t> frame(wire::kFrameSamples * wire::kChannels);
      for (int i = 0; i < wire::kFrameSamples; ++i) {
        std::int16_t value = 0;
        if (peer.voice) {
          value = (*peer.voice)[peer.sampleAt++ % peer.voice->size()];
        } else {
          double const t = static_cast<double>(peer.sampleAt++) / wire::kSampleRate;
          value = static_cast<std::int16_t>(
              std::lround(peer.level * 32767.0 * std::sin(2 * std::numbers::pi * peer.toneHz * t)));
        }
        frame[2 * i] = frame[2 * i + 1] = value;
      }
      auto packet = peer.encoder->encode(frame);
      if (!packet) continue;
      relay(peer.hangout, identity,
            {++peer.sequence, hostClockMs(), wire::levelOf(frame), "TR_" + identity, {std::move(packet).value()}});
    }
    if (!anyone) {
      ticking = false;
      return;
    }
    tick();
  });
}

RoomHost::RoomHost(Options options) : state(std::make_shared<State>(std::move(options))) {
  auto const address = asio::ip::make_address(state->options.host);
  // Datagrams on the WebSocket's port number: a port asked for must have
  // both free; a free one is looked for until one has.
  for (int tries = 0; tries < 50 && state->port == 0; ++tries) {
    tcp::acceptor acceptor(state->ioc);
    tcp::endpoint endpoint(address, static_cast<std::uint16_t>(state->options.port));
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    auto const port = acceptor.local_endpoint().port();
    udp::socket datagrams(state->ioc);
    datagrams.open(endpoint.protocol() == tcp::v4() ? udp::v4() : udp::v6());
    error_code taken;
    datagrams.bind({address, port}, taken);
    if (taken) {
      if (state->options.port != 0) throw boost::system::system_error(taken);
      continue;
    }
    datagrams.non_blocking(true);
    acceptor.listen();
    state->acceptor = std::move(acceptor);
    state->datagrams = std::move(datagrams);
    state->port = port;
  }
  if (state->port == 0) throw std::runtime_error("the room host found no free port");
  state->accept();
  state->receive();
  state->thread = std::thread([s = state.get()] { s->ioc.run(); });
}

RoomHost::~RoomHost() {
  std::promise<void> ended;
  asio::post(state->ioc, [s = state.get(), &ended] {
    error_code ignored;
    s->acceptor.close(ignored);
    s->datagrams.close(ignored);
    for (auto& [hangout, room] : s->rooms)
      for (auto& m : room.members)
        if (auto session = m.session.lock()) {
          session->hangout.clear();
          session->end(liveroom::reason::serverShutdown);
        }
    s->rooms.clear();
    ended.set_value();
  });
  ended.get_future().wait();
  // Let the reasons go out before the host stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  state->ioc.stop();
  if (state->thread.joinable()) state->thread.join();
}

std::string RoomHost::url() const { return "ws://" + state->options.host + ":" + std::to_string(state->port) + "/rtc"; }

int RoomHost::port() const { return state->port; }

void RoomHost::kick(std::string const& hangout, std::string const& identity) {
  state->onHost([&] { state->end(hangout, identity, liveroom::reason::participantRemoved); });
}

void RoomHost::closeRoom(std::string const& hangout) {
  state->onHost([&] {
    auto it = state->rooms.find(hangout);
    if (it == state->rooms.end()) return;
    std::vector<std::string> everyone;
    for (auto const& m : it->second.members) everyone.push_back(m.identity);
    for (auto const& who : everyone) state->end(hangout, who, liveroom::reason::roomDeleted);
    std::erase_if(state->peers, [&](auto const& entry) { return entry.second.hangout == hangout; });
  });
}

void RoomHost::drop(std::string const& identity) {
  state->onHost([&] {
    for (auto& [hangout, room] : state->rooms)
      if (auto* m = room.find(identity))
        if (auto session = m->session.lock()) {
          std::string const where = hangout;
          session->cut();
          state->leave(where, identity);
          return;
        }
  });
}

void RoomHost::setPolicy(Policy policy) {
  state->onHost([&] { state->policy = policy; });
}

void RoomHost::setMetadata(std::string const& hangout, std::string const& identity, std::string const& metadata) {
  state->onHost([&] {
    auto& room = state->rooms[hangout];
    if (auto* m = room.find(identity)) {
      m->metadata = metadata;
      state->broadcast(room, {}, {{"type", "metadata"}, {"identity", identity}, {"metadata", metadata}});
    }
  });
}

void RoomHost::sendReport(std::string const& to, std::string const& about, std::string const& sid, double loss,
                          std::chrono::milliseconds queueing) {
  wire::ReportDatagram report{0, about, sid, static_cast<std::uint8_t>(std::clamp(loss, 0.0, 1.0) * 255.0 + 0.5),
                              static_cast<std::uint16_t>(std::clamp<std::int64_t>(queueing.count(), 0, 65535))};
  state->onHost([&] {
    for (auto& [hangout, room] : state->rooms)
      if (auto* m = room.find(to); m && m->media)
        if (auto session = state->media.find(m->media); session != state->media.end() && session->second.endpoint) {
          report.session = m->media;
          report.counter = ++session->second.sent;
          if (auto sealed = wire::sealReport(report, session->second.key))
            state->sendDatagram(session->second, sealed.value());
        }
  });
}

void RoomHost::sendRaw(std::string const& identity, std::string const& bytes, bool binary) {
  state->onHost([&] {
    for (auto& [hangout, room] : state->rooms)
      if (auto* m = room.find(identity))
        if (auto session = m->session.lock()) session->send(bytes, binary);
  });
}

void RoomHost::addTestPeer(std::string const& hangout, std::string const& identity, double toneHz, double level) {
  state->onHost([&] {
    auto& room = state->rooms[hangout];
    if (room.find(identity)) return;
    TestPeer peer{hangout, identity, toneHz, level, 0, 0, encoderOf(128000), {}, {}, nullptr, true};
    state->peers[identity] = std::move(peer);
    Member me{identity, identity, {}, {}, {}, {}, 0};
    if (toneHz > 0) me.tracks.push_back(Track{"TR_" + identity, "microphone", false});
    state->broadcast(room, identity, {{"type", "participant_joined"}, {"participant", me.info()}});
    room.members.push_back(std::move(me));
    if (toneHz > 0) state->startTicking();
  });
}

void RoomHost::addVoicePeer(std::string const& hangout, std::string const& identity, std::string const& name,
                            std::shared_ptr<std::vector<std::int16_t> const> voice) {
  state->onHost([&] {
    if (auto older = state->peers.find(identity); older != state->peers.end()) {
      if (older->second.hangout == hangout) return;
      state->leave(older->second.hangout, identity);
      state->peers.erase(older);
    }
    bool const speaks = voice && !voice->empty();
    TestPeer peer{hangout, identity, 0, 0, 0, 0, encoderOf(64000), {}, {}, voice, false};
    state->peers[identity] = std::move(peer);
    auto& room = state->rooms[hangout];
    Member me{identity, name, {}, {}, {}, {}, 0};
    if (speaks) me.tracks.push_back(Track{"TR_" + identity, "microphone", false});
    state->broadcast(room, identity, {{"type", "participant_joined"}, {"participant", me.info()}});
    room.members.push_back(std::move(me));
    if (speaks) state->startTicking();
  });
}

void RoomHost::setVoice(std::string const& identity, std::shared_ptr<std::vector<std::int16_t> const> voice,
                        std::string const& inStepWith) {
  state->onHost([&] {
    auto peer = state->peers.find(identity);
    if (peer == state->peers.end()) return;
    auto& room = state->rooms[peer->second.hangout];
    auto* me = room.find(identity);
    if (!me) return;
    bool const speaks = voice && !voice->empty();
    std::uint64_t from = 0;
    if (auto along = state->peers.find(inStepWith); along != state->peers.end() && along->first != identity)
      if (along->second.voice && !along->second.voice->empty()) from = along->second.sampleAt;
    peer->second.voice = speaks ? std::move(voice) : nullptr;
    peer->second.sampleAt = from;
    std::string const sid = "TR_" + identity;
    bool const published = std::any_of(me->tracks.begin(), me->tracks.end(), [&](Track const& t) { return t.sid == sid; });
    if (speaks) state->startTicking();
    if (speaks && !published) {
      me->tracks.push_back(Track{sid, "microphone", false});
      state->broadcast(room, identity, {{"type", "track_published"}, {"identity", identity},
                                        {"track", {{"sid", sid}, {"name", "microphone"}, {"muted", false}}}});
    } else if (!speaks && published) {
      std::erase_if(me->tracks, [&](Track const& t) { return t.sid == sid; });
      state->broadcast(room, identity, {{"type", "track_unpublished"}, {"identity", identity}, {"sid", sid}});
    }
  });
}

void RoomHost::removeTestPeer(std::string const& identity) {
  state->onHost([&] {
    auto peer = state->peers.find(identity);
    if (peer == state->peers.end()) return;
    state->leave(peer->second.hangout, identity);
    state->peers.erase(peer);
  });
}

std::vector<std::int16_t> RoomHost::heardBy(std::string const& identity) const {
  std::lock_guard guard(state->heardLock);
  auto it = state->heard.find(identity);
  return it == state->heard.end() ? std::vector<std::int16_t>{} : it->second;
}

std::string RoomHost::metadataOf(std::string const& hangout, std::string const& identity) const {
  std::string out;
  state->onHost([&] {
    auto it = state->rooms.find(hangout);
    if (it == state->rooms.end()) return;
    if (auto* m = it->second.find(identity)) out = m->metadata;
  });
  return out;
}

std::vector<std::string> RoomHost::present(std::string const& hangout) const {
  std::vector<std::string> out;
  state->onHost([&] {
    auto it = state->rooms.find(hangout);
    if (it == state->rooms.end()) return;
    for (auto const& m : it->second.members) out.push_back(m.identity);
  });
  return out;
}

}  // namespace talvoro::localservice
