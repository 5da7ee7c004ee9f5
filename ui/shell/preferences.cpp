/*
 * Reads and writes the program's settings through wxWidgets' global configuration object. Small
 * typed helpers turn a missing entry into a default, and the public load functions then check or
 * clamp what was stored, since the file can hold anything. Each save function writes its entries
 * and flushes once at the end. No values are cached here, so each load asks the store again.
 */
#include "ui/shell/preferences.h"

#include <algorithm>
#include <cmath>

#include <wx/config.h>
#include <wx/fileconf.h>

namespace talvoro::ui {
namespace {

// wxConfigBase::Get makes a default store when none has been set, so the one from
// makePreferenceStore must be installed with wxConfigBase::Set before the first load or save.
wxConfigBase& store() { return *wxConfigBase::Get(); }

std::string readText(char const* key) {
  wxString value;
  if (!store().Read(key, &value)) return {};
  return value.utf8_string();
}

void writeText(char const* key, std::string const& value) { store().Write(key, wxString::FromUTF8(value)); }

bool readBool(char const* key, bool fallback) {
  bool value = fallback;
  if (!store().Read(key, &value)) return fallback;
  return value;
}

double readDouble(char const* key, double fallback) {
  double value = fallback;
  if (!store().Read(key, &value)) return fallback;
  return value;
}

// A stored number that is not one (NaN) counts as missing, so no clamp passes it on.
double readNumber(char const* key, double fallback) {
  double const value = readDouble(key, fallback);
  return std::isnan(value) ? fallback : value;
}

void flush() { store().Flush(); }

// These paths are the storage format: changing one makes the value saved under the old path read
// as missing. The leading slash makes them absolute, whatever the store's current group is.
constexpr char const* kMicrophone = "/Audio/Microphone";
constexpr char const* kMono = "/Audio/Mono";
constexpr char const* kLevel = "/Audio/Level";
constexpr char const* kOutput = "/Audio/Output";
constexpr char const* kSkip = "/Player/Skip";
constexpr char const* kSpeed = "/Player/Speed";
constexpr char const* kSpeechOutput = "/Announcements/Output";
constexpr char const* kDesktopNotifications = "/Announcements/DesktopNotifications";
constexpr char const* kCloseAction = "/Window/CloseAction";

constexpr int kDefaultSkip = 10;

}  // namespace

// Only the local file is used, so no system-wide file mixes its values in. The caller owns the
// store.
std::unique_ptr<wxConfigBase> makePreferenceStore(std::filesystem::path const& file) {
  auto store = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, wxString::FromUTF8(file.string()),
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
  store->SetExpandEnvVars(false);
  // Written only for the user to read (0600), as the folder it lives in is.
  store->SetUmask(0077);
  return store;
}

audio::RecordingOptions loadRecordingOptions() {
  audio::RecordingOptions options;
  options.microphone = readText(kMicrophone);
  options.mono = readBool(kMono, false);
  // NaN has to go first, because std::clamp would return it unchanged. A stored 3.5 loads as 2.0,
  // -1 as 0.0 and NaN as 1.0.
  options.gain = static_cast<float>(std::clamp(readNumber(kLevel, 1.0), 0.0, 2.0));
  return options;
}

void saveRecordingOptions(audio::RecordingOptions const& options) {
  writeText(kMicrophone, options.microphone);
  store().Write(kMono, options.mono);
  store().Write(kLevel, static_cast<double>(options.gain));
  flush();
}

std::string loadOutputDevice() { return readText(kOutput); }

void saveOutputDevice(std::string const& name) {
  writeText(kOutput, name);
  flush();
}

int loadSkipSeconds() {
  long stored = kDefaultSkip;
  if (!store().Read(kSkip, &stored)) return kDefaultSkip;
  // Compared as stored, so a huge number never narrows onto an accepted one.
  for (int const step : kSkipSteps) {
    if (stored == step) return step;
  }
  // A number that isn't one of the steps gives the default, not the nearest step: 29 loads as 10.
  return kDefaultSkip;
}

void saveSkipSeconds(int seconds) {
  store().Write(kSkip, static_cast<long>(seconds));
  flush();
}

std::string loadSpeechOutput() { return readText(kSpeechOutput); }

void saveSpeechOutput(std::string const& name) {
  if (name.empty()) {
    // The second argument also removes the group if this was its last entry. A later load finds
    // nothing and returns an empty name.
    store().DeleteEntry(kSpeechOutput, true);
  } else {
    writeText(kSpeechOutput, name);
  }
  flush();
}

float loadPlaybackSpeed() {
  // Outside its steps a speed is returned as stored, but one the player
  // cannot play at all (not finite, zero or below) is normal speed.
  auto const speed = static_cast<float>(readDouble(kSpeed, 1.0));
  // The finite check rejects NaN too, so the plain readDouble is enough here. A stored 7.5 comes
  // back as 7.5, a stored 0 as 1.0.
  return std::isfinite(speed) && speed > 0 ? speed : 1.0f;
}

void savePlaybackSpeed(float speed) {
  store().Write(kSpeed, static_cast<double>(speed));
  flush();
}

bool loadDesktopNotifications() { return readBool(kDesktopNotifications, true); }

void saveDesktopNotifications(bool on) {
  store().Write(kDesktopNotifications, on);
  flush();
}

// The match is exact: a missing entry, or "Tray" with a capital, means Ask. The words must stay
// the same as those saveCloseAction writes.
CloseAction loadCloseAction() {
  std::string const text = readText(kCloseAction);
  if (text == "tray") return CloseAction::Tray;
  if (text == "exit") return CloseAction::Exit;
  return CloseAction::Ask;
}

void saveCloseAction(CloseAction action) {
  char const* text = "ask";
  if (action == CloseAction::Tray) text = "tray";
  if (action == CloseAction::Exit) text = "exit";
  store().Write(kCloseAction, wxString(text));
  flush();
}

}  // namespace talvoro::ui
