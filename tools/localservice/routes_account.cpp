/*
 * Serves a user's settings, email change and account deletion, keeping its data in memory. The
 * constructor registers handlers that share one State; they find out who is asking, then call the
 * State method that checks the request, changes the maps under the mutex and builds the reply.
 * Deletion takes two requests in order: the first makes a PIN, the second must bring it back
 * before it expires. Nothing is mailed here: PINs and confirmation links are printed when the
 * options ask for it, and can be read through the accessors at the end.
 */
#include "tools/localservice/routes_account.h"

#include <sodium.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <variant>

#include "tools/localservice/answers.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;
// Measured on the steady clock, so a change of the system time neither lengthens nor shortens a
// PIN's life.
constexpr auto kPinLife = std::chrono::minutes(10);

// The settings the service defines, in its order: one of each kind the
// desktop shows, and those it must leave out (a newer client's, another
// platform's, an unknown type, a repeated key, a profile field's key, a
// choice without options).
json definitions() {
  // The labels of this setting run parallel to these options, so "followers", the third, is shown
  // as "Followers". A change to one list needs the same change in the other.
  json audiences = json::array({"public", "authenticated", "followers", "unlisted", "private"});
  return json::array({
      {{"key", "privacy.default_visibility"},
       {"label", "Who can see your new pondles"},
       {"description", "Applies to pondles you post from now on."},
       {"value_type", "enum"},
       {"enum_options", audiences},
       {"enum_labels", {"Everyone", "Signed-in people", "Followers", "Anyone with the link", "Only you"}},
       {"default_value", "followers"},
       {"min_settings_version", 1}},
      {{"key", "playback.autoplay"},
       {"label", "Play the next pondle on its own"},
       {"value_type", "bool"},
       {"default_value", true},
       {"min_settings_version", 1}},
      {{"key", "playback.skip_silence"},
       {"label", "Silence skipping strength"},
       {"description", "0 keeps every pause; 10 skips the most."},
       {"value_type", "int"},
       {"int_min", 0},
       {"int_max", 10},
       {"default_value", 0},
       {"min_settings_version", 2}},
      {{"key", "playback.speed"},
       {"label", "Default speed for new listeners"},
       {"value_type", "float"},
       {"float_min", 0.25},
       {"float_max", 3.0},
       {"default_value", 1.0},
       {"min_settings_version", 1}},
      {{"key", "feed.page_size"},
       {"label", "Pondles per page"},
       {"value_type", "int"},
       {"int_min", 10},
       {"default_value", 20},
       {"platforms", {"web", "desktop"}},
       {"min_settings_version", 1}},
      {{"key", "notifications.digest"},
       {"label", "Email digest"},
       {"description", "How often we email a summary of what you missed."},
       {"value_type", "enum"},
       {"enum_options", {"never", "daily", "weekly"}},
       {"default_value", "weekly"},
       {"min_settings_version", 1}},
      {{"key", "profile.status_line"},
       {"label", "Status line & mood"},
       {"value_type", "string"},
       {"default_value", ""},
       {"min_settings_version", 1}},
      {{"key", "labs.spatial_replies"},
       {"label", "Spatial replies"},
       {"value_type", "bool"},
       {"default_value", false},
       {"min_settings_version", 3}},
      {{"key", "mobile.haptics"},
       {"label", "Vibrate on new messages"},
       {"value_type", "bool"},
       {"default_value", true},
       {"platforms", {"ios", "android"}},
       {"min_settings_version", 1}},
      {{"key", "profile.accent"},
       {"label", "Profile colour"},
       {"value_type", "color"},
       {"default_value", "#3366ff"},
       {"min_settings_version", 1}},
      {{"key", "playback.autoplay"},
       {"label", "Autoplay (old)"},
       {"value_type", "bool"},
       {"default_value", false},
       {"min_settings_version", 1}},
      {{"key", "privacy.who_can_message"},
       {"label", "Who can message you (server)"},
       {"value_type", "enum"},
       {"enum_options", {"everyone", "no_one"}},
       {"default_value", "everyone"},
       {"min_settings_version", 1}},
      {{"key", "notifications.quiet_hours"},
       {"label", "Quiet hours"},
       {"value_type", "enum"},
       {"default_value", "off"},
       {"min_settings_version", 1}},
  });
}

