// What an avatar shows: a person's or a group's id, name, handle and photo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/models/ConversationListPerson.h"
#include "sdk/models/ConversationParticipant.h"
#include "sdk/models/FollowListItem.h"
#include "sdk/models/FollowRequestListItem.h"
#include "sdk/models/Profile.h"

namespace talvoro::ui {

struct Face {
  std::string id;  // person's id, or a group's conversation id in hexadecimal; empty: nobody
  std::optional<std::string> name;
  std::string handle;  // empty for groups
  std::string photo;   // the photo's address; empty when there is none

  friend bool operator==(Face const&, Face const&) = default;
};

Face faceOf(sdk::models::Profile const& person);
Face faceOf(sdk::models::ConversationListPerson const& person);
Face faceOf(sdk::models::ConversationParticipant const& person);
Face faceOf(sdk::models::FollowListItem const& person);
Face faceOf(sdk::models::FollowRequestListItem const& person);

// A group conversation's face: its id printed as "%llx" (two's complement
// for negative ids).
Face groupFace(std::int64_t conversationId, std::string name, std::optional<std::string> photo);

// The same face without its photo.
Face letterOnly(Face face);

}  // namespace talvoro::ui
