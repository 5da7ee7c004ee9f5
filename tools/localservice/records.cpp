#include "tools/localservice/records.h"

#include <ctime>

namespace talvoro::localservice {

using nlohmann::json;

std::string isoTime(std::chrono::system_clock::time_point when) {
  std::time_t const t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string minutesAgo(int minutes) { return isoTime(std::chrono::system_clock::now() - std::chrono::minutes(minutes)); }

json personRecord(std::string id, std::string username, std::string fullName, std::optional<std::string> createdAt) {
  json person{{"id", std::move(id)}, {"username", std::move(username)}, {"full_name", std::move(fullName)}};
  if (createdAt) person["created_at"] = std::move(*createdAt);
  return person;
}

json pondleBasics(std::string publicId, json author, std::string title, int seconds, std::string createdAt) {
  return json{{"public_id", std::move(publicId)},
              {"author", std::move(author)},
              {"title", std::move(title)},
              {"duration_seconds", seconds},
              {"created_at", std::move(createdAt)},
              {"is_explicit", false},
              {"is_ai", false},
              {"comment_count", 0},
              {"reaction_counts", json::object()}};
}

json pondleRecord(std::string publicId, json author, std::string title, int seconds, std::string createdAt) {
  json record = pondleBasics(std::move(publicId), std::move(author), std::move(title), seconds, createdAt);
  record["updated_at"] = std::move(createdAt);
  record["status"] = "published";
  record["visibility"] = "public";
  record["comments_closed"] = false;
  return record;
}

json unmarked(json pondle) {
  for (char const* mark : {"is_bookmarked", "is_saved", "has_commented"}) pondle[mark] = false;
  return pondle;
}

std::string authorIdOf(json const& record) {
  auto const author = record.find("author");
  return author != record.end() && author->is_object() ? author->value("id", "") : "";
}

std::string bubbleIdOf(json const& pondle) {
  auto const bubble = pondle.find("bubble");
  return bubble != pondle.end() && bubble->is_object() ? bubble->value("public_id", bubble->value("id", "")) : "";
}

double reactionTotal(json const& pondle) {
  double total = 0;
  if (auto const counts = pondle.find("reaction_counts"); counts != pondle.end() && counts->is_object()) {
    for (auto const& [name, count] : counts->items())
      if (count.is_number()) total += count.get<double>();
  }
  return total;
}

}  // namespace talvoro::localservice
