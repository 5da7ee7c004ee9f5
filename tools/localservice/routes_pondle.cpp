/*
 * Answers requests about a single pondle: a user's comment-notification subscription to it, and
 * its transcript. addPondleRoutes() makes one shared PondleRoutes that the handlers keep alive. A
 * request looks the pondle up under World::mutex, lets that go, and only then takes the class's
 * own mutex for the two maps; the two are not held together here. A transcript is a queue that
 * moves one step per request, built from the demo id on the first request unless setTranscript()
 * filled it before. Roles are simply passed on to the bubble routes.
 */
#include "tools/localservice/routes_pondle.h"

#include "tools/localservice/answers.h"

#include <tuple>
#include <chrono>
#include <ctime>
#include <regex>
#include <sstream>

namespace talvoro::localservice {

using nlohmann::json;

namespace {


// Tests the shape, not the ranges: "2026-05-01T08:00:00.5+02:00" matches, the same time without a
// zone does not. The pattern is compiled once, on the first call.
bool isIsoTime(std::string const& text) {
  static std::regex const shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
  return std::regex_match(text, shape);
}

Reply pondleNotFound(std::string message) { return Reply::error(404, "NOT_FOUND", std::move(message)); }

json status(std::string value) { return {{"status", std::move(value)}}; }

json skipped(std::string reason) { return {{"status", "skipped"}, {"skip_reason", std::move(reason)}}; }

// A finished transcript whose words are spread evenly over the recording.
json done(std::string const& title, double seconds) {
  std::string const text =
      title + ". This is a short recording made for trying the program, with a few sentences so that the "
              "transcript has words to move through. Thanks for listening.";
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  // The fixed sentences keep the word list from being empty, so the divisor is at least 1. They
  // have 26 words: with a title of four words, 30 seconds give a step of 1.0 and the last word
  // starts at 29. A duration of 0 or less falls back to half a second per word.
  double const step = seconds > 0 ? seconds / static_cast<double>(words.size()) : 0.5;
  json items = json::array();
  for (std::size_t i = 0; i < words.size(); ++i) {
    items.push_back({{"start", static_cast<double>(i) * step}, {"w", words[i]}});
  }
  return {{"status", "done"}, {"language", "en"}, {"text", text}, {"text_display", text},
          {"words", std::move(items)}, {"duration_seconds", seconds}};
}

// The number at the end of a demo id ("p-demo-12"), or 0.
std::int64_t demoNumber(std::string const& publicId) {
  std::string const prefix = "p-demo-";
  if (publicId.rfind(prefix, 0) != 0) return 0;
  return wholeNumber(std::string_view(publicId).substr(prefix.size())).value_or(0);
}

}  // namespace

void PondleRoutes::setRole(std::string const& userId, std::string const& bubbleId, std::string const& role) {
  bubbles->setRole(userId, bubbleId, role);
}

std::string PondleRoutes::role(std::string const& userId, std::string const& bubbleId) {
  return bubbles->role(userId, bubbleId);
}

// Replaces whatever was still queued for the pondle. The list must hold at least one record,
// because transcript() reads its front without a check.
void PondleRoutes::setTranscript(std::string const& publicId, std::vector<json> answers) {
  std::lock_guard lock(mutex);
  transcripts[publicId] = std::move(answers);
}

Reply PondleRoutes::subscription(std::string const& caller, RecordedRequest const& request, std::string const& pondleId,
                                 std::string const& action) {
  {
    std::lock_guard records(world.mutex);
    if (world.pondle(pondleId) == nullptr) return pondleNotFound("This pondle isn't available");
  }
  std::optional<std::string> until;
  if (action == "mute" && !request.body.empty()) {
    // With exceptions turned off, text that can't be parsed gives a discarded value, which is not
    // an object and so ends in the same 400. A null "until" counts as none.
    json const body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply::error(400, "INVALID_BODY", "The body is not a JSON object");
    if (auto const field = body.find("until"); field != body.end() && !field->is_null()) {
      if (!field->is_string() || !isIsoTime(field->get<std::string>())) {
        return Reply::error(400, "INVALID_BODY", "until must be an ISO-8601 time");
      }
      until = field->get<std::string>();
    }
  }

  // Taken only after the body was checked, so a refused mute leaves no subscription behind.
  std::lock_guard lock(mutex);
  auto& mine = subscribed[caller];
  auto held = mine.find(pondleId);
  if (action.empty()) return okReply(held != mine.end() ? held->second : json(nullptr));
  // A POST with any action subscribes first when there is no record yet, so muting or even
  // unmuting an unfollowed pondle creates one. Subscribing again returns the record as it stands,
  // mute included.
  if (held == mine.end()) {
    held = mine.emplace(pondleId, json{{"pondle_public_id", pondleId},
                                       {"created_at", isoTime()},
                                       {"muted", false},
                                       {"muted_until", nullptr},
                                       {"reason", "manual"}})
               .first;
  }
  json& record = held->second;
  if (action == "mute") {
    // A snooze ends by itself; muting without an end holds until unmuted.
    record["muted"] = !until.has_value();
    // Muting until "2026-05-01T08:00:00Z" stores muted false with that time; muting without an end
    // stores muted true and null, which also clears an earlier snooze.
    record["muted_until"] = until ? json(*until) : json(nullptr);
  } else if (action == "unmute") {
    record["muted"] = false;
    record["muted_until"] = nullptr;
  }
  return okReply(record);
}

Reply PondleRoutes::transcript(std::string const& pondleId) {
  json pondle;
  {
    std::lock_guard records(world.mutex);
    json const* found = world.pondle(pondleId);
    if (found == nullptr) return pondleNotFound("This pondle isn't available");
    // Copied because the record is used after World::mutex is released.
    pondle = *found;
  }
  std::lock_guard lock(mutex);
  auto queued = transcripts.find(pondleId);
  if (queued == transcripts.end()) queued = transcripts.emplace(pondleId, demoTranscript(pondle)).first;
  auto& answers = queued->second;
  // Copied before the erase, which destroys the front element.
  json const data = answers.front();
  if (answers.size() > 1) answers.erase(answers.begin());
  return okReply(data);
}

std::vector<json> PondleRoutes::demoTranscript(json const& pondle) const {
  std::string const title = pondle.value("title", "");
  double const seconds = pondle.contains("duration_seconds") && pondle["duration_seconds"].is_number()
                             ? pondle["duration_seconds"].get<double>()
                             : 30.0;
  // The demo number picks the course: "p-demo-1" answers pending, pending, processing and then
  // done from the fourth request on, while "p-demo-2" has no case and is done at once.
  switch (demoNumber(pondle.value("public_id", ""))) {
    case 0:  // posted while the service runs: made after a poll
      return {status("pending"), done(title, seconds)};
    case 1:
      return {status("pending"), status("pending"), status("processing"), done(title, seconds)};
    case 3:
      return {status("processing"), status("failed")};
    case 4:
      return {skipped("low_speech")};
    case 6:
      return {skipped("music")};
    case 8:
      return {status("archived")};
    default:
      return {done(title, seconds)};
  }
}

std::shared_ptr<PondleRoutes> addPondleRoutes(ApiServer& api, World& world, std::shared_ptr<BubbleRoutes> bubbles) {
  auto state = std::make_shared<PondleRoutes>(world, std::move(bubbles));
  api.on("GET", "/pondles/{id}/transcript",
         [state](RecordedRequest const&, PathParams const& path) { return state->transcript(path["id"]); });
  for (auto const& [method, tail, action] : {std::tuple{"GET", "", ""}, std::tuple{"POST", "", "subscribe"},
                                             std::tuple{"POST", "/mute", "mute"}, std::tuple{"POST", "/unmute", "unmute"}}) {
    // The handler runs long after this loop, so it owns a copy of the action.
    api.on(method, std::string("/pondles/{id}/subscription") + tail,
           signedIn(world, [state, action = std::string(action)](std::string const& caller, RecordedRequest const& request,
                                                                  PathParams const& path) {
             return state->subscription(caller, request, path["id"], action);
           }));
  }
  return state;
}

}  // namespace talvoro::localservice
