/*
 * Turns the events of one table update into sound names by searching JSON sound maps. soundFor
 * tries the event's token, then its type, then its cue, and choose reads each entry found on the
 * way. A name the bank lacks is replaced through the cue maps, the table's before the built-in
 * one. soundsFor gathers the results and shares out the places.
 */
#include "games/event_sounds.h"

namespace talvoro::games {

using nlohmann::json;

namespace {

// A missing section, or one that is no object, reads as an empty object, so callers search the
// result without checks. The result is a reference, which is why the empty object is static;
// otherwise it points into `sounds`.
json const& part(json const& sounds, char const* section) {
  static json const empty = json::object();
  if (!sounds.is_object()) return empty;
  auto const it = sounds.find(section);
  return it != sounds.end() && it->is_object() ? *it : empty;
}

// An empty key stands for an event without that token, type or cue, and matches nothing.
json const* entryOf(json const& section, std::string const& key) {
  if (key.empty()) return nullptr;
  auto const it = section.find(key);
  return it == section.end() ? nullptr : &*it;
}

json const& builtIn() {
  static json const map = defaultSounds();
  return map;
}

}  // namespace

json defaultSounds() {
  return {{"bank", 4},
          {"cues",
           {{"turn", "chime-turn"},
            {"play", "tap-soft"},
            {"draw", "swish-soft"},
            {"good", "chime-good"},
            {"bad", "tone-bad"},
            {"end", "chime-end"}}},
          {"events",
           {{"seat.joined", "chair-sit"},
            {"seat.bot_added", "chair-sit"},
            {"seat.left", "chair-leave"},
            {"seat.check", "chime-attention"},
            {"turn.timed_out", {{"bad", "clock-out"}, {"other", nullptr}}}}},
          {"tokens", {{"win", "fanfare-win"}}},
          {"local", {{"refused", "buzz-refused"}, {"countdown", "clock-tick"}}}};
}

// For {"bad": "clock-out", "other": null}, cue "bad" gives "clock-out" and cue "good" gives an
// empty name. An object with neither the cue nor "other" gives no value, which lets soundFor go on
// to its next map.
std::optional<std::string> choose(json const& entry, std::string const& cue) {
  if (entry.is_string()) return entry.get<std::string>();
  if (entry.is_null()) return std::string();
  if (!entry.is_object()) return std::nullopt;
  json const* taken = nullptr;
  if (!cue.empty()) {
    if (auto const it = entry.find(cue); it != entry.end()) taken = &*it;
  }
  if (!taken) {
    auto const other = entry.find("other");
    if (other == entry.end()) return std::nullopt;
    taken = &*other;
  }
  if (taken->is_string()) return taken->get<std::string>();
  if (taken->is_null()) return std::string();
  return std::nullopt;
}

std::optional<std::string> soundFor(Event const& event, json const& sounds, HasSound const& has) {
  // Without a text or a cue the event stays silent, even where its type has an entry.
  if (!event.text && event.cue.empty()) return std::nullopt;
  std::string choice;
  for (auto const* entry : {entryOf(part(sounds, "tokens"), event.token), entryOf(part(sounds, "events"), event.type),
                            entryOf(part(sounds, "cues"), event.cue)}) {
    if (!entry) continue;
    // The first entry that answers ends the search, silence included: a null under the token also
    // mutes the type and the cue.
    if (auto const chosen = choose(*entry, event.cue)) {
      choice = *chosen;
      break;
    }
  }
  if (choice.empty()) return std::nullopt;
  if (!has || has(choice)) return choice;
  if (event.cue.empty()) return std::nullopt;
  for (auto const* cues : {&part(sounds, "cues"), &part(builtIn(), "cues")}) {
    auto const* entry = entryOf(*cues, event.cue);
    if (!entry) continue;
    auto const c = choose(*entry, event.cue);
    if (!c) continue;
    // Silence in the table's cue map stops here, before the built-in map is asked.
    if (c->empty()) return std::nullopt;
    if (has(*c)) return c;
  }
  return std::nullopt;
}

std::vector<std::string> soundsFor(std::vector<Event> const& events, json const& sounds, HasSound const& has) {
  std::vector<std::string> main;
  std::vector<std::string> turn;
  for (auto const& event : events) {
    auto sound = soundFor(event, sounds, has);
    if (!sound) continue;
    (event.cue == "turn" ? turn : main).push_back(std::move(*sound));
  }
  // Turn sounds take their places first: two turn and four main sounds leave one main sound.
  // Cutting `turn` before the subtraction below keeps the unsigned result from wrapping.
  if (turn.size() > 3) turn.resize(3);
  if (main.size() > 3 - turn.size()) main.resize(3 - turn.size());
  main.insert(main.end(), turn.begin(), turn.end());
  return main;
}

// Only a string replaces the built-in name; a null here does not mean silence.
std::string refusedSound(json const& sounds) {
  auto const& local = part(sounds, "local");
  auto const it = local.find("refused");
  return it != local.end() && it->is_string() ? it->get<std::string>() : "buzz-refused";
}

}  // namespace talvoro::games
