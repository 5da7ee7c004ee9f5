/*
 * Mixes the microphone with the user's extra inputs into 16-bit blocks. The inputs list holds what
 * the user wants, captures what is open now and failures why an input isn't, all matched by name.
 * Each device's callback fills its capture's ring, and mix drains the rings a block at a time.
 * Repeated calls to poll notice devices that started or were lost, and retry opens lost ones
 * again. Changes to the captures list take capturesLock, which keeps them apart from mix.
 */
#include "hangout/send_mix.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "hangout/sample_blocks.h"
#include "platform/audio/hub.h"
#include "platform/audio/pcm_ring.h"

namespace talvoro::hangout {

using audio::DeviceKind;

std::vector<std::string> appsPlayingSound() { return {}; }
std::optional<std::uint32_t> appProcessId(std::string const&) { return std::nullopt; }
bool appCaptureSupported() { return false; }

SendMix::Capture::Capture() = default;
SendMix::Capture::~Capture() {
  // The device stops before the ring goes, since its callback writes into the ring.
  if (device) device->stop();
  device.reset();
  ring.reset();
}

SendMix::SendMix(audio::Hub& hub, std::size_t channels) : hub(hub), channels(channels) {}

SendMix::~SendMix() { closeAll(); }

// Reads captures without capturesLock, as poll does, so it belongs on the thread that opens and
// closes inputs.
SendMix::Capture* SendMix::find(std::string const& name) const {
  for (auto const& c : captures)
    if (c->name == name) return c.get();
  return nullptr;
}

std::string SendMix::fail(std::string const& name, std::string const& text) {
  auto const found = failures.find(name);
  if (found == failures.end() || found->second != text) spdlog::warn("send: {} {}", name, text);
  failures[name] = text;
  return text;
}

// Returns nothing on success, else the short text that status passes on. The wording matters:
// retry takes up "isn't connected" again, but leaves "didn't open" and "didn't start" alone.
std::optional<std::string> SendMix::openDevice(Capture& capture) {
  auto failed = [&](std::string const& what, std::string const& why) {
    spdlog::warn("send: {} {}: {}", capture.name, what, why);
    return what;
  };
  capture.ring = std::make_unique<audio::PcmRing>();
  if (!capture.ring->init(2, 48000)) return std::string("ran out of memory");
  auto const listed = hub.devices(DeviceKind::capture);
  if (!listed) return failed("couldn't reach the audio system", "the capture devices can't be listed");
  if (std::none_of(listed->begin(), listed->end(), [&](auto const& d) { return d.name == capture.name; }))
    return std::string("isn't connected");
  // The callback keeps a bare pointer, so the Capture must stay at this address while the device
  // runs; moving its unique_ptr into the list leaves it in place.
  Capture* self = &capture;
  auto opened = hub.openCapture(audio::DeviceId{capture.name}, {48000, 2}, [self](float const* in, std::size_t frames) {
    float blockPeak = 0.0f;
    for (std::size_t i = 0; i < 2 * frames; ++i) blockPeak = std::max(blockPeak, std::abs(in[i]));
    if (blockPeak > self->peak.load(std::memory_order_relaxed)) self->peak.store(blockPeak, std::memory_order_relaxed);
    self->ring->write(in, frames);
  });
  if (!opened.ok()) return failed("didn't open", opened.error().message);
  capture.device = std::move(opened).value();
  if (!capture.device->start()) return failed("didn't start", "the device refused to start");
  return std::nullopt;
}

std::optional<std::string> SendMix::open(ExtraInput const& input) {
  auto capture = std::make_unique<Capture>();
  capture->name = input.name;
  capture->gain.store(input.gain);
  if (input.kind == ExtraInput::Kind::App) {
    capture->pid = appProcessId(input.name);
    // Without a process there is nothing to capture; with one, capture of
    // other applications is still unavailable here.
    return fail(input.name, "isn't running");
  }
  if (auto const problem = openDevice(*capture)) {
    capture.reset();
    return fail(input.name, *problem);
  }
  failures.erase(input.name);
  spdlog::info("send: {} open", input.name);
  // Only a started capture reaches the list, so mix finds its ring ready.
  std::lock_guard guard(capturesLock);
  captures.push_back(std::move(capture));
  return std::nullopt;
}

void SendMix::close(std::string const& name) {
  reopened.erase(name);
  std::unique_ptr<Capture> taken;
  {
    std::lock_guard guard(capturesLock);
    auto const found = std::find_if(captures.begin(), captures.end(), [&](auto const& c) { return c->name == name; });
    if (found == captures.end()) return;
    // Moved out so that the lock covers just the list change: mix merely tries it, and would leave
    // the extra inputs out of blocks during a slow device shut-down.
    taken = std::move(*found);
    captures.erase(found);
  }
  taken.reset();  // the device shuts down outside the lock
}

void SendMix::closeAll() {
  reopened.clear();
  std::vector<std::unique_ptr<Capture>> taken;
  {
    std::lock_guard guard(capturesLock);
    taken.swap(captures);
  }
  taken.clear();
}

void SendMix::setInputs(std::vector<ExtraInput> list) {
  closeAll();
  inputs = std::move(list);
  failures.clear();
  if (!sending) return;
  for (auto const& input : inputs)
    if (input.enabled) open(input);
}

bool SendMix::add(ExtraInput input) {
  if (std::any_of(inputs.begin(), inputs.end(), [&](auto const& i) { return i.name == input.name; })) return false;
  inputs.push_back(std::move(input));
  if (sending && inputs.back().enabled) open(inputs.back());
  return true;
}

void SendMix::remove(std::string const& name) {
  close(name);
  std::erase_if(inputs, [&](auto const& i) { return i.name == name; });
  failures.erase(name);
}

void SendMix::setGain(std::string const& name, float gain) {
  // Kept within 0 to 2, so 3 becomes 2. The copy in inputs carries over to a later open, and the
  // capture's copy reaches mix at its next block.
  gain = std::clamp(gain, 0.0f, 2.0f);
  for (auto& i : inputs)
    if (i.name == name) i.gain = gain;
  for (auto const& c : captures)
    if (c->name == name) c->gain.exchange(gain);
}

void SendMix::setEnabled(std::string const& name, bool on) {
  auto const found = std::find_if(inputs.begin(), inputs.end(), [&](auto const& i) { return i.name == name; });
  if (found == inputs.end() || found->enabled == on) return;
  found->enabled = on;
  failures.erase(name);
  if (!sending) return;
  if (on) open(*found);
  else close(name);
}

void SendMix::setSending(bool on) {
  if (sending == on) return;
  sending = on;
  failures.clear();
  if (!on) {
    closeAll();
    return;
  }
  for (auto const& input : inputs)
    if (input.enabled) open(input);
}

SendMix::Status SendMix::status(std::string const& name) const {
  auto const input = std::find_if(inputs.begin(), inputs.end(), [&](auto const& i) { return i.name == name; });
  // The order decides: a switched-off input is Off whatever failed before, and a failure comes
  // next. Ready means nothing is open, and Opening lasts until a poll has looked at the device.
  if (input == inputs.end() || !input->enabled) return {Code::Off, {}};
  if (auto const f = failures.find(name); f != failures.end()) return {Code::Failed, f->second};
  Capture const* c = find(name);
  if (c == nullptr) return {Code::Ready, {}};
  return {c->state == 0 ? Code::Opening : Code::Sending, {}};
}

bool SendMix::live() const {
  return sending && std::any_of(captures.begin(), captures.end(), [](auto const& c) { return c->state == 1; });
}

float SendMix::peak(std::string const& name) const {
  Capture const* c = find(name);
  return c == nullptr ? 0.0f : c->peak.load(std::memory_order_relaxed);
}

void SendMix::resetPeak(std::string const& name) {
  for (auto const& c : captures)
    if (c->name == name) c->peak.exchange(0.0f, std::memory_order_relaxed);
}

SendMix::Polled SendMix::poll() {
  Polled out;
  std::vector<std::pair<std::string, std::string>> closing;
  for (auto const& c : captures) {
    // State 0 is a capture not polled yet, 1 a running device and 3 one that isn't started or is
    // lost. Only changes are reported: 0 to 1 as opened or resumed, 0 to 3 as failed, 1 to 3 as
    // stopped.
    std::uint32_t const s = c->device && c->device->started() && !c->device->lost() ? 1 : 3;
    if (s == c->state) continue;
    std::uint32_t const old = std::exchange(c->state, s);
    if (s == 1) {
      spdlog::info("send: {} open", c->name);
      if (reopened.erase(c->name) > 0) out.resumed.push_back(c->name);
      else out.opened.push_back(c->name);
      continue;
    }
    std::string const reason = "isn't connected";
    if (old == 0) out.failed.emplace_back(c->name, reason);
    else out.stopped.push_back(c->name);
    // Closed after the loop, because close erases from captures. The name is copied, as it dies
    // with the capture.
    closing.emplace_back(c->name, reason);
  }
  for (auto const& [name, reason] : closing) {
    close(name);
    fail(name, reason);
  }
  return out;
}

SendMix::Retried SendMix::retry() {
  Retried out;
  if (!sending) return out;
  for (auto const& input : inputs) {
    if (!input.enabled) continue;
    auto const f = failures.find(input.name);
    if (f == failures.end()) continue;
    if (f->second != "isn't running" && f->second != "isn't connected" && f->second != "stopped") continue;
    // A returned value means failure. On success open has erased the entry, so f mustn't be used
    // from here on.
    if (open(input)) continue;
    if (input.kind == ExtraInput::Kind::App) reopened.insert(input.name);
    else out.reopened.push_back(input.name);
  }
  return out;
}

std::vector<std::int16_t> const& SendMix::mix(std::int16_t const* mic, std::size_t frames) {
  float const m = micMuted.load() ? 0.0f : micGain.load();
  mixBuffer.assign(2 * frames, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) mixBuffer[2 * i] = mixBuffer[2 * i + 1] = mic[i] / 32768.0f * m;
  // Tried, not waited for: while an open or close holds the lock, the block goes out with the
  // microphone alone.
  std::unique_lock guard(capturesLock, std::try_to_lock);
  if (guard.owns_lock()) {
    for (auto const& c : captures) {
      if (!c->ring) continue;
      std::size_t waiting = c->ring->availableRead();
      // A backlog above 1920 frames is cut to the newest 960, 20 ms at 48 kHz: with 2400 waiting,
      // 1440 are dropped.
      if (waiting > 4 * 480) {
        dropOldest(*c->ring, waiting - 2 * 480);
        waiting = 2 * 480;
      }
      float const g = c->gain.load();
      std::size_t done = 0;
      std::size_t const want = std::min(frames, waiting);
      while (done < want) {
        std::size_t piece = want - done;
        float const* in = c->ring->acquireRead(piece);
        if (piece == 0) break;
        for (std::size_t i = 0; i < 2 * piece; ++i) mixBuffer[2 * done + i] += in[i] * g;
        c->ring->commitRead(piece);
        done += piece;
      }
    }
    guard.unlock();
  }
  float p = 0.0f;
  for (float x : mixBuffer) p = std::max(p, std::abs(x));
  // The gain falls at once and recovers slowly: a peak of 1.4 sets it to 0.7, and a quiet block
  // after that closes 5% of the gap to 1, giving 0.715. Silence takes the second branch, so
  // nothing divides by zero.
  if (p * limiterGain > 0.98f) limiterGain = 0.98f / p;
  else limiterGain += (1.0f - limiterGain) * 0.05f;
  if (channels == 2) {
    output.resize(2 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) output[i] = toSample16(mixBuffer[i] * limiterGain);
  } else {
    output.resize(channels * frames);
    for (std::size_t i = 0; i < frames; ++i)
      output[i] = toSample16((mixBuffer[2 * i] * limiterGain + mixBuffer[2 * i + 1] * limiterGain) * 0.5f);
  }
  // The caller gets the member buffer itself, which the next mix overwrites.
  return output;
}

}  // namespace talvoro::hangout