// The first definition of a key.
json const* definitionOf(json const& all, std::string const& key) {
  // The result points into `all`, so it holds only while that array lives unchanged. For
  // "playback.autoplay", which is defined twice, it is the entry whose default is true.
  for (auto const& d : all)
    if (d.value("key", "") == key) return &d;
  return nullptr;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// The value to store, or the refusal's message.
std::variant<json, std::string> checked(json const& d, json const& value) {
  // A definition without a type or label yields an empty string here instead of throwing; an empty
  // type matches no branch and ends at the last refusal, as "color" does.
  std::string const type = d.value("value_type", "");
  std::string const label = d.value("label", "");
  if (type == "bool") {
    if (!value.is_boolean()) return label + " must be true or false.";
    return value;
  }
  if (type == "string") {
    if (!value.is_string()) return label + " must be text.";
    if (value.get<std::string>().size() > 120) return label + " can be at most 120 characters.";
    return value;
  }
  if (type == "enum") {
    if (!value.is_string()) return label + " must be one of its choices.";
    // A choice without options, such as "notifications.quiet_hours", runs through an empty array,
    // so every value is refused, its own default included.
    for (auto const& option : d.value("enum_options", json::array()))
      if (option == value) return value;
    return label + " must be one of its choices.";
  }
  if (type == "int" || type == "float") {
    if (!value.is_number()) return label + " must be a number.";
    double const v = value.get<double>();
    // The test is on the value, not on how it was written: 4.0 passes for an int and is stored as
    // 4, while 4.5 is refused.
    if (type == "int" && (!std::isfinite(v) || std::floor(v) != v)) return label + " must be a whole number.";
    std::string const prefix = type == "int" ? "int_" : "float_";
    bool const low = d.contains(prefix + "min") && v < d[prefix + "min"].get<double>();
    bool const high = d.contains(prefix + "max") && v > d[prefix + "max"].get<double>();
    if (low || high) {
      // With both bounds the message names the range whichever was crossed: 5 for "playback.speed"
      // gives "must be between 0.25 and 3." With one bound only that one is named: 5 for
      // "feed.page_size" gives "must be at least 10."
      if (d.contains(prefix + "min") && d.contains(prefix + "max"))
        return label + " must be between " + number(d[prefix + "min"].get<double>()) + " and " +
               number(d[prefix + "max"].get<double>()) + ".";
      if (low) return label + " must be at least " + number(d[prefix + "min"].get<double>()) + ".";
      return label + " must be at most " + number(d[prefix + "max"].get<double>()) + ".";
    }
    if (type == "int") return json(static_cast<std::int64_t>(v));
    // Keeps two decimals, so 1.256 is stored as 1.26. The bounds were checked before rounding:
    // 0.249 is refused for "playback.speed" although it would round to 0.25.
    return json(std::round(v * 100.0) / 100.0);
  }
  // The explicit std::string selects the refusal. A bare literal converts to json just as well,
  // and the variant could not choose between them.
  return std::string("This setting can't be changed here.");
}

// A user's setting as GET /settings and PUT answer it.
json userSetting(json const& d, json const* stored) {
  // Every definition must have a key, a label and a type, because operator[] on a const json must
  // not be asked for a missing key. `is_default` tells whether something is stored, not whether it
  // differs: storing 1.0 for "playback.speed" makes it false.
  json out{{"key", d["key"]},
           {"label", d["label"]},
           {"value_type", d["value_type"]},
           {"is_default", stored == nullptr},
           {"value", stored != nullptr ? *stored : d.value("default_value", json())}};
  // Copies the optional fields only where the definition has them. The labels of the choices and
  // the lowest settings version are left out, so a client takes those from the definitions.
  for (char const* key : {"description", "enum_options", "int_min", "int_max", "float_min", "float_max", "platforms"})
    if (d.contains(key)) out[key] = d[key];
  return out;
}

// Gives 32 hex digits for 16 random bytes; the padding in "%02x" keeps a byte like 0x0a at two
// digits. Needs libsodium started, which the constructor sees to before it registers a route.
std::string randomToken() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof(bytes));
  std::string out;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof(hex), "%02x", b);
    out += hex;
  }
  return out;
}

}  // namespace

// What the handlers share. They hold it by shared_ptr, so it lives as long as the last of them,
// but World and AuthServer are plain references and must outlive every handler.
struct AccountRoutes::State {
  World& world;
  AuthServer& auth;
  Options options;
  std::string apiUrl;
  // Read without the mutex, and pointed into by definitionOf's results, so it must not change once
  // the routes are registered.
  json all = definitions();

  std::mutex mutex;  // guards what follows; taken after World::mutex when both are held
  std::map<std::string, std::map<std::string, json>> values;  // user, key, stored value
  struct Pin {
    std::string digits;
    Clock::time_point sent;
  };
  // By user id, one PIN each.
  std::map<std::string, Pin> pins;
  // A single slot for all users: the next change, whoever asks for it, replaces it.
  std::optional<EmailChange> lastChange;

