#include "tools/localservice/records.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace talvoro::localservice {

using nlohmann::json;

namespace {

std::mutex clockLock;
WallClock& lentClock() {
  static WallClock clock;
  return clock;
}

}  // namespace

std::chrono::system_clock::time_point wallNow() {
  WallClock clock;
  {
    std::lock_guard lock(clockLock);
    clock = lentClock();
  }
  return clock ? clock() : std::chrono::system_clock::now();
}

WallClockLease::WallClockLease(WallClock clock) {
  std::lock_guard lock(clockLock);
  before = std::exchange(lentClock(), std::move(clock));
}

WallClockLease::~WallClockLease() {
  std::lock_guard lock(clockLock);
  lentClock() = std::move(before);
}

std::string isoTime(std::chrono::system_clock::time_point when) {
  std::time_t const t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string minutesAgo(int minutes) { return isoTime(wallNow() - std::chrono::minutes(minutes)); }

std::string demoDate(std::string_view written) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  std::string const text(written);
  // Only the service's own literals come here: a malformed one is a bug in it.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s) != 6) return text;
  auto const at = sys_days{year{y} / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d))} + hours(h) +
                  minutes(mi) + seconds(s);
  return isoTime(wallNow() - (kDemoWrittenAt - at));
}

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
