// What the live hangouts list and its peek dialog decide: the status texts,
// the peek's summary, the body of a new hangout and the actions menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/models/CreateHangoutRequest.h"

namespace talvoro::ui {

// "3 live hangouts", "1 live hangout", or the invitation when there are none.
std::string liveHangoutsText(std::size_t count);
// "Couldn't load hangouts: " and the error's message.
std::string hangoutsFailedText(std::string const& message);

// The peek box: who is on stage and how many listen, over two lines.
std::string peekText(std::size_t speakers, std::int64_t onStageCount, std::int64_t audienceCount);

// A public hangout with the trimmed texts; an empty description is left out.
sdk::models::CreateHangoutRequest createHangoutBody(std::string const& title, std::string const& description);

// The names are the Hangouts tab's own: the Messages tab's menu types live in
// this namespace too, and two types of one name in two libraries share their
// vector code at run time, so one tab would build its menu with the other's.
enum class HangoutListAction { Join, Peek, HostProfile, Separator, NewHangout };
struct HangoutMenuItem {
  HangoutListAction action;
  std::string label;
  friend bool operator==(HangoutMenuItem const&, HangoutMenuItem const&) = default;
};
// The list's actions; the row's items only when a row is selected.
std::vector<HangoutMenuItem> listMenu(bool rowSelected);

// The code the peek dialog ends with when a speaker is activated.
inline constexpr int kPeekOpenProfile = 6001;

}  // namespace talvoro::ui
