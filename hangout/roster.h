// The people of the hangout the user is in: who is there, their roles and
// stage flags, the names the lists use, and the user's own volume and
// centring for each; with the rules of rank and permission.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hangout/records.h"
#include "hangout/roster_view.h"

namespace talvoro::sdk::models {
struct HangoutParticipant;
struct Profile;
}  // namespace talvoro::sdk::models

namespace talvoro::hangout {

class HangoutSessionTestPeer;

// 3 the owner, 2 an admin, 1 a moderator, 0 anyone else.
int rankOf(Person const& person);
// On the stage by their flag or by a rank that speaks (the owner, admins).
bool stageByRank(Person const& person);
// What the user (`self`, null when not listed) may do to `target`.
bool mayModerate(Person const* self, Person const& target);
bool mayChangeRoles(Person const* self, Person const& target);
bool mayEnd(Person const* self);

// Roster order: the owner, the stage, raised hands, the rest; each group by
// name in byte order.
void sortRoster(std::vector<Person>& list);

// "anna", "anna and Bob", "anna, Bob and Cleo".
std::string joinNames(std::vector<std::string> const& names);

// "Nobody is speaking", "Ann is speaking", "You and Ann are speaking".
std::string speakingText(std::vector<std::string> const& names);

// Whether a person's room metadata says their hand is raised: only a JSON
// object whose "handRaised" is true does; anything else is a lowered hand.
bool handFromMetadata(std::string const& metadata);

// A profile's display name; "Someone" when it has none.
std::string profileName(sdk::models::Profile const& profile);

// The people's lines of a problem report, one a person in roster order.
std::string rosterFacts(std::vector<Person> const& people);

class Roster final : public RosterView {
 public:
  // `selfId` names the signed-in user whenever asked.
  explicit Roster(std::function<std::string()> selfId);

  // A new hangout: nobody is known. The volumes and centring stay.
  void clear();
  // Everyone leaves the room (a rejoin): entries and names stay.
  void allLeft();

  Person const* find(std::string const& identity) const override;
  // The entry of that identity, made (with its `you` and `owner` flags) when missing.
  Person& entry(std::string const& identity);
  std::map<std::string, Person>& entries() { return byId; }
  Person const* self() const { return find(selfId()); }
  std::string currentSelfId() const { return selfId(); }

  std::string const& owner() const override { return ownerId; }
  void setOwner(std::string id);

  // The user's own standing, from their entry; none while not listed.
  bool onStage() const override;
  bool handRaised() const override;
  bool isOwner() const override;
  bool isModerator() const override;
  bool canEnd() const override { return mayEnd(self()); }
  bool canModerate(Person const& target) const override { return mayModerate(self(), target); }
  bool canChangeRoles(Person const& target) const override { return mayChangeRoles(self(), target); }

  // Copies of everyone present with their volume and centring, unsorted.
  std::vector<Person> present() const;

  // Server rows. A state row names its person from the profile; a membership
  // sets the role and names only a person the room alone has named.
  void applyStateRow(sdk::models::HangoutParticipant const& row);
  void applyMembership(std::string const& identity, std::string const& role, sdk::models::Profile const& profile);
  // Whether the person's name came from their profile (not only the room).
  bool profileNamed(std::string const& identity) const { return named.count(identity) != 0; }

  // The user's own volume (0..2, 1 kept as no entry) and centring per person.
  float volume(std::string const& identity) const override;
  // Clamps and stores the volume; the value kept.
  float setVolume(std::string const& identity, float volume);
  void replaceVolumes(std::map<std::string, float> saved) override;
  std::map<std::string, float> const& volumes() const override { return volumeById; }
  void setCentred(std::string const& identity, bool on);
  void replaceCentred(std::set<std::string> saved) override { centredIds = std::move(saved); }
  std::set<std::string> const& centred() const override { return centredIds; }
  bool isCentred(std::string const& identity) const override { return centredIds.count(identity) != 0; }

 private:
  friend class HangoutSessionTestPeer;

  std::function<std::string()> selfId;
  std::string ownerId;
  std::map<std::string, Person> byId;
  // People whose name came from their profile in a server row.
  std::set<std::string> named;
  std::map<std::string, float> volumeById;
  std::set<std::string> centredIds;
};

}  // namespace talvoro::hangout
