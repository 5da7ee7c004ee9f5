// The decisions of the profile page, the follow and block actions, the follow
// lists, the follow requests and the profile editor, free of the GUI: what the
// page shows for a viewer, how an answer or a signal changes what is known,
// what an action speaks, and how the paged lists grow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/cancel.h"
#include "format/people.h"
#include "format/time.h"
#include "sdk/models/FollowCounts.h"
#include "sdk/models/FollowListItem.h"
#include "sdk/models/OwnProfileAvatars.h"
#include "sdk/models/PinnedPondleItem.h"
#include "sdk/models/Pondle.h"
#include "sdk/models/Profile.h"
#include "sdk/models/ProfileDetail.h"
#include "sdk/models/RelationshipStatus.h"
#include "ui/shell/paging_rules.h"

namespace talvoro::ui {

// ---- The profile page -------------------------------------------------------

// What a render does to a button that may be shown or hidden.
enum class Visibility { keep, show, hide };

// What the page has learnt: the person, how the user stands with them, their
// counts, the user's own photos, and how the loads and the upload went.
struct ProfileFacts {
  std::optional<sdk::models::ProfileDetail> detail;
  std::optional<sdk::models::RelationshipStatus> relationship;
  bool relationshipPending = false;
  std::optional<sdk::models::FollowCounts> counts;
  std::optional<sdk::models::OwnProfileAvatars> ownPhotos;
  bool uploading = false;
  std::string loadError;
};

// Everything the page knows when it renders.
struct ProfilePageState : ProfileFacts {
  bool self = false;      // the signed-in user's own page
  bool signedIn = false;  // tested anew on every render
  format::TimePoint now{};
};

// What one render shows.
struct ProfileRender {
  std::optional<std::string> title;  // none: the title stays as it is
  std::string summary;
  Visibility follow = Visibility::keep;
  std::string followLabel;
  std::string followersLabel;
  std::string followingLabel;
  Visibility message = Visibility::keep;
  Visibility photo = Visibility::keep;
  std::string photoLabel;
};

ProfileRender renderProfile(ProfilePageState const& state);

// The buttons shown when the page is built; the rest start hidden.
struct InitialButtons {
  bool follow = false;
  bool edit = false;
  bool more = false;
};
InitialButtons initialButtons(bool self, bool signedIn);

// The lines about pictures in the summary, in order.
std::vector<std::string> photoNotes(ProfilePageState const& state);

// The person's picture may be shown: the relationship is settled and not a block.
bool photoAllowed(bool relationshipPending, std::optional<sdk::models::RelationshipStatus> const& relationship);
// A current or a pending own picture is known.
bool hasOwnPhoto(std::optional<sdk::models::OwnProfileAvatars> const& own);
// Whether the person is blocked by the user, as far as known.
bool isBlocked(std::optional<sdk::models::RelationshipStatus> const& relationship);

// The relationship after a follow-status or block-state signal for the page's
// person: an empty one is made when none is known.
sdk::models::RelationshipStatus withFollowStatus(std::optional<sdk::models::RelationshipStatus> relationship,
                                                 std::string const& status);
sdk::models::RelationshipStatus withBlocked(std::optional<sdk::models::RelationshipStatus> relationship,
                                            bool blocked);

// The detail after a saved edit: the five edited fields of the saved profile.
void applySavedProfile(sdk::models::ProfileDetail& detail, sdk::models::Profile const& saved);

// Where the caret goes when a read-only box gets a new text: where it was, or
// the new end when that comes first.
inline long caretAfter(long remembered, long newLastPosition) { return std::min(remembered, newLastPosition); }

// ---- Pictures ---------------------------------------------------------------

inline constexpr char kPhotoDescriptionPrompt[] =
    "What the photo shows, read out by screen readers on your profile. Leave it empty to clear it.";
inline constexpr char kUploadFallback[] = "The photo couldn't be uploaded. Try again.";
inline constexpr char kDescribeFallback[] = "The description couldn't be saved. Try again.";
inline constexpr char kRemoveFallback[] = "The photo couldn't be removed. Try again.";

// The description the description dialog starts with.
std::string currentPhotoDescription(std::optional<sdk::models::OwnProfileAvatars> const& own);
// The message of the removal confirmation.
std::string photoRemovalMessage(std::optional<sdk::models::OwnProfileAvatars> const& own);
// What a successful upload says for the status of the answered picture.
std::string uploadedText(std::string const& pictureStatus);
// The upload status a refused upload tells, if any.
std::optional<std::string> uploadStatusAfter(Error const& error);
// What a saved description says.
inline std::string describedText(std::string const& sent) {
  return sent.empty() ? "Description cleared" : "Description saved";
}

// ---- Pins -------------------------------------------------------------------

struct PinSplit {
  std::vector<sdk::models::Pondle> shown;  // in the answer's order
  std::int64_t hidden = 0;
};
// The listed pondles and the number kept out of view; a pin that does not
// read as a pondle is left out.
PinSplit splitPins(std::vector<sdk::models::PinnedPondleItem> const& items);
// "" or "1 more pinned pondle is hidden. Your plan shows 2 pins."
std::string pinsNote(std::int64_t hidden, std::int64_t maxPins);

// ---- Follow and block actions ----------------------------------------------

enum class FollowRequest { follow, unfollow, withdraw };
// Only the exact word "none" follows; "pending" withdraws; anything else unfollows.
FollowRequest followRequestFor(std::string const& currentStatus);

// What an action speaks and, on success, the follow status word it emits.
struct Outcome {
  std::string text;
  bool interrupt = false;
  std::optional<std::string> emitted;

