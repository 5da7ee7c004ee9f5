#pragma once
// Follow buttons, follow lists and requests, profile summaries and the checks
// of the profile editor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/time.h"
#include "sdk/models/FollowListItem.h"
#include "sdk/models/FollowRequestListItem.h"
#include "sdk/models/ProfileDetail.h"
#include "sdk/models/RelationshipStatus.h"
#include "sdk/models/UpdateProfileRequest.h"

namespace talvoro::format {

enum class FollowListKind : std::int32_t { Followers = 0, Following = 1 };

struct FollowCounts {
  std::int64_t followers = 0;
  std::int64_t following = 0;
};

// What the caller adds to a profile summary.
struct ProfileSummaryOptions {
  bool self = false;                 // the signed-in user's own profile
  std::vector<std::string> notes;    // each spoken as its own line
  std::optional<FollowCounts> counts;
  std::optional<sdk::models::RelationshipStatus> relationship;
  bool followState = false;          // speak the user's own follow state
  TimePoint now{};
};

// The five editable texts of a profile; an absent value is empty.
struct ProfileFields {
  std::string username;
  std::string fullName;
  std::string pronouns;
  std::string bio;
  std::string website;

  bool operator==(const ProfileFields&) const = default;
};

// The first problem of an edited profile: the API key of the field and the sentence.
struct ProfileProblem {
  std::string field;
  std::string message;

  bool operator==(const ProfileProblem&) const = default;
};

// "none", "pending" or "following".
std::string followStatus(const std::optional<sdk::models::RelationshipStatus>& relationship);
std::string followStatus(const sdk::models::FollowListItem& item);

// "Follow", "Request to follow", "Cancel follow request" or "Unfollow".
std::string followAction(const std::string& status, bool needsApproval);

// The cleaned display name, or "@" and the handle.
std::string profileName(const std::optional<std::string>& name, const std::string& handle);

// "Sam Lee, @samlee", or "@samlee".
std::string nameAndHandle(const std::optional<std::string>& name, const std::string& handle);

// "Sam Lee, Following", "samlee, you".
std::string followRow(const sdk::models::FollowListItem& item, bool isUser);

std::string followersLabel(std::int64_t count);
std::string followingLabel(std::int64_t count);
std::string followListSummary(FollowListKind kind, std::int64_t count);
std::string morePeople(std::int64_t count);

// "Sam Lee, @samlee, asked 2 days ago".
std::string followRequestRow(const sdk::models::FollowRequestListItem& item, TimePoint now);
std::string followRequestsSummary(std::int64_t count);

// Several lines joined by newlines, the bio last after a blank line.
std::string profileSummary(const sdk::models::ProfileDetail& detail,
                           const ProfileSummaryOptions& options);

ProfileFields profileFields(const sdk::models::ProfileDetail& detail);

// The first problem of the edited fields against the saved ones, or none.
std::optional<ProfileProblem> profileProblem(const ProfileFields& saved, const ProfileFields& edited);

// The update request carrying the changed, non-empty fields.
sdk::models::UpdateProfileRequest profileChanges(const ProfileFields& saved,
                                                 const ProfileFields& edited);

}  // namespace talvoro::format
