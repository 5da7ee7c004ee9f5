/*
 * Decides when the report form asks who couldn't be heard, why it may not be sent yet, and what
 * the report holds. An area item is looked up through areaAt, and a missing or out-of-range one
 * hides the question, refuses the input or gives an empty report.
 */
#include "ui/settings/problem_report_rules.h"

#include "format/text.h"
#include "format/hangout.h"

namespace talvoro::ui {
namespace {

ReportArea const* areaAt(std::optional<int> item) {
  if (!item || *item < 0 || *item >= static_cast<int>(kAreas.size())) return nullptr;
  return &kAreas[static_cast<std::size_t>(*item)];
}

// Expects an item of 0 or more. With two people, 0 and 1 give a name with the first 12 characters
// of the identity, 2 gives "everyone", and 3 or more "something else".
std::string whoText(int item, std::vector<ReportPerson> const& people) {
  auto const count = static_cast<int>(people.size());
  if (item < count) {
    auto const& person = people[static_cast<std::size_t>(item)];
    return person.name + " (" + person.identity.substr(0, 12) + ")";
  }
  return item == count ? "everyone" : "something else";
}

}  // namespace

bool showsWho(std::optional<int> area, std::size_t people) {
  auto const* row = areaAt(area);
  return row != nullptr && row->asksWho && people > 0;
}

// Checks in this order and returns only the first refusal. The "who" answer is required only while
// its choice is shown, and a description of nothing but blanks counts as empty.
std::optional<ReportRefusal> reportRefusal(ReportInput const& input) {
  if (areaAt(input.area) == nullptr) return ReportRefusal{"Choose what it's about first.", "area"};
  if (input.whoShown && !input.who) return ReportRefusal{"Choose who you couldn't hear first.", "who"};
  if (format::detail::trimBlanks(input.what).empty()) return ReportRefusal{"Say what happened first.", "what"};
  return std::nullopt;
}

std::string audioFacts(audio::RecordingOptions const& recording, std::string const& output) {
  return "microphone " + format::deviceText(recording.microphone) + (recording.mono ? ", mono" : ", stereo") +
         ", level " + format::percentText(recording.gain) + ", output " + format::deviceText(output);
}

ProblemReport buildReport(ReportInput const& input, ReportFacts const& facts) {
  ProblemReport report;
  auto const* area = areaAt(input.area);
  if (area == nullptr) return report;
  report.subject = area->label;
  report.area = area->word;
  report.description = format::detail::trimBlanks(input.what);
  if (facts.signedIn) {
    report.userId = facts.userId;
    report.userEmail = facts.userEmail;
  }
  // `whoShown` drops a choice left over from another area, and the check for 0 or more keeps
  // whoText from indexing with a negative number.
  if (input.whoShown && input.who && *input.who >= 0) {
    report.extra.emplace_back("couldnt_hear", whoText(*input.who, facts.people));
  }
  if (area->facts == ReportArea::Facts::Hangout) {
    for (auto const& fact : facts.hangout) report.extra.push_back(fact);
  }
  // Each area has a single kind of facts, so a report carries hangout facts or audio facts, not
  // both.
  if (area->facts == ReportArea::Facts::AudioDevices) {
    report.extra.emplace_back("audio", audioFacts(facts.recording, facts.output));
  }
  return report;
}

}  // namespace talvoro::ui
