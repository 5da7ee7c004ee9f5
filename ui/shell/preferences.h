// The local preferences every part of the program shares: one load and one
// save function per setting over the toolkit's preference store. Loading never
// fails (a missing or unreadable value gives the default); saving writes and
// flushes at once and reports nothing.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/recorder.h"

class wxConfigBase;

namespace talvoro::ui {

// The program's preference store in `file`. Values read back exactly as they
// were saved: a device or folder name holding "$NAME" is not expanded. A file
// it makes is readable by the user alone (0600).
std::unique_ptr<wxConfigBase> makePreferenceStore(std::filesystem::path const& file);

// What closing the main window does; stored as "ask", "tray" or "exit".
enum class CloseAction : int { Ask = 0, Tray = 1, Exit = 2 };

// The settings dialog's pages; the value is the page index.
enum class SettingsPage : int {
  Account = 0,
  Blocked = 1,
  Audio = 2,
  Hangouts = 3,
  Games = 4,
  Announcements = 5,
  Sounds = 6,
  Shortcuts = 7,
};

// The only skip intervals the player accepts, in seconds, in menu order.
inline constexpr std::array<int, 4> kSkipSteps{5, 10, 15, 30};

std::string loadOutputDevice();
void saveOutputDevice(std::string const& name);

// The microphone, mono flag and level that recordings use; the level reads
// clamped to 0..2 and is written as given.
audio::RecordingOptions loadRecordingOptions();
void saveRecordingOptions(audio::RecordingOptions const& options);

int loadSkipSeconds();
void saveSkipSeconds(int seconds);

// Empty means the speech back end is chosen automatically; saving an empty
// name removes the entry.
std::string loadSpeechOutput();
void saveSpeechOutput(std::string const& name);

// Returned as stored: the caller decides what a speed outside its steps means.
float loadPlaybackSpeed();
void savePlaybackSpeed(float speed);

bool loadDesktopNotifications();
void saveDesktopNotifications(bool on);

CloseAction loadCloseAction();
void saveCloseAction(CloseAction action);

}  // namespace talvoro::ui
