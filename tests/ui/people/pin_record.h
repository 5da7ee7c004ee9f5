// A pinned pondle as the service sends it in a profile's pins, with every key
// a reader needs, for the people rules and the profile page's tests.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace talvoro::ui::testing {

inline nlohmann::json pinRecord(std::string const& id, bool hidden, std::string const& authorId,
                                std::string const& username) {
  return {{"public_id", id},
          {"title", "Pin " + id},
          {"author", {{"id", authorId}, {"username", username}, {"created_at", "2026-01-01T00:00:00Z"}}},
          {"comments_closed", false},
          {"created_at", "2026-12-01T08:00:00Z"},
          {"updated_at", "2026-12-01T08:00:00Z"},
          {"has_commented", false},
          {"is_ai", false},
          {"is_bookmarked", false},
          {"is_explicit", false},
          {"is_saved", false},
          {"status", "published"},
          {"visibility", "public"},
          {"duration_seconds", 42},
          {"is_hidden", hidden}};
}

}  // namespace talvoro::ui::testing
