// The room's People list: each person's row, the volume strip under it, and
// what the user does to the selected person from its menu and keys (their
// volume and centring, moderation, their profile, a report).
#pragma once

#include <wx/menu.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "format/hangout.h"
#include "hangout/records.h"
#include "kit/view_panel.h"
#include "ui/hangouts/level_strip.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::ui {

class RosterSource : public FaceRows<hangout::Person> {
 public:
  static std::vector<kit::ListColumn> columns();

  bool spatial = false;

 protected:
  std::string id(hangout::Person const& person) const override { return person.identity; }
  std::string text(hangout::Person const& person) const override;
  std::string cell(hangout::Person const& person, std::size_t column) const override;
  std::optional<Face> face(hangout::Person const& person) const override;

 private:
  format::RosterEntry entry(hangout::Person const& person) const;
};

class RoomPeople {
 public:
  // The list and its strip go on `view`, which outlives this part.
  RoomPeople(kit::ViewPanel& view, app::AppContext& ctx, hangout::HangoutSession& session);

  void build();
  // The rows as they are now; only those that changed are told to the list.
  void render(std::vector<hangout::Person> people, bool spatial);
  void showStrip();

  // The menu for the selected person, unshown; none without a selection.
  std::unique_ptr<wxMenu> menu();
  void confirmBan(hangout::Person const& person);

  kit::VirtualList* list() const { return rosterList; }
  LevelStrip* strip() const { return personStrip.get(); }
  RosterSource const& rows() const { return rosterRows; }

 private:
  std::optional<hangout::Person> selected() const;
  void showActions();
  bool onKey(wxKeyEvent& event);
  void nudgeVolume(hangout::Person const& person, int step);
  void toggleCentred(hangout::Person const& person);

  kit::ViewPanel& view;
  app::AppContext& ctx;
  hangout::HangoutSession& session;
  RosterSource rosterRows;
  kit::VirtualList* rosterList = nullptr;
  std::unique_ptr<LevelStrip> personStrip;
  CancelScope reporting;  // reports sent from the people menu
};

}  // namespace talvoro::ui
