/*
 * Turns bubbles, counts and errors into page states, request bodies and spoken sentences, without
 * a window and with no state but the two numbers of LoadOrder. A page passes a loaded bubble to
 * bubblePage() and copies the result onto its controls; a refused action passes its error to
 * pageRefusal(). memberActionRequest() only builds a call, which its caller has to send. Where a
 * failure text takes the server's message, it does so for chosen statuses or codes.
 */
#include "ui/bubbles/bubble_rules.h"

#include "format/bubble.h"
#include "format/text.h"
#include "format/time.h"
#include "sdk/endpoints.h"

namespace talvoro::ui {

namespace models = sdk::models;

// Report and edit exclude each other: a signed-in owner gets edit, any other signed-in viewer gets
// report. copyLink is the one button here that does not depend on signedIn, only on the bubble's
// visibility and the link host.
BubblePage bubblePage(models::Bubble const& bubble, bool signedIn, std::uint64_t requestCount, bool linkHost) {
  BubblePage page;
  page.title = format::cleanDisplayText(bubble.name);
  page.summary = format::bubbleSummary(bubble);
  page.membershipLabel = format::membershipLabel(bubble);
  page.membership = signedIn && !page.membershipLabel.empty();
  page.decline = signedIn && bubble.my_status == "invited";
  page.post = signedIn && format::canPost(bubble);
  bool const standing = format::standingMember(bubble);
  page.members = signedIn && standing;
  // The view also passes 0 when the count could not be loaded, so the plain label must not say
  // that there are no requests.
  page.membersLabel = requestCount == 0
                          ? std::string("Members")
                          : "Members, " + format::speakCount(static_cast<std::int64_t>(requestCount), "join request");
  page.invite = signedIn && format::canInvite(bubble);
  page.edit = signedIn && bubble.is_owner;
  page.copyLink = bubble.visibility != "private" && linkHost;
  page.report = signedIn && !bubble.is_owner;
  page.notify = page.members;
  // A bubble that comes without this setting shows the box unticked.
  page.notifyOn = bubble.notify_new_posts.value_or(false);
  // The ". " between title and detail keeps this text from being empty whenever there is a lock,
  // which is what lets page.feed below be read from the text alone.
  if (auto const lock = format::feedLock(bubble)) {
    page.lock = lock->title + ". " + lock->detail;
    if (!signedIn) page.lock += " Sign in to join this bubble. Use File, Sign in.";
  }
  page.feed = page.lock.empty();
  page.managesFeed = format::managesBubble(bubble);
  return page;
}

// An empty message under 400, 403 or 409 still gives a sentence, the fallback. The message of any
// other status, such as 500, is not shown.
std::string pageRefusal(Error const& error, std::string const& fallback) {
  if (error.status == 400 || error.status == 403 || error.status == 409) {
    return error.message.empty() ? fallback : error.message;
  }
  if (error.status == 404) return "This bubble is no longer available.";
  return fallback;
}

std::string leftText(Leaving kind, std::string const& name) {
  switch (kind) {
    case Leaving::CancelRequest:
      return "Request cancelled";
    case Leaving::DeclineInvite:
      return "Invite declined";
    case Leaving::Leave:
      break;
  }
  return "Left " + name;
}

// The privacy must be the one from before the request. Cancelling a request keeps the page open
// even for a private bubble.
bool leavingCloses(Leaving kind, bool wasPrivate) {
  return kind == Leaving::DeclineInvite || (kind == Leaving::Leave && wasPrivate);
}

// With 3 requests waiting the lists open on Pending; with 0 the empty result leaves the choice to
// the member view.
std::optional<format::MemberList> firstMemberList(std::uint64_t requestCount) {
  if (requestCount > 0) return format::MemberList::Pending;
  return std::nullopt;
}

sdk::models::CreateBubble createBody(std::string const& name, std::string const& visibility,
                                     std::string const& description) {
  sdk::models::CreateBubble body;
  body.name = name;
  body.visibility = visibility;
  if (!description.empty()) body.description = description;
  return body;
}

nlohmann::json updateBody(std::string const& name, std::string const& visibility, std::string const& description) {
  return {{"name", name},
          {"visibility", visibility},
          {"description", description.empty() ? nlohmann::json(nullptr) : nlohmann::json(description)}};
}

// The limit codes are tested before the status, so a limit refusal asks for the plan whatever
// status it came with.
SaveFailure saveFailure(Error const& error, std::string const& fallback) {
  if (error.code == "BUBBLE_LIMIT_REACHED" || error.code == "BUBBLE_PRIVATE_LIMIT_REACHED") {
    return {true, error.code, error.message.empty() ? fallback : error.message};
  }
  if (error.status == 400 && !error.message.empty()) return {false, {}, error.message};
  return {false, {}, fallback};
}

// Only the private limit's code picks the private maximum; any other code is worded with the
// overall one.
std::string limitText(std::string const& code, std::int64_t maxBubbles, std::int64_t maxPrivateBubbles) {
  return format::bubbleLimitMessage(code, code == "BUBBLE_PRIVATE_LIMIT_REACHED" ? maxPrivateBubbles : maxBubbles);
}

std::string archiveFailure(Error const& error) {
  if (error.status == 403 && !error.message.empty()) return error.message;
  return "Failed to archive the bubble. Please try again.";
}

std::string inviteFailure(std::string const& name, std::string const& message) {
  return "Couldn't invite " + name + ": " + message;
}

// One name invited and one failure "Couldn't invite Bo: no" give "Invited Ann. Couldn't invite Bo:
// no" with interrupt and close both set. When everyone failed, close stays false and the text
// starts with the first failure. Two empty lists give an empty text and neither flag.
InviteSummary inviteSummary(std::vector<std::string> const& invited, std::vector<std::string> const& failed) {
  InviteSummary summary;
  if (invited.size() == 1) {
    summary.text = "Invited " + invited.front();
  } else if (invited.size() > 1) {
    summary.text = "Invited " + format::peopleCount(static_cast<std::int64_t>(invited.size()));
  }
  for (auto const& failure : failed) {
    if (!summary.text.empty()) summary.text += ". ";
    summary.text += failure;
  }
  summary.interrupt = !failed.empty();
  summary.close = !invited.empty();
  return summary;
}

// Compares what the control holds with what it should hold. Items {A, B} with 1 selected, wanted
// {A, C} and chosen 1 give a single SetText at 1; equal lists with an equal selection give no
// steps. The steps must be applied in order, as the indexes rely on the earlier ones.
std::vector<ChoiceStep> fillChoice(std::vector<std::string> const& items, int selection,
                                   std::vector<std::string> const& wanted, int chosen) {
  std::vector<ChoiceStep> steps;
  std::size_t count = items.size();
  // A different length rebuilds the whole control. Clearing loses the selection, hence -1, so a
  // Select follows unless chosen is -1 too.
  if (count != wanted.size()) {
    steps.push_back({ChoiceStep::Clear, 0, {}});
    count = 0;
    selection = -1;
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // After a Clear, count equals i on every turn, so each entry is appended and items is not
    // read. With equal lengths i stays below count and the entries are only compared.
    if (i == count) {
      steps.push_back({ChoiceStep::Append, static_cast<int>(i), wanted[i]});
      ++count;
    } else if (items[i] != wanted[i]) {
      steps.push_back({ChoiceStep::SetText, static_cast<int>(i), wanted[i]});
    }
  }
  if (selection != chosen) steps.push_back({ChoiceStep::Select, chosen, {}});
  return steps;
}

sdk::Call<models::BubbleOkResponse> memberActionRequest(format::MemberAction action, std::string const& publicId,
                                                       std::string const& userId) {
  namespace b = sdk::endpoints::Bubbles;
  using format::MemberAction;
  switch (action) {
    case MemberAction::Approve:
      return b::approveBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::TurnDown:
      return b::rejectBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::Promote:
      return b::promoteBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::Demote:
      return b::demoteBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::Mute:
      return b::muteBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::Unmute:
      return b::unmuteBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::Ban:
      return b::banBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    case MemberAction::LiftBan:
      return b::unbanBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
    // Both actions share the removal request below. A new action needs its own case, or it would
    // end up there as well.
    case MemberAction::Remove:
    case MemberAction::CancelInvite:
      break;
  }
  return b::removeBubbleMember(sdk::BubbleId{publicId}, sdk::UserId{userId});
}

std::string listLoadFailure(std::string const& what, std::string const& message) {
  return "Couldn't load " + what + ": " + format::asSentence(message) + " Press Ctrl+R to try again.";
}

// A 403 stands alone without the refresh hint, while other failures get the hint.
std::string memberListFailure(Error const& error) {
  if (error.status == 403 && !error.message.empty()) return error.message;
  return listLoadFailure("this list", error.message);
}

// Loads 1 and 2 are sent and 2 answers first: applied becomes 2 and the late answer 1 is dropped.
// If 1 answers first, both are applied. Numbers begin at 1, so the first answer passes the initial
// 0.
bool LoadOrder::accept(std::uint64_t number) {
  if (number < applied) return false;
  applied = number;
  return true;
}

// Of 20 rows only row 19 fetches. Adding to row instead of subtracting from rows avoids wrapping
// round when rows is 0.
bool fetchesNextPage(std::size_t row, std::size_t rows, bool more, bool loading) {
  return row + 1 >= rows && more && !loading;
}

std::string browseStatus(std::size_t rows, bool more) {
  if (rows == 0) return "No bubbles to show yet.";
  return format::speakCount(static_cast<std::int64_t>(rows), "bubble") + (more ? ", more available" : "");
}

std::string moreBubblesText(std::size_t added) {
  if (added == 0) return "No more bubbles";
  return std::to_string(added) + (added == 1 ? " more bubble" : " more bubbles");
}

std::string yourBubblesStatus(std::size_t rows) {
  if (rows == 0) {
    return "You're not in any bubbles yet. A bubble is a community with its own feed of pondles. Use Browse "
           "bubbles to find one to join, or New bubble to start one.";
  }
  return format::speakCount(static_cast<std::int64_t>(rows), "bubble");
}

std::string invitesLabel(std::size_t count) { return "Invites (" + std::to_string(count) + ")"; }

}  // namespace talvoro::ui
