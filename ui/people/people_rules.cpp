/*
 * Decides what the people pages show, send and say, working only on the values passed in.
 * `renderProfile` turns the page's state into texts and button changes, and small helpers fold
 * signals and saved edits back into that state. The follow functions work in pairs: one picks the
 * request from the current status, the other turns its answer into speech and a status word. The
 * rest covers pins, list rows, realtime events and the editor's fields.
 */
#include "ui/people/people_rules.h"

#include <nlohmann/json.hpp>

#include "format/text.h"
#include "realtime/event_types.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui {

namespace models = sdk::models;

// An unknown relationship counts as not blocked, which is why `photoAllowed` also asks whether the
// relationship is still pending.
bool isBlocked(std::optional<models::RelationshipStatus> const& relationship) {
  return relationship && relationship->is_blocked;
}

bool photoAllowed(bool relationshipPending, std::optional<models::RelationshipStatus> const& relationship) {
  return !relationshipPending && !isBlocked(relationship);
}

bool hasOwnPhoto(std::optional<models::OwnProfileAvatars> const& own) {
  return own && (own->current || own->pending);
}

// Returns no notes until the detail is there, even if the user's own photos are already known.
std::vector<std::string> photoNotes(ProfilePageState const& state) {
  std::vector<std::string> notes;
  if (!state.detail) return notes;
  auto const& detail = *state.detail;
  if (detail.avatar_url && detail.avatar_description && photoAllowed(state.relationshipPending, state.relationship)) {
    // Cleaning can leave nothing of a description, so emptiness is tested afterwards to avoid a
    // bare "Profile photo: ".
    std::string description = format::cleanDisplayText(*detail.avatar_description);
    if (!description.empty()) notes.push_back("Profile photo: " + description);
  }
  if (state.self && state.ownPhotos) {
    auto const& own = *state.ownPhotos;
    if (own.pending) {
      notes.push_back(own.current ? "Your new photo is waiting for review. Everyone sees your current photo until a "
                                    "moderator approves it."
                                  : "Your new photo is waiting for review. Nobody else sees it until a moderator "
                                    "approves it.");
    }
    // The notice is independent of the pending photo, so both a waiting and a removed note can
    // appear, in that order.
    if (own.notice.kind == "removed") notes.push_back("Your photo was removed.");
    if (own.notice.kind == "rejected") notes.push_back("Your new photo wasn't approved.");
  }
  return notes;
}

namespace {

// A known relationship decides alone: if its flag is unset the result is false, and the detail's
// flag is not consulted.
bool needsApproval(ProfilePageState const& state) {
  if (state.relationship) return state.relationship->require_follow_approval.value_or(false);
  if (state.detail) return state.detail->require_follow_approval.value_or(false);
  return false;
}

}  // namespace

ProfileRender renderProfile(ProfilePageState const& state) {
  ProfileRender render;
  if (!state.detail) {
    // A load error matters only while there is no detail; once a person is known, the page keeps
    // showing them.
    render.summary = state.loadError.empty() ? "Loading…" : "Couldn't load this profile: " + state.loadError;
  } else {
    auto const& detail = *state.detail;
    render.title = format::profileName(detail.full_name, detail.username);
    format::ProfileSummaryOptions options;
    options.self = state.self;
    options.notes = photoNotes(state);
    if (state.counts) options.counts = format::FollowCounts{state.counts->follower_count, state.counts->following_count};
    options.relationship = state.relationship;
    options.followState = false;
    options.now = state.now;
    render.summary = format::profileSummary(detail, options);
  }

  bool const blocked = isBlocked(state.relationship);
  // On the user's own page or when signed out, `follow` stays at `keep`, so the render leaves that
  // button as it was.
  if (!state.self && state.signedIn) render.follow = blocked ? Visibility::hide : Visibility::show;
  render.followLabel = format::followAction(format::followStatus(state.relationship), needsApproval(state));

  render.followersLabel = state.counts ? format::followersLabel(state.counts->follower_count) : "Followers";
  render.followingLabel = state.counts ? format::followingLabel(state.counts->following_count) : "Following";

  // A block is tested first and wins over `can_message`. When that flag is absent, messaging
  // counts as allowed; with no relationship known, the button is left alone.
  if (blocked)
    render.message = Visibility::hide;
  else if (state.relationship && state.relationship->can_message.value_or(true))
    render.message = Visibility::show;

  if (state.self) {
    // The menu depends on the upload status as well as on having a photo, so nothing is shown
    // until the own photos are known.
    bool shown = state.ownPhotos && photoMenuShown(state.ownPhotos->upload_status, hasOwnPhoto(state.ownPhotos));
    render.photo = shown ? Visibility::show : Visibility::hide;
  }
  render.photoLabel = state.uploading ? "Uploading photo…" : "Profile photo…";
  return render;
}

