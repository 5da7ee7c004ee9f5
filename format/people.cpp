/*
 * Builds the texts for following and profiles, and checks and packs the edits of a profile. Follow
 * state is first reduced to one of three words, which the button, row and summary texts then build
 * on. For editing, profileFields flattens the stored profile into plain strings, profileProblem
 * compares an edited copy with it, and profileChanges turns the differences into a request.
 * profileChanges does no checking of its own, so profileProblem has to be asked first.
 */
#include "format/people.h"

#include "format/text.h"

namespace talvoro::format {

namespace {

// Length in UTF-16 code units of UTF-8 text.
std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Continuation bytes add nothing, so each character is counted once, at its lead byte. A lead
    // byte from 0xF0 starts a four-byte character, which takes two UTF-16 units: "é" counts 1, an
    // emoji such as 👍 counts 2.
    if (byte >= 0x80 && byte <= 0xBF) continue;
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Exactly the ASCII letters, digits and "_": asking the C library about a
// byte above 0x7F depends on the locale, and under a single-byte one the
// pieces of a UTF-8 letter would pass one by one.
bool usernameByteAllowed(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '_';
}

bool hasScheme(const std::string& text) {
  if (text.size() < 3) return false;
  const std::size_t at = text.find("://");
  if (at == std::string::npos || at < 1) return false;
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(text[0])) return false;
  for (std::size_t i = 1; i < at; ++i) {
    const char c = text[i];
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string followStatus(const std::optional<sdk::models::RelationshipStatus>& relationship) {
  if (!relationship) return "none";
  // is_following outranks follow_status, so a leftover "pending" on someone already followed is
  // ignored. The overload for list items keeps the same order.
  if (relationship->is_following) return "following";
  if (relationship->follow_status && *relationship->follow_status == "pending") return "pending";
  return "none";
}

std::string followStatus(const sdk::models::FollowListItem& item) {
  if (item.is_following.value_or(false)) return "following";
  if (item.follow_status && *item.follow_status == "pending") return "pending";
  return "none";
}

std::string followAction(const std::string& status, bool needsApproval) {
  if (status == "following") return "Unfollow";
  if (status == "pending") return "Cancel follow request";
  // Approval matters only when there is no follow and no open request; any status other than the
  // two above ends up here.
  return needsApproval ? "Request to follow" : "Follow";
}

// A name that is empty after cleaning counts as absent. The handle is used as it is stored,
// without cleaning.
std::string profileName(const std::optional<std::string>& name, const std::string& handle) {
  if (name) {
    std::string cleaned = cleanDisplayText(*name);
    if (!cleaned.empty()) return cleaned;
  }
  return "@" + handle;
}

std::string nameAndHandle(const std::optional<std::string>& name, const std::string& handle) {
  const std::string cleaned = name ? cleanDisplayText(*name) : std::string{};
  if (cleaned.empty()) return "@" + handle;
  return cleaned + ", @" + handle;
}

std::string followRow(const sdk::models::FollowListItem& item, bool isUser) {
  std::string label = item.full_name ? cleanDisplayText(*item.full_name) : std::string{};
  // The fallback is the bare username, without the "@" that nameAndHandle puts before it.
  if (label.empty()) label = item.username;
  if (isUser) return label + ", you";
  // An absent is_following means the list doesn't tell the state, so the name stands alone. This
  // has to come before followStatus, which reads an absent value as false and would lead to "Not
  // following".
  if (!item.is_following) return label;
  const std::string status = followStatus(item);
  if (status == "following") return label + ", Following";
  if (status == "pending") return label + ", Requested";
  return label + ", Not following";
}

std::string followersLabel(std::int64_t count) { return speakCount(count, "follower"); }

std::string followingLabel(std::int64_t count) { return countDigits(count) + " following"; }

std::string followListSummary(FollowListKind kind, std::int64_t count) {
  if (kind == FollowListKind::Followers) {
    return count <= 0 ? "No followers yet" : speakCount(count, "follower");
  }
  return count <= 0 ? "Not following anyone" : "Following " + peopleCount(count);
}

std::string morePeople(std::int64_t count) {
  if (count <= 0) return "No more people";
  if (count == 1) return "1 more person";
  return std::to_string(count) + " more people";
}

std::string followRequestRow(const sdk::models::FollowRequestListItem& item, TimePoint now) {
  std::string row = nameAndHandle(item.full_name, item.username);
  // An unreadable request time drops only the "asked" part; the person is still named.
  if (const auto asked = parseTimestamp(item.requested_at)) {
    row += ", asked " + relativeTime(*asked, now);
  }
  return row;
}

std::string followRequestsSummary(std::int64_t count) {
  if (count <= 0) return "No follow requests. People who ask to follow you appear here.";
  return speakCount(count, "follow request");
}

std::string profileSummary(const sdk::models::ProfileDetail& detail,
                           const ProfileSummaryOptions& options) {
  std::string text;
  // Appends one line and puts the newline before it, so the text never starts or ends with one.
  // Empty parts are skipped and leave no blank line.
  auto line = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "\n";
    text += part;
  };
  line(nameAndHandle(detail.full_name, detail.username) + (options.self ? " (you)" : ""));
  for (const auto& note : options.notes) line(note);
  if (detail.pronouns && !detail.pronouns->empty()) line("Pronouns: " + *detail.pronouns);
  if (options.counts) {
    line(followersLabel(options.counts->followers) + ", " + followingLabel(options.counts->following));
  }
  if (options.relationship) {
    const auto& relation = *options.relationship;
    if (relation.is_blocked) line("You've blocked this person");
    // followState covers only the user's own side of the relationship. Being blocked and "Follows
    // you" are spoken whenever a relationship is given.
    if (options.followState) {
      const std::string status = followStatus(options.relationship);
      if (status == "following") line("You follow them");
      if (status == "pending") line("You've asked to follow them");
    }
    if (relation.is_followed_by) line("Follows you");
  }
  if (const auto joined = parseTimestamp(detail.created_at)) {
    line("Joined " + relativeTime(*joined, options.now));
  }
  if (detail.website && !detail.website->empty()) line("Website: " + *detail.website);
  const std::string bio = detail.bio ? cleanDisplayText(*detail.bio) : std::string{};
  // Added directly because the line helper would put in a single newline, and the bio is set off
  // by a blank line.
  if (!bio.empty()) text += "\n\n" + bio;
  return text;
}

// Absent and empty values both become "", so the editor's comparisons can't tell them apart and
// don't see a change between them.
ProfileFields profileFields(const sdk::models::ProfileDetail& detail) {
  return ProfileFields{detail.username, detail.full_name.value_or(""), detail.pronouns.value_or(""),
                       detail.bio.value_or(""), detail.website.value_or("")};
}

// Fields are checked in a fixed order and the first problem ends the check. Length and format
// rules apply only to values that differ from the saved ones, so a stored value that breaks a rule
// doesn't block editing another field.
std::optional<ProfileProblem> profileProblem(const ProfileFields& saved, const ProfileFields& edited) {
  if (edited.username != saved.username) {
    const std::size_t length = utf16Length(edited.username);
    // An emptied username has length 0 and fails here, so it needs no separate rule like the ones
    // for the other fields.
    bool allowed = length >= 3 && length <= 20;
    for (const char ch : edited.username) {
      if (!usernameByteAllowed(static_cast<unsigned char>(ch))) allowed = false;
    }
    if (!allowed) {
      return ProfileProblem{"username", "A username needs 3 to 20 letters, numbers or underscores."};
    }
  }

  // Emptying a saved field is refused because profileChanges leaves out empty values: the removal
  // would otherwise be dropped without a word. Pronouns, bio and website follow the same rule.
  if (!saved.fullName.empty() && edited.fullName.empty()) {
    return ProfileProblem{"full_name", "Your display name can't be removed yet, only changed."};
  }
  if (edited.fullName != saved.fullName && !edited.fullName.empty()) {
    const std::size_t length = utf16Length(edited.fullName);
    if (length < 2 || length > 50) {
      return ProfileProblem{"full_name", "A display name needs 2 to 50 characters."};
    }
  }

  if (!saved.pronouns.empty() && edited.pronouns.empty()) {
    return ProfileProblem{"pronouns", "Your pronouns can't be removed yet, only changed."};
  }
  // Limits count UTF-16 units, not visible characters: 16 emoji of two units each already fill the
  // 32.
  if (edited.pronouns != saved.pronouns && utf16Length(edited.pronouns) > 32) {
    return ProfileProblem{"pronouns", "Pronouns can be up to 32 characters."};
  }

  if (!saved.bio.empty() && edited.bio.empty()) {
    return ProfileProblem{"bio", "Your bio can't be removed yet, only changed."};
  }
  if (edited.bio != saved.bio && utf16Length(edited.bio) > 240) {
    return ProfileProblem{"bio", "A bio can be up to 240 characters."};
  }

  if (!saved.website.empty() && edited.website.empty()) {
    return ProfileProblem{"website", "Your website can't be removed yet, only changed."};
  }
  if (edited.website != saved.website && hasScheme(edited.website) &&
      edited.website.rfind("https://", 0) != 0) {
    return ProfileProblem{"website", "A website needs to start with https://."};
  }
  return std::nullopt;
}

sdk::models::UpdateProfileRequest profileChanges(const ProfileFields& saved,
                                                 const ProfileFields& edited) {
  sdk::models::UpdateProfileRequest request;
  auto change = [](std::optional<std::string>& field, const std::string& before,
                   const std::string& after) {
    // A field that is unchanged or empty stays unset in the request. Changing only the bio gives a
    // request with bio alone.
    if (!after.empty() && after != before) field = after;
  };
  change(request.username, saved.username, edited.username);
  change(request.full_name, saved.fullName, edited.fullName);
  change(request.pronouns, saved.pronouns, edited.pronouns);
  change(request.bio, saved.bio, edited.bio);
  change(request.website, saved.website, edited.website);
  return request;
}

}  // namespace talvoro::format
