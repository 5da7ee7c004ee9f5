// What the problem report asks and sends: the areas it may be about, the
// refusals before sending, and the report built from the user's answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/recorder.h"

namespace talvoro::ui {

struct ReportArea {
  enum class Facts : std::int32_t { None = 0, Hangout = 1, AudioDevices = 2 };
  char const* label;
  char const* word;
  Facts facts;
  bool asksWho;
};

inline constexpr std::array<ReportArea, 7> kAreas{{
    {"Hangout audio", "hangout_audio", ReportArea::Facts::Hangout, true},
    {"Hangouts", "hangout", ReportArea::Facts::Hangout, false},
    {"Playing pondles", "playback", ReportArea::Facts::AudioDevices, false},
    {"Recording or posting", "recording", ReportArea::Facts::AudioDevices, false},
    {"Messages and comments", "messages", ReportArea::Facts::None, false},
    {"Screen reader or keys", "access", ReportArea::Facts::None, false},
    {"Something else", "other", ReportArea::Facts::None, false},
}};

inline constexpr char kReportsOff[] = "This copy of Talvoro can't send reports.";
inline constexpr char kReportSent[] = "Report sent. Thank you.";
inline constexpr char kReportFailed[] = "Couldn't send the report. Check your connection and try again.";
inline constexpr char kReportAbout[] =
    "Sent to the Talvoro team with your account and Talvoro's recent log, plus your audio devices for anything to "
    "do with sound, and who's there for a hangout.";

// A person the user may say they couldn't hear.
struct ReportPerson {
  std::string identity;
  std::string name;
};

// What the form holds when Send is pressed. `area` and `who` are choice
// items (none when nothing is chosen); `who` counts the people, then
// "Everyone", then "Something else".
struct ReportInput {
  std::optional<int> area;
  bool whoShown = false;
  std::optional<int> who;
  std::string what;
};

struct ReportRefusal {
  std::string text;
  std::string control;  // "area", "who" or "what"
};

// Whether the "who" choice shows for an area item with these people.
bool showsWho(std::optional<int> area, std::size_t people);
std::optional<ReportRefusal> reportRefusal(ReportInput const& input);

struct ProblemReport {
  std::string subject;
  std::string area;
  std::string description;
  std::string userId;
  std::string userEmail;
  std::vector<std::pair<std::string, std::string>> extra;
};

// What the report carries besides the form; the user only when signed in.
struct ReportFacts {
  std::vector<ReportPerson> people;
  std::vector<std::pair<std::string, std::string>> hangout;
  audio::RecordingOptions recording;
  std::string output;
  bool signedIn = false;
  std::string userId;
  std::string userEmail;
};

// The report for input that passed reportRefusal.
ProblemReport buildReport(ReportInput const& input, ReportFacts const& facts);
// "microphone system default, stereo, level 100%, output system default".
std::string audioFacts(audio::RecordingOptions const& recording, std::string const& output);

}  // namespace talvoro::ui