// For the user's own page while signed in this gives {false, true, false}: only edit. For someone
// else it gives follow and more, and signed out it gives none of the three.
InitialButtons initialButtons(bool self, bool signedIn) {
  bool const signedInOther = !self && signedIn;
  return InitialButtons{signedInOther, self, signedInOther};
}

// Starting from an empty relationship keeps a signal that arrives before the relationship has
// loaded. Both follow fields are set together so they cannot disagree: "pending" stores that word
// and sets `is_following` to false. The other fields stay as they were.
models::RelationshipStatus withFollowStatus(std::optional<models::RelationshipStatus> relationship,
                                            std::string const& status) {
  models::RelationshipStatus result = relationship.value_or(models::RelationshipStatus{});
  result.is_following = status == "following";
  result.follow_status = status;
  return result;
}

models::RelationshipStatus withBlocked(std::optional<models::RelationshipStatus> relationship, bool blocked) {
  models::RelationshipStatus result = relationship.value_or(models::RelationshipStatus{});
  result.is_blocked = blocked;
  return result;
}

// Copies field by field because the saved profile is a different type; whatever else the detail
// holds stays untouched.
void applySavedProfile(models::ProfileDetail& detail, models::Profile const& saved) {
  detail.username = saved.username;
  detail.full_name = saved.full_name;
  detail.pronouns = saved.pronouns;
  detail.bio = saved.bio;
  detail.website = saved.website;
}

std::string currentPhotoDescription(std::optional<models::OwnProfileAvatars> const& own) {
  if (!own) return "";
  // A pending photo wins over the current one. If it has no description the result is empty, not
  // the current photo's text.
  if (own->pending) return own->pending->description.value_or("");
  if (own->current) return own->current->description.value_or("");
  return "";
}

std::string photoRemovalMessage(std::optional<models::OwnProfileAvatars> const& own) {
  bool const current = own && own->current;
  bool const pending = own && own->pending;
  std::string message =
      current ? "Everyone sees your initial instead." : "It's waiting for review, so nobody else has seen it.";
  if (current && pending) message += " Your new photo waiting for review goes too.";
  return message;
}

std::string uploadedText(std::string const& pictureStatus) {
  return pictureStatus == "active" ? "Photo updated" : "Photo sent for review";
}

std::optional<std::string> uploadStatusAfter(Error const& error) {
  if (error.code == "AVATAR_UPLOADS_PAUSED") return "paused";
  if (error.code == "AVATAR_UPLOADS_CLOSED") return "closed";
  return std::nullopt;
}

// Hidden pins are only counted, while a pin that fails to convert is neither shown nor counted, so
// the two results can add up to less than the number of items.
PinSplit splitPins(std::vector<models::PinnedPondleItem> const& items) {
  PinSplit split;
  for (auto const& item : items) {
    if (item.is_hidden) {
      ++split.hidden;
      continue;
    }
    try {
      // The pin is written out as JSON and read back as a pondle. The `try` sits inside the loop
      // so that one unreadable pin does not lose the rest.
      nlohmann::json const written = item;
      split.shown.push_back(written.get<models::Pondle>());
    } catch (nlohmann::json::exception const&) {
      // A pin the pondle reader refuses cannot be played or opened.
    }
  }
  return split;
}