  bool operator==(Outcome const&) const = default;
};
// `answered`: the follow answer's follow_status (follow) or anything (other
// requests) on success; the error otherwise.
Outcome followOutcome(FollowRequest request, Result<std::string> const& answered);

// A confirmation box in plain text.
struct Confirmation {
  std::string title;
  std::string message;
  std::string confirmLabel;
  std::string cancelLabel;
  bool warning = false;

  bool operator==(Confirmation const&) const = default;
};
Confirmation blockConfirmation(std::string const& name);
Confirmation unblockConfirmation(std::string const& name);

// ---- Paged lists of people -----------------------------------------------------

inline constexpr std::int64_t kPeoplePage = 25;

// "Couldn't load: <message>. Press Ctrl+R to try again."
std::string loadFailureText(std::string const& message);

// Appends the items whose id is not listed yet, in order; gives how many were added.
template <typename Item>
std::size_t appendNew(std::vector<Item>& rows, std::vector<Item> incoming) {
  return appendUnlisted(rows, std::move(incoming), [](Item const& item) { return item.id; });
}

// After a page answered for `offset` with `total`.
inline PageCursor afterPage(std::int64_t offset, std::int64_t total) { return {total, offset + kPeoplePage}; }

// The row after a follow-status signal.
void applyFollowStatus(sdk::models::FollowListItem& item, std::string const& status);
// The follow item of a row's actions menu, with its mnemonic; none for the
// user's own row or when signed out.
std::optional<std::string> followMenuLabel(sdk::models::FollowListItem const& item, bool signedIn,
                                           std::string const& selfId);

// A realtime event that should reload the follow requests.
bool reloadsFollowRequests(std::string const& type, nlohmann::json const& data);

// ---- Profile editor -------------------------------------------------------------

struct EditorField {
  char const* key;
  char const* label;
  int maxLength;  // 0: no limit
  bool multiline;
};
inline constexpr EditorField kEditorFields[5] = {
    {"username", "Username", 20, false}, {"full_name", "Display name", 50, false},
    {"pronouns", "Pronouns", 32, false}, {"bio", "Bio", 240, true},
    {"website", "Website", 0, false},
};
// The box a server refusal points at, when its detail names one.
std::optional<std::string> editorFocusTarget(std::string const& detail);
// Any of the five fields set in the change set.
bool hasProfileChanges(sdk::models::UpdateProfileRequest const& changes);

}  // namespace talvoro::ui
