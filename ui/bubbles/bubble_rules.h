// The decisions of the bubble screens without a window: what a bubble's page
// shows for the viewer, what a refused action says, the bodies the forms
// send, how a failed save goes on, what an invitation round says, how the
// member lists' choice is brought in line, and when browsing fetches more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "format/members.h"
#include "sdk/endpoint.h"
#include "sdk/models/Bubble.h"
#include "sdk/models/BubbleOkResponse.h"
#include "sdk/models/CreateBubble.h"

namespace talvoro::ui {

// Everything a bubble's page shows beside its feed, for one viewer.
struct BubblePage {
  std::string title;
  std::string summary;
  std::string membershipLabel;
  bool membership = false;
  bool decline = false;
  bool post = false;
  bool members = false;
  std::string membersLabel;
  bool invite = false;
  bool edit = false;
  bool copyLink = false;
  bool report = false;
  bool notify = false;
  bool notifyOn = false;
  std::string lock;  // empty: no lock, and the feed shows
  bool feed = false;
  bool managesFeed = false;

  bool operator==(BubblePage const&) const = default;
};

// `linkHost` says whether the build has a share-link host: without one no
// link can be made, so "Copy link" stays hidden.
BubblePage bubblePage(sdk::models::Bubble const& bubble, bool signedIn, std::uint64_t requestCount,
                      bool linkHost);

// What a refused page action says: the server's message for 400, 403 and
// 409, a gone bubble for 404, else the action's own sentence.
std::string pageRefusal(Error const& error, std::string const& fallback);

// The ways of leaving a bubble.
enum class Leaving : std::int32_t { Leave = 0, CancelRequest = 1, DeclineInvite = 2 };

std::string leftText(Leaving kind, std::string const& name);
// Whether the page closes after leaving (else it reloads).
bool leavingCloses(Leaving kind, bool wasPrivate);

// The first list the member lists open on from the page.
std::optional<format::MemberList> firstMemberList(std::uint64_t requestCount);

// The bodies of the forms. Creating leaves a blank description out; an
// edit always sends all three keys, with null for a cleared description.
sdk::models::CreateBubble createBody(std::string const& name, std::string const& visibility,
                                     std::string const& description);
nlohmann::json updateBody(std::string const& name, std::string const& visibility, std::string const& description);

// How a failed save goes on: either ask for the plan first and word its
// limit, or show `text` now.
struct SaveFailure {
  bool askPlan = false;
  std::string code;  // the limit's code, when asking for the plan
  std::string text;  // shown now; with askPlan, shown when the plan can't be read

  bool operator==(SaveFailure const&) const = default;
};
SaveFailure saveFailure(Error const& error, std::string const& fallback);
// The limit text once the plan has answered.
std::string limitText(std::string const& code, std::int64_t maxBubbles, std::int64_t maxPrivateBubbles);

std::string archiveFailure(Error const& error);

// The spoken end of an invitation round.
struct InviteSummary {
  std::string text;
  bool interrupt = false;
  bool close = false;

  bool operator==(InviteSummary const&) const = default;
};
InviteSummary inviteSummary(std::vector<std::string> const& invited, std::vector<std::string> const& failed);
std::string inviteFailure(std::string const& name, std::string const& message);

// One change to a choice control, so that an unchanged choice is left alone.
struct ChoiceStep {
  enum Kind { Clear, Append, SetText, Select } kind;
  int index = 0;
  std::string text;

  bool operator==(ChoiceStep const&) const = default;
};
std::vector<ChoiceStep> fillChoice(std::vector<std::string> const& items, int selection,
                                   std::vector<std::string> const& wanted, int chosen);

// The request of a member action.
sdk::Call<sdk::models::BubbleOkResponse> memberActionRequest(format::MemberAction action, std::string const& publicId,
                                                            std::string const& userId);

// What a member list's failed load says.
std::string memberListFailure(Error const& error);

// Numbers overlapping loads of one kind whose answers all count: an answer
// older than the last one applied is dropped, so a late old answer cannot
// bring back a bubble the user left or a role they lost.
class LoadOrder {
 public:
  // The number of a load about to be sent.
  std::uint64_t start() { return ++sent; }
  // Whether the answer of load `number` may be applied; true marks it applied.
  bool accept(std::uint64_t number);

 private:
  std::uint64_t sent = 0;
  std::uint64_t applied = 0;
};

// Browsing: whether moving onto `row` fetches the next page.
bool fetchesNextPage(std::size_t row, std::size_t rows, bool more, bool loading);
std::string browseStatus(std::size_t rows, bool more);
std::string moreBubblesText(std::size_t added);
std::string yourBubblesStatus(std::size_t rows);
// A list screen's load failure: "Couldn't load " + what + ": " + message + the refresh hint.
std::string listLoadFailure(std::string const& what, std::string const& message);
std::string invitesLabel(std::size_t count);

}  // namespace talvoro::ui