// With 2 hidden pins the note starts "2 more pinned pondles are hidden", with 1 it uses the
// singular. `maxPins` only feeds the second sentence and does not affect whether there is a note.
std::string pinsNote(std::int64_t hidden, std::int64_t maxPins) {
  if (hidden == 0) return "";
  return std::to_string(hidden) +
         (hidden == 1 ? " more pinned pondle is hidden" : " more pinned pondles are hidden") + ". Your plan shows " +
         format::speakCount(maxPins, "pin") + ".";
}

FollowRequest followRequestFor(std::string const& currentStatus) {
  if (currentStatus == "none") return FollowRequest::follow;
  if (currentStatus == "pending") return FollowRequest::withdraw;
  return FollowRequest::unfollow;
}

// Only a follow reads the answered value: "pending" means the person must approve, and any other
// word is spoken and emitted as "following". Failures interrupt and emit nothing; unfollowing and
// withdrawing both emit "none" but are spoken differently.
Outcome followOutcome(FollowRequest request, Result<std::string> const& answered) {
  if (request == FollowRequest::follow) {
    if (!answered.ok()) return {"Couldn't follow: " + answered.error().message, true, std::nullopt};
    if (answered.value() == "pending") return {"Follow request sent", false, "pending"};
    return {"Following", false, "following"};
  }
  if (!answered.ok()) return {"Couldn't update: " + answered.error().message, true, std::nullopt};
  if (request == FollowRequest::withdraw) return {"Follow request cancelled", false, "none"};
  return {"Unfollowed", false, "none"};
}

Confirmation blockConfirmation(std::string const& name) {
  return {"Block " + name + "?", "They can't see your pondles or contact you, and follows between you are removed.",
          "Block", "Cancel", true};
}

Confirmation unblockConfirmation(std::string const& name) {
  return {"Unblock " + name + "?", "You can't block them again for 48 hours.", "Unblock", "Cancel", false};
}

std::string loadFailureText(std::string const& message) {
  return "Couldn't load: " + format::asSentence(message) + " Press Ctrl+R to try again.";
}

void applyFollowStatus(models::FollowListItem& item, std::string const& status) {
  item.is_following = status == "following";
  item.follow_status = status;
}

std::optional<std::string> followMenuLabel(models::FollowListItem const& item, bool signedIn,
                                           std::string const& selfId) {
  if (!signedIn || item.id == selfId) return std::nullopt;
  // The leading "&" makes the first letter of the label its menu mnemonic.
  std::string label = "&";
  label += format::followAction(format::followStatus(item), item.require_follow_approval.value_or(false));
  return label;
}

// Notifications of unclear content count as a reason to reload: data that is no object, or a
// `notification_type` that is missing or no string. Only a readable type other than
// "follow_request_received" is ignored.
bool reloadsFollowRequests(std::string const& type, nlohmann::json const& data) {
  if (type != realtime::events::notificationNew) return false;
  if (!data.is_object()) return true;
  auto const found = data.find("notification_type");
  // The type is checked before `get`, which would throw on a number or null.
  if (found == data.end() || !found->is_string()) return true;
  return found->get<std::string>() == "follow_request_received";
}

// The whole detail must equal a field key: "bio" is returned, "bio too long" is not. A result can
// therefore be used directly as a text box key in the editor.
std::optional<std::string> editorFocusTarget(std::string const& detail) {
  for (auto const& field : kEditorFields)
    if (detail == field.key) return detail;
  return std::nullopt;
}

// The editor uses this to finish without a request when nothing was changed. A new editable field
// must be added here too, or an edit to it alone would never be sent.
bool hasProfileChanges(models::UpdateProfileRequest const& changes) {
  return changes.username || changes.full_name || changes.pronouns || changes.bio || changes.website;
}

}  // namespace talvoro::ui
