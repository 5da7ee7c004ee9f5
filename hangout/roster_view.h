// The roster as the session lends it to the views: who is listed, the user's
// own standing and rights, and the user's volume and centring for each
// person. Changing a volume or a centring reaches the stage as well, so the
// session does that; only the saved values are restored here, at start-up.
#pragma once

#include <map>
#include <set>
#include <string>

#include "hangout/records.h"

namespace talvoro::hangout {

class RosterView {
 public:
  virtual ~RosterView() = default;

  // Anyone listed, present or not; null when unknown.
  virtual Person const* find(std::string const& identity) const = 0;
  // The user's volume for a person (0..2) and whether they are centred.
  virtual float volume(std::string const& identity) const = 0;
  virtual std::map<std::string, float> const& volumes() const = 0;
  virtual std::set<std::string> const& centred() const = 0;
  virtual bool isCentred(std::string const& identity) const = 0;

  // The user's own standing.
  virtual std::string const& owner() const = 0;
  virtual bool onStage() const = 0;
  virtual bool handRaised() const = 0;
  virtual bool isOwner() const = 0;
  virtual bool isModerator() const = 0;
  virtual bool canEnd() const = 0;
  virtual bool canModerate(Person const& target) const = 0;
  virtual bool canChangeRoles(Person const& target) const = 0;

  // The saved volumes and centring, replaced as a whole at start-up.
  virtual void replaceVolumes(std::map<std::string, float> saved) = 0;
  virtual void replaceCentred(std::set<std::string> saved) = 0;

 protected:
  RosterView() = default;
  RosterView(RosterView const&) = default;
  RosterView& operator=(RosterView const&) = default;
};

}  // namespace talvoro::hangout
