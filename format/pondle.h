#pragma once
// The spoken rows of pondles and comments and the reaction words they share.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/time.h"
#include "sdk/models/Comment.h"
#include "sdk/models/Pondle.h"
#include "sdk/models/ReactionType.h"

namespace talvoro::format {

// The play state of a pondle as the playback controller reports it. Same
// values as the content player's state: 0 Idle, 1 Loading, 2 Playing,
// 3 Paused, 4 Finished, 5 Failed.
enum class PlayState : std::int32_t { Idle = 0, Loading, Playing, Paused, Finished, Failed };

// What a feed list knows about a pondle besides the record itself.
struct PondleLabelContext {
  TimePoint now{};
  // The reaction types the service offers, or none; borrowed for the call.
  const std::vector<sdk::models::ReactionType>* reactionTypes = nullptr;
  PlayState state = PlayState::Idle;
  bool pinned = false;
};

using ReactionCounts = std::map<std::string, double>;

// "owl42: Morning walk in Night Walks, 1:23, 3 hours ago, 2 comments, 5 reactions, ..."
std::string pondleLabel(const sdk::models::Pondle& pondle, const PondleLabelContext& context);

// "Reply to finch. owl42: Lovely sound, 5 minutes ago, 3 reactions, 2 like, 1 love"
std::string commentLabel(const sdk::models::Comment& comment, TimePoint now,
                         const std::vector<sdk::models::ReactionType>* reactionTypes);

// One reaction count as shown: rounded to a whole number, below 0 is 0,
// beyond the 64-bit range the largest count.
std::int64_t reactionCount(double count);

// Sum of the counts, each taken as reactionCount first; the sum saturates.
std::int64_t reactionTotal(const ReactionCounts& counts);

// "3 like, 1 love" in the order of the reaction types; empty when nothing to say.
std::string reactionBreakdown(const ReactionCounts& counts,
                              const std::vector<sdk::models::ReactionType>& types);

// The share address of a pondle: "https://" + host + "/r/" + its public id as
// stored; empty when the build has no share-link host.
std::string pondleLink(const std::string& publicId);

namespace detail {
std::string pondleLinkOn(std::string_view host, const std::string& publicId);
}  // namespace detail

}  // namespace talvoro::format
