/*
 * Shows the hangout's people in a list and turns what the user does to the selected one into calls
 * on the session. Each render replaces the stored rows and the spatial flag, and the row texts,
 * the volume strip and the menu are then worked out from those rows and the session's roster.
 * Menu, keys and strip all find their person through the current selection. The list and strip
 * exist only after build(), so it has to run before render() or showStrip().
 */
#include "ui/hangouts/room_people.h"

#include <functional>
#include <utility>

#include "a11y/announcer.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "ui/hangouts/mixer_rules.h"
#include "ui/hangouts/room_rules.h"
#include "ui/people/profile_view.h"
#include "ui/pictures/avatars.h"
#include "ui/shell/app_context.h"
#include "ui/shell/report_dialog.h"

namespace talvoro::ui {
std::string RosterSource::text(hangout::Person const& person) const { return format::rosterLabel(entry(person)); }

std::string RosterSource::cell(hangout::Person const& person, std::size_t column) const {
  switch (column) {
    case 0:
      return person.name;
    case 1:
      return format::rosterRole(entry(person));
    case 2:
      return rosterStateCell(person);
    default:
      return {};
  }
}

std::optional<Face> RosterSource::face(hangout::Person const& person) const {
  return Face{person.identity, person.name, "", person.avatarUrl};
}

format::RosterEntry RosterSource::entry(hangout::Person const& person) const { return rosterEntry(person, spatial); }

std::vector<kit::ListColumn> RosterSource::columns() { return {{"Name", 200}, {"Role", 110}, {"State", 220}}; }

RoomPeople::RoomPeople(kit::ViewPanel& view, app::AppContext& ctx, hangout::HangoutSession& session)
    : view(view), ctx(ctx), session(session) {}

// The strip is made after the list because it takes the list's window. The callbacks look up the
// selection when they fire, so they stay right when later renders replace the rows.
void RoomPeople::build() {
  rosterRows.avatars = &ctx.avatars;
  rosterList = view.addList({.label = "People", .source = &rosterRows, .columns = RosterSource::columns(),
                             .placement = {"", "main", 1}});
  rosterList->onSelect = [this](std::size_t) { showStrip(); };
  rosterList->onActivate = [this](std::size_t) { showActions(); };
  rosterList->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  rosterList->onKey = [this](wxKeyEvent& event) { return onKey(event); };
  personStrip =
      std::make_unique<LevelStrip>(&view, LevelStrip::Options{rosterList->window(), "Volume", false, false, false});
  personStrip->onPercent = [this](int percent) {
    // The person is looked up at the moment the percent changes. The user's own row is skipped, as
    // there is no volume to set for oneself; for others 75 becomes a gain of 0.75.
    auto const p = selected();
    if (p && !p->you) session.setPersonVolume(p->identity, static_cast<float>(percent) / 100.0f);
  };
  view.layout.root()->Add(personStrip->sizer(), 0, wxEXPAND | wxALL, 4);
}

void RoomPeople::render(std::vector<hangout::Person> people, bool spatial) {
  rosterRows.items = std::move(people);
  // Has to be set before the refresh: the row text and the Role cell are built through entry(),
  // which reads this flag to decide whether centring counts.
  rosterRows.spatial = spatial;
  // Rendered several times a second: only the rows that changed are told
  // to the list, so a screen reader keeps its place on the focused person.
  rosterList->refreshInPlace();
  // Gives the list a starting row the first time it has people, and again if the selection is
  // lost. An existing selection is left alone, so a render doesn't move the user.
  if (!rosterList->selectedRow() && !rosterRows.items.empty()) rosterList->selectRow(0);
}

// Gives a copy, so the caller's person stays valid when the next render replaces the items. It is
// empty before build(), without a selection, and when the selected row lies past the end of a list
// that has shrunk.
std::optional<hangout::Person> RoomPeople::selected() const {
  auto const row = rosterList != nullptr ? rosterList->selectedRow() : std::nullopt;
  if (!row || *row >= rosterRows.items.size()) return std::nullopt;
  return rosterRows.items[*row];
}

void RoomPeople::showStrip() {
  auto const p = selected();
  personStrip->show(p ? stripRow(personStripRow(*p)) : std::nullopt);
}

// The modifiers must be Ctrl alone: Ctrl+Shift+Right is not taken. The steps of 10 match the
// menu's Louder and Quieter items.
bool RoomPeople::onKey(wxKeyEvent& event) {
  auto const p = selected();
  if (!p || event.GetModifiers() != wxMOD_CONTROL) return false;
  if (event.GetKeyCode() == WXK_RIGHT) {
    nudgeVolume(*p, 10);
    return true;
  }
  if (event.GetKeyCode() == WXK_LEFT) {
    nudgeVolume(*p, -10);
    return true;
  }
  return false;
}

std::unique_ptr<wxMenu> RoomPeople::menu() {
  auto const p = selected();
  if (!p) return nullptr;
  auto const& roster = session.roster();
  // Rights are read once, as the menu is made, and personMenu() picks the items from them; a role
  // that changes while the menu is open does not alter it.
  PersonRights const rights{roster.canModerate(*p), roster.canChangeRoles(*p), roster.isOwner(), roster.canEnd()};
  auto& moderation = session.moderation();
  auto menu = std::make_unique<wxMenu>();
  for (auto const& item : ui::personMenu(*p, rights)) {
    std::function<void()> action;
    // The actions capture this id, or a copy of the person, by value. They run after this loop has
    // ended and must act on the person the menu was made for, even if the selection has moved
    // since.
    std::string const id = p->identity;
    // Cases that end in `break` leave an action for the shared append below the switch. Cases that
    // end in `continue` have already added their own entry, and would appear twice if they reached
    // it.
    switch (item.action) {
      case PersonAction::Profile:
        action = [this, id] { ProfileView::open(ctx, id); };
        break;
      case PersonAction::Volume: {
        auto* presets = new wxMenu();
        // The current volume comes from the roster and is turned into a whole percent, which is
        // what the presets are compared with to mark one as current.
        for (auto const& preset : volumePresets(percentOf(roster.volume(id)))) {
          auto const set = [this, id, v = preset.percent] {
            session.setPersonVolume(id, static_cast<float>(v) / 100.0f);
          };
          kit::appendMenuItem(*presets, kit::fromUtf8(preset.label), set, menu.get());
        }
        // The parent menu takes ownership of the submenu here, which is why `presets` is a plain
        // pointer and is never deleted in this function.
        menu->AppendSubMenu(presets, kit::fromUtf8(item.label));
        continue;
      }
      case PersonAction::Louder:
        action = [this, person = *p] { nudgeVolume(person, 10); };
        break;
      case PersonAction::Quieter:
        action = [this, person = *p] { nudgeVolume(person, -10); };
        break;
      case PersonAction::Centred: {
        auto* centred = menu->AppendCheckItem(wxID_ANY, kit::fromUtf8(item.label));
        centred->Check(item.checked);
        // Bound to this item's own id, so other commands from the same menu don't reach the
        // toggle. The tick only shows the state when the menu was made; toggleCentred() reads the
        // roster again.
        menu->Bind(wxEVT_MENU, [this, person = *p](wxCommandEvent&) { toggleCentred(person); }, centred->GetId());
        continue;
      }
      case PersonAction::Separator:
        menu->AppendSeparator();
        continue;
      case PersonAction::ToAudience:
        action = [&moderation, id] { moderation.moveToAudience(id); };
        break;
      case PersonAction::ToStage:
        action = [&moderation, id] { moderation.bringToStage(id); };
        break;
      case PersonAction::LowerHand:
        action = [&moderation, id] { moderation.lowerHand(id); };
        break;
      case PersonAction::RemoveModerator:
      // Both removals lead to the same plain role: a former admin does not drop to moderator but
      // straight to member.
      case PersonAction::RemoveAdmin:
        action = [&moderation, id] { moderation.setRole(id, "member"); };
        break;
      case PersonAction::MakeModerator:
        action = [&moderation, id] { moderation.setRole(id, "mod"); };
        break;
      case PersonAction::MakeAdmin:
        action = [&moderation, id] { moderation.setRole(id, "admin"); };
        break;
      case PersonAction::Kick:
        action = [&moderation, id] { moderation.kick(id); };
        break;
      case PersonAction::Ban:
        action = [this, person = *p] { confirmBan(person); };
        break;
      case PersonAction::Report:
        action = [this, id] { reportContent(&view, ctx, reporting.token(), "profile", id, "this person"); };
        break;
    }
    kit::appendMenuItem(*menu, kit::fromUtf8(item.label), std::move(action), menu.get());
  }
  return menu;
}

void RoomPeople::showActions() {
  // PopupMenu returns once the menu is dismissed, so the menu lives as long as it is on screen and
  // is destroyed afterwards. Without a selection nothing pops up.
  if (auto shown = menu()) rosterList->window()->PopupMenu(shown.get());
}

// Steps from the roster's volume, not the one in `person`, which may be an older copy from when
// the menu was made. A gain of 1.95 with a step of 10 gives 205, is held to 200 and is sent as
// 2.0. The result is spoken even at the limit, so a press there is still answered. On the user's
// own row only the notice is spoken.
void RoomPeople::nudgeVolume(hangout::Person const& person, int step) {
  if (person.you) {
    ctx.announcer.announce("That's you", a11y::Priority::interrupt);
    return;
  }
  auto const percent = nudgedPercent(session.roster().volume(person.identity), step);
  session.setPersonVolume(person.identity, static_cast<float>(percent) / 100.0f);
  ctx.announcer.announce(percentSentence(person.name, percent), a11y::Priority::interrupt);
}

// Flips the state the roster holds now. The spatial setting changes only the sentence: centring is
// sent to the session either way.
void RoomPeople::toggleCentred(hangout::Person const& person) {
  bool const centred = !session.roster().isCentred(person.identity);
  session.setCentred(person.identity, centred);
  ctx.announcer.announce(centringSentence(person.name, centred, session.audio().audioSettings().spatial),
                         a11y::Priority::interrupt);
}

void RoomPeople::confirmBan(hangout::Person const& person) {
  wxArrayString choices;
  // The choices are added in the order of kBanLengths, so the chosen index can be used on that
  // table directly: row 1, "1 hour", gives 60 minutes. "Forever" passes no minutes at all.
  for (auto const& length : kBanLengths) choices.Add(length.label);
  int const chosen = kit::chooseRow(&view, kit::fromUtf8(banQuestion(person.name)), "Ban from hangout?", choices);
  // A negative index means no length was picked, and it must be caught before it is used as an
  // index below.
  if (chosen < 0) return;
  session.moderation().ban(person.identity, kBanLengths[chosen].minutes);
}

}  // namespace talvoro::ui
