/*
 * Reduces person records and group conversations to one Face value, so that drawing code needs to
 * know just that type.
 */
#include "ui/pictures/face.h"

#include <cstdio>

namespace talvoro::ui {
namespace {

template <typename Person>
Face personFace(std::string const& id, Person const& person) {
  return Face{id, person.full_name, person.username, person.avatar_url.value_or("")};
}

}  // namespace

Face faceOf(sdk::models::Profile const& p) { return personFace(p.id, p); }
Face faceOf(sdk::models::ConversationListPerson const& p) { return personFace(p.user_id, p); }
Face faceOf(sdk::models::ConversationParticipant const& p) { return personFace(p.user_id, p); }
Face faceOf(sdk::models::FollowListItem const& p) { return personFace(p.id, p); }
Face faceOf(sdk::models::FollowRequestListItem const& p) { return personFace(p.id, p); }

Face groupFace(std::int64_t conversationId, std::string name, std::optional<std::string> photo) {
  // Sixteen hexadecimal digits and the terminator fit in 24 bytes. The cast makes a negative id
  // print as its bit pattern: -1 gives sixteen f digits.
  char id[24];
  std::snprintf(id, sizeof id, "%llx", static_cast<unsigned long long>(conversationId));
  return Face{id, std::move(name), {}, photo.value_or("")};
}

Face letterOnly(Face face) {
  face.photo.clear();
  return face;
}

}  // namespace talvoro::ui