  State(World& world, AuthServer& auth, Options options) : world(world), auth(auth), options(options) {}

  void print(std::string const& line) const {
    if (!options.people) return;
    std::printf("localservice: %s\n", line.c_str());
    // Flushed at once so that a reader behind a pipe sees the PIN or link while it still matters,
    // not when the buffer fills.
    std::fflush(stdout);
  }

  Reply list(std::string const& me) {
    std::lock_guard lock(mutex);
    // Makes an empty entry for a user who has none, who then sees every default.
    auto const& mine = values[me];
    json out = json::array();
    for (auto const& d : all) {
      std::string const key = d.value("key", "");
      // Compares addresses, not contents: a repeated key finds the earlier definition, so the
      // later one is skipped and each key is listed once.
      if (definitionOf(all, key) != &d) continue;
      auto const found = mine.find(key);
      out.push_back(userSetting(d, found == mine.end() ? nullptr : &found->second));
    }
    return okReply(out);
  }

  Reply put(std::string const& me, std::string const& key, RecordedRequest const& request) {
    // The key is looked up before the body is read, so an unknown setting answers 404 whatever was
    // sent.
    json const* d = definitionOf(all, key);
    if (d == nullptr) return Reply::error(404, "NOT_FOUND", "Setting not found");
    auto const body = jsonBody(request);
    if (!body || !body->contains("value")) return invalid("A value is needed.");
    auto result = checked(*d, (*body)["value"]);
    if (auto const* refusal = std::get_if<std::string>(&result)) return invalid(*refusal);
    std::lock_guard lock(mutex);
    // Creates the user's entry and the key's when absent. The reference is used for the reply too,
    // so the lock must last until the reply is built. That reply carries the value as stored: 1.26
    // for a sent 1.256.
    json& stored = values[me][key];
    stored = std::get<json>(result);
    return okReply(userSetting(*d, &stored));
  }

  Reply changeEmail(Identity const& me, RecordedRequest const& request) {
    auto const body = jsonBody(request);
    auto const email = body ? textField(*body, "email") : std::nullopt;
    if (!email || email->find('@') == std::string::npos || email->find('@') == 0)
      return invalid("Enter a valid email address.");
    // Comes before the question to the AuthServer so that the user's own address gets its own
    // message, not the one about an address in use.
    if (*email == me.email) return invalid("That's already your email address.");
    if (auth.knows(*email)) return invalid("That email address is already in use.");
    // Each address gets a link with its own token, so the two can be told apart.
    EmailChange change{me.id, me.email, *email, apiUrl + "/account/email/confirm?token=" + randomToken(),
                       apiUrl + "/account/email/confirm?token=" + randomToken()};
    {
      // Holds the mutex for the assignment alone; printing then works from the local copy and
      // keeps no other request waiting.
      std::lock_guard lock(mutex);
      lastChange = change;
    }
    print("email change for " + me.email + " to " + *email + "; confirmation links: " + change.currentLink +
          " (to " + me.email + ") and " + change.newLink + " (to " + *email + ")");
    return okReply(json{{"message", "Confirmation links sent."}});
  }

  Reply requestDeletion(Identity const& me) {
    char digits[7];
    // The draw is from 0 to 999999 and padded to six digits, so 42 becomes "000042", which fills
    // the array with its terminator. The PIN stays text because the leading zeros count when it is
    // compared.
    std::snprintf(digits, sizeof(digits), "%06u", randombytes_uniform(1000000));
    {
      std::lock_guard lock(mutex);
      // Asking again replaces the earlier PIN and starts its ten minutes anew.
      pins[me.id] = Pin{digits, Clock::now()};
    }
    print("account deletion PIN for " + me.email + ": " + digits);
    return okReply(json{{"message", "A PIN has been sent to your email."}});
  }

