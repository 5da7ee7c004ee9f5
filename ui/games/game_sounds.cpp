/*
 * Turns lists of sound names into takes played one after another. play() starts the first name at
 * once when nothing is pending, and the timer's gapDue() takes the rest from the same queue; both
 * go through playNow(), which picks a take and tries the stage before the effects player. The bank
 * of takes is read from JSON in the pack and can be shared between instances. The on/off
 * preference is tested when names are queued, the volume as each one plays.
 */
#include "ui/games/game_sounds.h"

#include <spdlog/spdlog.h>
#include <wx/config.h>

#include <algorithm>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "audio/sound_effects.h"
#include "audio/sound_pack.h"
#include "hangout/hangout_session.h"

namespace talvoro::ui {

namespace {

constexpr auto kGap = std::chrono::milliseconds(150);
constexpr auto kRepeat = std::chrono::milliseconds(100);
constexpr char const* kEnabledKey = "/Games/Sounds";
constexpr char const* kVolumeKey = "/Games/SoundVolume";

wxConfigBase& store() { return *wxConfigBase::Get(true); }

// One generator per thread, seeded on first use, so drawing a number needs no lock.
std::mt19937& engine() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

GameSounds::GameSounds(Outputs outputs_, TimeSource& time)
    : outputs(std::move(outputs_)), gap(time, [this] { gapDue(); }) {}

GameSounds::~GameSounds() = default;

// The lambdas hold references to the hangout and the pack, so both must outlive the returned
// object.
std::unique_ptr<GameSounds> GameSounds::over(hangout::HangoutSession& hangout, audio::SoundPack const& pack,
                                             TimeSource& time) {
  auto effects = std::make_shared<audio::SoundEffects>();
  Outputs outputs;
  outputs.read = [&pack](std::string const& entry) { return pack.read(entry); };
  outputs.inHangout = [&hangout] { return hangout.state() != hangout::HangoutSession::State::Idle; };
  outputs.stage = [&hangout](std::string const& key, Loader const& loader, float volume) {
    return hangout.audio().playSound(key, loader, volume);
  };
  outputs.effects = [effects](Bytes bytes, float volume) { effects->play(std::move(bytes), volume); };
  auto sounds = std::make_unique<GameSounds>(std::move(outputs), time);
  sounds->effects = std::move(effects);
  // The local outputs has been moved from by now, so the reader is taken from the new object.
  sounds->loaded = sharedBank(&pack, sounds->outputs.read);
  return sounds;
}

std::shared_ptr<GameSounds::Bank const> GameSounds::sharedBank(void const* owner, Read const& read) {
  // Tables open and close on the GUI thread only; the lock keeps a stray
  // caller from another thread safe all the same.
  static std::mutex lock;
  static void const* keptFor = nullptr;
  static std::shared_ptr<Bank const> kept;
  std::lock_guard guard(lock);
  // One bank is kept, for the latest owner. Another owner replaces it, and holders of the former
  // bank keep that alive through their own pointers. An empty bank is kept as well, so a pack
  // without one is not read again.
  if (kept == nullptr || keptFor != owner) {
    kept = readBank(read);
    keptFor = owner;
  }
  return kept;
}

std::shared_ptr<GameSounds::Bank const> GameSounds::readBank(Read const& read) {
  auto bank = std::make_shared<Bank>();
  auto const bytes = read ? read("games/bank.json") : std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which fails the
  // is_object() test below just as missing bytes do.
  auto const root = bytes ? nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false, false)
                          : nlohmann::json();
  auto const sounds = root.is_object() ? root.find("sounds") : root.end();
  if (!root.is_object() || sounds == root.end() || !sounds->is_object()) {
    spdlog::warn("game sounds: no bank in the sound pack");
    return bank;
  }
  for (auto const& [name, sound] : sounds->items()) {
    if (!sound.is_object()) continue;
    auto const takes = sound.find("takes");
    if (takes == sound.end() || !takes->is_array()) continue;
    // A name whose takes hold no usable file stays in the bank with an empty list; has() and
    // playNow() treat it as absent.
    auto& list = (*bank)[name];
    for (auto const& take : *takes) {
      if (!take.is_object()) continue;
      auto const file = take.find("file");
      if (file != take.end() && file->is_string()) list.push_back(file->get<std::string>());
    }
  }
  auto const number = root.find("bank");
  spdlog::info("game sounds: bank {} with {} sounds",
               number != root.end() && number->is_number_integer() ? number->get<std::int64_t>() : 0,
               bank->size());
  return bank;
}

GameSounds::Bank const& GameSounds::bank() {
  if (loaded == nullptr) loaded = readBank(outputs.read);
  return *loaded;
}

bool GameSounds::has(std::string const& name) {
  auto const& sounds = bank();
  auto const it = sounds.find(name);
  return it != sounds.end() && !it->second.empty();
}

// With three names on an idle player, the first plays now, the second after 150 ms and the third
// after 300 ms. Names that arrive while others wait join the end and start no second timer.
void GameSounds::play(std::vector<std::string> const& names) {
  if (names.empty() || !enabled()) return;
  bool const idle = queue.empty() && !gap.running();
  queue.insert(queue.end(), names.begin(), names.end());
  if (!idle) return;
  auto const first = queue.front();
  queue.pop_front();
  playNow(first);
  if (!queue.empty()) gap.startOnce(std::chrono::duration_cast<std::chrono::milliseconds>(kGap));
}

void GameSounds::gapDue() {
  if (queue.empty()) return;
  auto const next = queue.front();
  queue.pop_front();
  playNow(next);
  if (!queue.empty()) gap.startOnce(std::chrono::duration_cast<std::chrono::milliseconds>(kGap));
}

// Takes a and b with last a leave only b; a single take is returned as it is and so may repeat.
std::vector<std::string> GameSounds::candidates(std::vector<std::string> const& takes, std::string const& last) {
  if (takes.size() < 2) return takes;
  std::vector<std::string> left;
  for (auto const& take : takes)
    if (take != last) left.push_back(take);
  // A take listed more than once could leave nothing: then any may play.
  return left.empty() ? takes : left;
}

void GameSounds::playNow(std::string const& name) {
  auto const& sounds = bank();
  auto const found = sounds.find(name);
  if (found == sounds.end() || found->second.empty()) return;
  auto const now = outputs.now();
  // Separate play() calls with one name each find the player idle, so a repeat 40 ms after the
  // first is dropped here. A repeat within one queue comes about 150 ms later and plays.
  if (auto const last = lastPlayed.find(name); last != lastPlayed.end() && now - last->second < kRepeat) return;
  lastPlayed[name] = now;
  auto const pool = candidates(found->second, lastTake[name]);
  // The pool holds at least one take, as an empty list returned above; with none, size() - 1 would
  // wrap round.
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  auto const take = pool[pick(engine())];
  lastTake[name] = take;
  auto const entry = "games/" + take + ".flac";
  auto const key = "game/" + take;
  float const v = volume();
  if (outputs.inHangout && outputs.inHangout() && outputs.stage) {
    // The loader owns copies of the reader and the entry name, so it does not depend on this
    // call's locals. When the stage declines, the effects player below gets the take.
    Loader loader = [read = outputs.read, entry]() -> std::optional<Bytes> {
      return read ? read(entry) : std::nullopt;
    };
    if (outputs.stage(key, loader, v)) {
      if (outputs.started) outputs.started(take, true);
      return;
    }
  }
  auto bytes = outputs.read ? outputs.read(entry) : std::nullopt;
  if (!bytes) return;
  if (outputs.started) outputs.started(take, false);
  if (outputs.effects) outputs.effects(std::move(*bytes), v);
}

bool GameSounds::enabled() {
  bool on = true;
  store().Read(kEnabledKey, &on, true);
  return on;
}

float GameSounds::volume() {
  double v = 1.0;
  // The stored value is clamped on reading too, so a 1.4 in the config gives 1.0.
  store().Read(kVolumeKey, &v, 1.0);
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

void GameSounds::setEnabled(bool on) {
  store().Write(kEnabledKey, on);
  store().Flush();
}

void GameSounds::setVolume(float v) {
  store().Write(kVolumeKey, static_cast<double>(std::clamp(v, 0.0f, 1.0f)));
  store().Flush();
}

}  // namespace talvoro::ui
