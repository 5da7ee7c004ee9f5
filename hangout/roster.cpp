/*
 * Keeps one Person per identity and answers questions of rank, permission and order from those
 * entries. entry makes a person on first mention, and state and membership rows then fill them in,
 * in either order; `named` remembers whose name came from a profile, so that a membership doesn't
 * replace it. Volumes and centring live in containers of their own, apart from the entries, and
 * are joined to them only in the copies present hands out.
 */
#include "hangout/roster.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "format/hangout.h"
#include "format/text.h"
#include "sdk/models/HangoutParticipant.h"

namespace talvoro::hangout {
namespace {

// Roster groups: the owner, the stage, raised hands, the rest.
int groupOf(Person const& p) {
  // The first match wins, so a speaker on the stage with a raised hand sorts with the stage. Only
  // the flags count here, not the role.
  if (p.owner) return 0;
  if (p.onStage) return 1;
  if (p.handRaised) return 2;
  return 3;
}

}  // namespace

// Either the owner flag or the role word makes an owner. An empty or unknown role ranks 0.
int rankOf(Person const& p) {
  if (p.owner || p.role == "owner") return 3;
  if (p.role == "admin") return 2;
  if (p.role == "mod") return 1;
  return 0;
}

// A "mod" is not on the stage by rank and needs the flag.
bool stageByRank(Person const& p) { return p.onStage || p.owner || p.role == "owner" || p.role == "admin"; }

// The rank must be strictly higher: an admin (2) may moderate a mod (1), but two mods may not
// moderate each other.
bool mayModerate(Person const* self, Person const& target) {
  if (self == nullptr || target.you) return false;
  int const mine = rankOf(*self);
  return mine != 0 && mine > rankOf(target);
}

// Needs at least an admin: a mod (1) may moderate someone of rank 0 but not change their role.
bool mayChangeRoles(Person const* self, Person const& target) {
  if (self == nullptr || target.you || target.owner) return false;
  int const mine = rankOf(*self);
  return mine >= 2 && mine > rankOf(target);
}

bool mayEnd(Person const* self) { return self != nullptr && rankOf(*self) >= 2; }

void sortRoster(std::vector<Person>& list) {
  // Being stable, the sort leaves people of the same group and name in the order they came, which
  // for a list from present is identity order.
  std::stable_sort(list.begin(), list.end(), [](Person const& a, Person const& b) {
    int const ga = groupOf(a);
    int const gb = groupOf(b);
    if (ga != gb) return ga < gb;
    return a.name < b.name;  // byte order: upper case before lower case
  });
}

std::string joinNames(std::vector<std::string> const& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, the second is preceded by ", " and the third, where i + 1 is 3, by " and
    // ".
    if (i > 0) text += (i + 1 == names.size()) ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string speakingText(std::vector<std::string> const& names) {
  if (names.empty()) return "Nobody is speaking";
  // A lone "You" takes the plural verb, "You are speaking". The return above ensures that front()
  // exists.
  bool const plural = names.size() > 1 || names.front() == "You";
  return joinNames(names) + (plural ? " are speaking" : " is speaking");
}

bool handFromMetadata(std::string const& metadata) {
  if (metadata.empty()) return false;
  // The last argument turns exceptions off: broken JSON gives a discarded value, which fails the
  // object check below.
  auto const parsed = nlohmann::json::parse(metadata, nullptr, false);
  if (!parsed.is_object()) return false;
  auto const found = parsed.find("handRaised");
  // Only a true boolean raises the hand; a number or text in its place is
  // taken as lowered rather than converted.
  return found != parsed.end() && found->is_boolean() && found->get<bool>();
}

std::string profileName(sdk::models::Profile const& profile) {
  std::string name = format::authorName(profile);
  return name.empty() ? "Someone" : name;
}

std::string rosterFacts(std::vector<Person> const& people) {
  std::string lines;
  for (Person const& p : people) {
    // Long identities are cut to 12 characters; shorter ones appear whole.
    lines += p.identity.substr(0, 12) + " " + p.name + (p.you ? " (you)" : "") + ": ";
    lines += (p.onStage || p.owner) ? "stage" : p.handRaised ? "hand raised" : "audience";
    lines += p.muted ? ", muted" : ", unmuted";
    if (p.speaking) lines += ", speaking";
    // The exact comparison works because volume returns exactly 1 for a person without an entry,
    // and values within 0.001 of 1 are never stored.
    if (p.volume != 1.0f) lines += ", volume " + format::percentText(p.volume);
    if (p.centred) lines += ", centred";
    lines += "\n";
  }
  return lines;
}

Roster::Roster(std::function<std::string()> selfId) : selfId(std::move(selfId)) {}

void Roster::clear() {
  ownerId.clear();
  byId.clear();
  named.clear();
}

// Role, stage and hand flags stay as they were; only what depends on being in the room is reset.
void Roster::allLeft() {
  for (auto& [identity, entry] : byId) {
    entry.present = false;
    entry.speaking = false;
  }
}

Person const* Roster::find(std::string const& identity) const {
  auto const found = byId.find(identity);
  // The pointer leads into the map itself. Adding other people leaves it valid; clear does not.
  return found == byId.end() ? nullptr : &found->second;
}

Person& Roster::entry(std::string const& identity) {
  Person& made = byId[identity];
  // An empty identity marks an entry that operator[] has just made. `you` is settled here once,
  // while setOwner recomputes `owner` later.
  if (made.identity.empty()) {
    made.identity = identity;
    made.you = identity == selfId();
    // While no owner is known, nobody is marked as one.
    made.owner = !ownerId.empty() && ownerId == identity;
  }
  return made;
}

// Updates the people already listed; those added later get the flag in entry, so the owner may
// become known before or after them.
void Roster::setOwner(std::string id) {
  ownerId = std::move(id);
  for (auto& [identity, entry] : byId) entry.owner = identity == ownerId;
}

bool Roster::onStage() const {
  Person const* me = self();
  return me != nullptr && stageByRank(*me);
}

bool Roster::handRaised() const {
  Person const* me = self();
  return me != nullptr && me->handRaised;
}

bool Roster::isOwner() const {
  Person const* me = self();
  return me != nullptr && rankOf(*me) == 3;
}

bool Roster::isModerator() const {
  Person const* me = self();
  return me != nullptr && rankOf(*me) != 0;
}

std::vector<Person> Roster::present() const {
  std::vector<Person> list;
  for (auto const& [identity, entry] : byId) {
    if (!entry.present) continue;
    // Volume and centring are filled in on the copy, so the stored entry keeps its defaults.
    Person copy = entry;
    copy.volume = volume(identity);
    copy.centred = isCentred(identity);
    list.push_back(std::move(copy));
  }
  return list;
}

void Roster::applyStateRow(sdk::models::HangoutParticipant const& row) {
  Person& person = entry(row.profile.id);
  // Overwrites any earlier name, even one from a profile, and counts as profile-given even when it
  // falls back to "Someone".
  person.name = profileName(row.profile);
  named.insert(row.profile.id);
  person.avatarUrl = row.profile.avatar_url.value_or("");
  person.onStage = row.is_speaker;
  person.handRaised = row.hand_state == "raised";
}

void Roster::applyMembership(std::string const& identity, std::string const& role,
                             sdk::models::Profile const& profile) {
  Person& person = entry(identity);
  person.role = role;
  // The profile's name is the one the lists and the announcements use; a
  // name the room gave is only a stand-in for it.
  if (person.name.empty() || named.count(identity) == 0) {
    // Once marked as named, the person keeps this name through later memberships; a state row can
    // still change it.
    person.name = profileName(profile);
    named.insert(identity);
  }
  // Fills a gap only, unlike a state row, which replaces the avatar and can empty it.
  if (person.avatarUrl.empty()) person.avatarUrl = profile.avatar_url.value_or("");
}

float Roster::volume(std::string const& identity) const {
  auto const found = volumeById.find(identity);
  return found == volumeById.end() ? 1.0f : found->second;
}

float Roster::setVolume(std::string const& identity, float wanted) {
  float const value = std::clamp(wanted, 0.0f, 2.0f);
  // Nearly 1 counts as the default and leaves no entry: 1.0005 removes it, 1.5 is stored, and 3 is
  // stored as 2.
  if (std::abs(value - 1.0f) < 0.001f) {
    volumeById.erase(identity);
  } else {
    volumeById[identity] = value;
  }
  return value;
}

void Roster::replaceVolumes(std::map<std::string, float> saved) {
  // Saved settings are outside input: hold them to what setVolume keeps.
  volumeById.clear();
  // The saved map replaces the old one rather than merging with it. A saved 5 becomes 2, -1
  // becomes 0, and 1 is dropped.
  for (auto const& [identity, volume] : saved) {
    float const value = std::clamp(volume, 0.0f, 2.0f);
    if (std::abs(value - 1.0f) >= 0.001f) volumeById.emplace(identity, value);
  }
}

// Asking twice for the same state changes nothing, and the identity needn't be in the roster.
void Roster::setCentred(std::string const& identity, bool on) {
  if (on) {
    centredIds.insert(identity);
  } else {
    centredIds.erase(identity);
  }
}

}  // namespace talvoro::hangout