  Reply deleteAccount(Identity const& me, RecordedRequest const& request) {
    auto const body = jsonBody(request);
    auto const pin = body ? textField(*body, "pin") : std::nullopt;
    {
      std::lock_guard lock(mutex);
      auto const found = pins.find(me.id);
      if (found == pins.end()) return invalid("Ask for a PIN first.");
      // Expiry is tested before the digits, so a late PIN is reported as expired even when it is
      // right. It is removed too, and the next attempt is told to ask for one first.
      if (Clock::now() - found->second.sent > kPinLife) {
        pins.erase(found);
        return invalid("That PIN has expired. Ask for a new one.");
      }
      if (!pin || *pin != found->second.digits) return invalid("That PIN isn't right.");
      // A PIN works once. It goes together with the stored settings under one lock, so no other
      // request sees one without the other.
      pins.erase(found);
      values.erase(me.id);
    }
    // Called after the mutex is released. World::mutex has to be taken before this one, so calling
    // into World from inside the block could lock the two in reverse order.
    world.forget(me.id);
    auth.endAccount(me.email);
    print("account of " + me.email + " deleted");
    return okReply(json{{"message", "Your account has been deleted."}});
  }
};

AccountRoutes::AccountRoutes(ApiServer& api, World& world, AuthServer& auth, Options options)
    : state(std::make_shared<State>(world, auth, options)) {
  // Must precede the routes, whose handlers draw random numbers. A negative result is the only
  // failure; a library already started returns 1.
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  // Set before any route is registered, because the confirmation links are built from it.
  state->apiUrl = api.url();
  auto s = state;
  // Every new user holds a value of each kind, one of them no longer among its choices.
  world.onNewUser([s](std::string const& userId) {
    std::lock_guard lock(s->mutex);
    // Replaces whatever the user had and bypasses the checks of PUT, which would refuse "monthly".
    // Settings not named here stay at their defaults.
    s->values[userId] = {{"playback.autoplay", false},
                         {"playback.skip_silence", 4},
                         {"playback.speed", 1.25},
                         {"feed.page_size", 30},
                         {"notifications.digest", "monthly"},
                         {"profile.status_line", "Listening & learning"}};
  });
  // Answers without a sign-in and sends the list as it is, both entries for "playback.autoplay"
  // included, where GET /settings shows only the first.
  api.on("GET", "/settings/definitions",
         [s](RecordedRequest const&, PathParams const&) -> std::optional<Reply> { return okReply(s->all); });
  api.on("GET", "/settings", signedIn(world, [s](std::string const& me, RecordedRequest const&, PathParams const&) {
           return s->list(me);
         }));
  api.on("PUT", "/settings/{key}",
         signedIn(world, [s](std::string const& me, RecordedRequest const& request, PathParams const& path) {
           // The name must match the one in the pattern, since PathParams throws for any other.
           return s->put(me, path["key"], request);
         }));
  using IdentityHandler = std::function<Reply(Identity const&, RecordedRequest const&)>;
  // Wraps handlers that need the whole identity, as the account routes use the email address
  // besides the id. A request without one is refused before the handler runs.
  auto identified = [s](IdentityHandler handler) {
    return [s, handler](RecordedRequest const& request, PathParams const&) -> std::optional<Reply> {
      auto const me = s->world.identity(request);
      if (!me) return signInFirst("Sign in to do that.");
      return handler(*me, request);
    };
  };
  api.on("PATCH", "/account/email",
         identified([s](Identity const& me, RecordedRequest const& request) { return s->changeEmail(me, request); }));
  api.on("POST", "/account/delete-request",
         identified([s](Identity const& me, RecordedRequest const&) { return s->requestDeletion(me); }));
  api.on("DELETE", "/account",
         identified([s](Identity const& me, RecordedRequest const& request) { return s->deleteAccount(me, request); }));
  api.on("GET", "/account/email/confirm", [](RecordedRequest const& request, PathParams const&) -> std::optional<Reply> {
    if (!request.param("token")) return invalid("The link is missing its token.");
    return okReply(json{{"message", "Thanks, this address is confirmed."}});
  });
}

AccountRoutes::~AccountRoutes() = default;

// Doesn't look at the age: an expired PIN is still returned until a deletion attempt removes it or
// a new one replaces it. None once it has been used.
std::optional<std::string> AccountRoutes::pinFor(std::string const& userId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->pins.find(userId);
  if (found == state->pins.end()) return std::nullopt;
  return found->second.digits;
}

std::optional<AccountRoutes::EmailChange> AccountRoutes::lastEmailChange() const {
  std::lock_guard lock(state->mutex);
  return state->lastChange;
}

// Gives the stored value only, never the default: null for an unknown user, for a setting never
// stored and after the account is deleted.
nlohmann::json AccountRoutes::value(std::string const& userId, std::string const& key) const {
  std::lock_guard lock(state->mutex);
  auto const user = state->values.find(userId);
  if (user == state->values.end()) return nullptr;
  auto const found = user->second.find(key);
  return found == user->second.end() ? json() : found->second;
}

}  // namespace talvoro::localservice
