/*
 * Makes the texts, the request body and the menu of the live hangouts list from plain values; the
 * functions share no state and can be called in any order.
 */
#include "ui/hangouts/list_rules.h"

#include "format/text.h"

namespace talvoro::ui {

std::string liveHangoutsText(std::size_t count) {
  if (count == 0) return "No live hangouts. Start one with New hangout.";
  return std::to_string(count) + " live " + (count == 1 ? "hangout" : "hangouts");
}

std::string hangoutsFailedText(std::string const& message) { return "Couldn't load hangouts: " + message; }

// The speaker count picks the case, while the first line prints onStageCount. With 2 speakers, 3
// on stage and 0 listening, the text is "3 on stage" over "0 in audience"; with no speakers and 5
// listening, "No one on stage" over "5 in audience".
std::string peekText(std::size_t speakers, std::int64_t onStageCount, std::int64_t audienceCount) {
  std::string const audience = std::to_string(audienceCount) + " in audience";
  if (speakers > 0) return std::to_string(onStageCount) + " on stage\n" + audience;
  if (audienceCount != 0) return "No one on stage\n" + audience;
  return "No one here yet";
}

sdk::models::CreateHangoutRequest createHangoutBody(std::string const& title, std::string const& description) {
  sdk::models::CreateHangoutRequest body;
  body.title = format::detail::trimBlanks(title);
  auto const about = format::detail::trimBlanks(description);
  // A description that trims to nothing leaves the field unset instead of sending an empty string.
  if (!about.empty()) body.description = about;
  body.visibility = "public";
  return body;
}

std::vector<HangoutMenuItem> listMenu(bool rowSelected) {
  std::vector<HangoutMenuItem> items;
  if (rowSelected) {
    items = {{HangoutListAction::Join, "&Join\tEnter"},
             {HangoutListAction::Peek, "&Peek…"},
             {HangoutListAction::HostProfile, "Open &host profile"},
             {HangoutListAction::Separator, ""}};
  }
  items.push_back({HangoutListAction::NewHangout, "&New hangout…"});
  return items;
}

}  // namespace talvoro::ui
