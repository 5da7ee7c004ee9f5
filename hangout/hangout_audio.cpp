/*
 * Joins the stage, the microphone capture, the echo canceller and the send mix into the hangout's
 * sound. begin() starts the output, startMic() captures and publishes, and stopMic() and end()
 * undo this. Muting and switching the extra sources go through applyMute(), the one place that
 * sets the track's mute. Rooms are passed in by the caller, and only the capture callback holds on
 * to one. Failures and source changes are spoken by `say`, the results of muting and of switching
 * the extras by `reply`.
 */
#include "hangout/hangout_audio.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "format/hangout.h"
#include "hangout/roster.h"

namespace talvoro::hangout {
namespace {

// Extra sources that failed are tried again at most this often.
constexpr auto kSourceRetry = std::chrono::seconds(5);

char const* echoModeName(std::uint32_t mode) {
  if (mode == 0) return "automatic";
  if (mode == 1) return "on";
  return "off";
}

}  // namespace

// Mode 1 cancels whatever the output is, mode 0 only with speakers, other values never. Mode 0
// with headphones gives false even when the microphone is live.
bool echoWanted(AudioSettings const& settings, bool micLive) {
  return micLive && (settings.echo == 1 || (settings.echo == 0 && settings.speakers));
}

// The track carries the microphone and the extra sources together, so muting it while extras are
// live would silence them too. The microphone's own mute goes to the mix in applyMute().
bool trackMuteWanted(bool micMuted, bool extrasLive) { return micMuted && !extrasLive; }

HangoutAudio::HangoutAudio(audio::Hub& hub, Say say, Say reply, Voice::Clock now)
    : mix(hub, RtcRoom::publishChannels()),
      stage(std::move(now)),
      mic(hub),
      say(std::move(say)),
      reply(std::move(reply)) {}

// Stops a capture still running before the members its callback points to are destroyed.
HangoutAudio::~HangoutAudio() { end(); }

void HangoutAudio::forget() {
  extrasOn = false;
  lastClipped = 0;
}

std::optional<std::string> HangoutAudio::begin(audio::SoundPack const& pack) {
  // Comes before stage.start(), because the tap drops its input until prepare() has made the ring.
  // The result isn't checked: without cancellation the stage still starts.
  echo.prepare();
  if (auto const error = stage.start(settings.outputDevice, StageOutputTap{&EchoCanceller::tap, &echo})) return error;
  stage.setSpatial(settings.spatial);
  stage.setVolume(settings.volume);
  stage.loadEarcons(pack);
  return std::nullopt;
}

void HangoutAudio::end() {
  // With a null room the track isn't unpublished; only the capture and the local state are ended.
  stopMic(nullptr);
  stage.stop();
}

std::optional<std::string> HangoutAudio::startCapture(std::shared_ptr<RtcRoom> const& room) {
  // On the microphone worker: the echo canceller sees the microphone alone,
  // the send mix adds the extra sources, the room sends the result. The
  // canceller and the mix outlive the capture, which is stopped first; the
  // room is held for as long as the capture may send into it.
  return mic.start(settings.micDevice, [canceller = &echo, sendMix = &mix, held = room](std::int16_t* samples,
                                                                                        std::size_t frames) {
    canceller->process(samples, frames);
    auto const& out = sendMix->mix(samples, frames);
    if (held) held->captureFrame(out.data(), frames);
  });
}

bool HangoutAudio::startMic(std::shared_ptr<RtcRoom> const& room, bool muted) {
  if (micLive || !room) return false;
  micMuted = muted;
  // Set before the capture starts, so the first block already meets the right mute.
  mix.micMuted.store(muted);
  if (auto const error = startCapture(room)) {
    spdlog::warn("hangout: {}", *error);
    say(*error);
    return false;
  }
  spdlog::info("hangout: publishing the microphone ({})", muted ? "muted" : "on");
  room->publishMic();
  // A newly published track has been told nothing yet, so applyMute(), reached through
  // updateExtras() below, must send the state even if it equals the last one sent.
  trackMutedSent = false;
  micLive = true;
  updateEcho();
  if (auto const text = updateExtras(room.get()); !text.empty()) say(text);
  return true;
}

void HangoutAudio::stopMic(RtcRoom* room) {
  if (!micLive) return;
  spdlog::info("hangout: microphone off the stage");
  mic.stop();
  if (room != nullptr) room->unpublishMic();
  micMuted = true;
  // Set before the two calls below, which read it: cancelling goes off and the mix stops sending.
  // extrasOn is left alone, so the extras send again at the next startMic().
  micLive = false;
  updateEcho();
  updateExtras(room);
}

// The mix is told even off the stage; the room is told only of a change. Muting with extras live
// leaves the track unmuted; once the extras are no longer live, the next call mutes it.
void HangoutAudio::applyMute(RtcRoom* room) {
  mix.micMuted.store(micMuted);
  if (!micLive || room == nullptr) return;
  bool const wanted = trackMuteWanted(micMuted, mix.live());
  if (trackMutedSent && trackMuted == wanted) return;
  trackMuted = wanted;
  trackMutedSent = true;
  room->setMicMuted(wanted);
}

// The flag follows what is wanted, not what is available: EchoCanceller::process() leaves the
// block as it is when it has no module.
void HangoutAudio::updateEcho() {
  bool const wanted = echoWanted(settings, micLive);
  if (wanted != echo.enabled.load()) {
    spdlog::info("hangout: echo cancellation {}{}", wanted ? "on" : "off",
                 wanted && !echo.available() ? ", but it isn't available" : "");
  }
  echo.enabled.exchange(wanted);
}

// Failure texts are gathered only on the step to sending, each as name, space, message and full
// stop; otherwise the result is empty.
std::string HangoutAudio::updateExtras(RtcRoom* room) {
  std::string text;
  bool const wanted = extrasOn && micLive;
  if (wanted != mix.isSending()) {
    mix.setSending(wanted);
    if (wanted) {
      for (auto const& input : mix.sources()) {
        auto const status = mix.status(input.name);
        if (status.code != SendMix::Code::Failed) continue;
        if (!text.empty()) text += " ";
        text += input.name + " " + status.message + ".";
      }
    }
  }
  // Runs even when sending didn't change, since startMic() relies on it for the new track's mute.
  applyMute(room);
  return text;
}

bool HangoutAudio::setAudioSettings(AudioSettings const& next, std::shared_ptr<RtcRoom> const& room) {
  // Stored first, because startCapture() and updateEcho() read `settings`; the old copy serves the
  // comparisons below.
  AudioSettings const old = std::exchange(settings, next);
  if (next.spatial != old.spatial) spdlog::info("hangout: spatial audio {}", next.spatial ? "on" : "off");
  stage.setSpatial(next.spatial);
  stage.setVolume(next.volume);
  if (next.outputDevice != old.outputDevice) stage.setOutputDevice(next.outputDevice);
  // A new input device needs the capture restarted, while the track stays published. Off the stage
  // nothing is done here, and the next startMic() picks up the device.
  if (next.micDevice != old.micDevice && micLive) {
    mic.stop();
    if (auto const error = startCapture(room)) {
      say(*error);
    } else {
      spdlog::info("hangout: microphone moved to {}", next.micDevice.empty() ? "the default input" : next.micDevice);
    }
  }
  updateEcho();
  return next.spatial != old.spatial;
}

void HangoutAudio::setMixer(std::vector<ExtraInput> list, float gain) {
  mix.setInputs(std::move(list));
  // Limits the gain to the range 0 to 2: 3.5 becomes 2 and -1 becomes 0.
  mix.micGain.exchange(std::clamp(gain, 0.0f, 2.0f));
}

void HangoutAudio::setMicGain(float gain) { mix.micGain.exchange(std::clamp(gain, 0.0f, 2.0f)); }

bool HangoutAudio::addSource(ExtraInput input) {
  // Copied because `input` is moved into the mix before the name is logged.
  std::string const name = input.name;
  if (!mix.add(std::move(input))) return false;
  spdlog::info("hangout: added source {}", name);
  return true;
}

void HangoutAudio::removeSource(std::string const& name) {
  mix.remove(name);
  spdlog::info("hangout: removed source {}", name);
}

void HangoutAudio::setSourceGain(std::string const& name, float gain) { mix.setGain(name, gain); }

void HangoutAudio::setSourceEnabled(std::string const& name, bool on) { mix.setEnabled(name, on); }

bool HangoutAudio::setMicMuted(bool muted, RtcRoom* room, std::function<void(std::string const&)> const& earcon) {
  if (micMuted == muted) return false;
  micMuted = muted;
  spdlog::info("hangout: microphone {}", muted ? "muted" : "on");
  applyMute(room);
  earcon(muted ? "mute" : "unmute");
  if (muted) {
    reply(mix.live() ? "Microphone muted. Extra sources still sending." : "Microphone muted");
  } else {
    reply("Microphone on");
  }
  return true;
}

bool HangoutAudio::setExtrasOn(bool on, RtcRoom* room) {
  if (extrasOn == on) return false;
  if (!on) {
    extrasOn = false;
    spdlog::info("hangout: extra sources off");
    updateExtras(room);
    reply("Extra sources off");
    return true;
  }
  std::vector<std::string> names;
  for (auto const& input : mix.sources()) {
    if (input.enabled) names.push_back(input.name);
  }
  // Only enabled sources count: a list of disabled ones is refused like an empty one, with its own
  // reply, and extrasOn stays false.
  if (names.empty()) {
    reply(mix.sources().empty() ? "No extra sources yet. Add one in the mixer, Control Shift X."
                                : "Every extra source is off. Turn one on in the mixer, Control Shift X.");
    return false;
  }
  // Set before updateExtras(), which reads it. Off the stage `failed` stays empty, since sending
  // doesn't start.
  extrasOn = true;
  spdlog::info("hangout: extra sources on");
  std::string const failed = updateExtras(room);
  std::string text = "Extra sources on: " + joinNames(names) + ".";
  // Sources send only while the microphone is published on the stage.
  if (!micLive) text += " They send while you're on the stage.";
  if (!failed.empty()) text += " " + failed;
  reply(text);
  return true;
}

bool HangoutAudio::pollSources(TimePoint at, RtcRoom* room) {
  if (!extrasOn || !micLive) return false;
  bool changedAny = false;
  auto const polled = mix.poll();
  for (auto const& [name, reason] : polled.failed) say(name + " " + reason);
  for (auto const& name : polled.stopped) say(name + " stopped sending");
  for (auto const& name : polled.resumed) say(name + " is sending");
  // A source that merely opened isn't spoken of, but it still has the mute worked out again and
  // counts as a change.
  if (!polled.opened.empty() || !polled.failed.empty() || !polled.stopped.empty() || !polled.resumed.empty()) {
    applyMute(room);
    changedAny = true;
  }
  // The zero time stands for no try yet, so the first is made at once. After a try at 10 s, a call
  // at 13 s skips and one at 15 s tries again.
  if (mix.isSending() && (lastRetryAt == TimePoint{} || at - lastRetryAt >= kSourceRetry)) {
    lastRetryAt = at;
    auto const retried = mix.retry();
    for (auto const& name : retried.reopened) say(name + " is sending");
    for (auto const& name : retried.restartFailed) say(name + " stopped sending");
    if (!retried.reopened.empty() || !retried.restartFailed.empty()) {
      applyMute(room);
      changedAny = true;
    }
  }
  return changedAny;
}

void HangoutAudio::logStatistics() {
  for (auto const& [identity, s] : stage.voiceStats()) {
    spdlog::info(
        "hangout: voice {} pushed {} frames, dropped {}, underrun {} in {} gaps, flushes {}, lead {} ms, rate {:+} ppm, "
        "peak {:.2f}",
        identity, s.pushed, s.dropped, s.underrun, s.gaps, s.flushes, s.leadMs, s.ratePpm, s.peak);
  }
  if (auto const device = stage.deviceStats()) {
    spdlog::info("stage: device clock {:+.0f} ppm over {:.0f} s, largest request {} frames", device->clockPpm,
                 device->seconds, device->largestRequest);
  }
  // The difference since the last report is logged: 1200 before and 1500 now gives 300. An
  // unchanged count logs nothing.
  std::uint64_t const clipped = stage.clippedSamples();
  if (clipped != lastClipped) {
    spdlog::info("hangout: output clipped {} samples since the last report", clipped - lastClipped);
    lastClipped = clipped;
  }
}

std::vector<std::pair<std::string, std::string>> HangoutAudio::reportFacts() const {
  std::vector<std::pair<std::string, std::string>> facts;
  // The echo mode is the setting and the bracket the state: automatic with headphones has no
  // bracket, while a wanted canceller that can't run reads "(unavailable)".
  std::string audio = "input " + format::deviceText(settings.micDevice) + ", output " +
                      format::deviceText(settings.outputDevice) + (settings.speakers ? ", speakers" : ", headphones") +
                      ", echo cancellation " + echoModeName(settings.echo) +
                      (!echo.enabled.load() ? ""
                       : echo.available()   ? " (running)"
                                            : " (unavailable)") +
                      ", spatial " + (settings.spatial ? "on" : "off") + ", hangout volume " +
                      format::percentText(settings.volume);
  facts.emplace_back("audio", std::move(audio));
  if (auto const device = stage.deviceStats()) {
    facts.emplace_back("output device", fmt::format("{}, {} Hz, period {} x {}, clock {:+.0f} ppm over {:.0f} s",
                                                    device->backend, device->sampleRate, device->periodFrames,
                                                    device->periods, device->clockPpm, device->seconds));
  }
  std::string voiceLines;
  for (auto const& identity : stage.voiceIdentities()) {
    // A voice may be absent by now; its line is left out, and with no lines at all the "voices"
    // fact is omitted.
    auto const v = stage.voice(identity);
    if (!v) continue;
    auto const st = v->stats(false);
    voiceLines += fmt::format("{} underrun {} in {}, flushes {}, lead {} ms, rate {:+} ppm\n", identity.substr(0, 12),
                              st.underrun, st.gaps, st.flushes, st.leadMs, st.ratePpm);
  }
  if (!voiceLines.empty()) facts.emplace_back("voices", std::move(voiceLines));
  return facts;
}

}  // namespace talvoro::hangout
