#include "ui/hangouts/room_view.h"

#include <wx/weakref.h>

#include <algorithm>
#include <utility>

#include "a11y/announcer.h"
#include "audio/devices.h"
#include "format/text.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "platform/audio/hub.h"
#include "ui/hangouts/hangout_prefs.h"
#include "ui/hangouts/room_rules.h"
#include "ui/people/profile_view.h"
#include "ui/pictures/avatars.h"
#include "ui/shell/app_context.h"
#include "ui/shell/links.h"
#include "ui/shell/report_dialog.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using State = hangout::HangoutSession::State;

bool onlyCommand(wxKeyEvent const& event) { return event.GetModifiers() == wxMOD_CONTROL; }

// One name from a single-choice question; none when cancelled.
std::optional<std::string> chooseOne(wxWindow* parent, char const* caption, char const* message,
                                     std::vector<std::string> const& names) {
  wxArrayString items;
  for (auto const& name : names) items.Add(kit::fromUtf8(name));
  int const chosen = kit::chooseRow(parent, wxString::FromUTF8(message), caption, items);
  if (chosen < 0) return std::nullopt;
  return names[static_cast<std::size_t>(chosen)];
}

MixerSource sourceOf(hangout::AudioControls const& audio, hangout::ExtraInput const& input) {
  auto const status = audio.sourceStatus(input.name);
  return {input.kind, input.name, input.gain, static_cast<std::int32_t>(status.code), status.message};
}

}  // namespace

// ---- Sources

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

std::string HangoutChatSource::text(hangout::ChatLine const& line) const {
  return format::chatLabel(line.senderName, line.text, line.mine);
}

std::string MixerListSource::text(format::MixerEntry const& entry) const { return format::mixerLabel(entry); }

// ---- Building and rendering

HangoutRoomView::HangoutRoomView(wxWindow* parent, app::AppContext& ctx_, hangout::HangoutSession& session_)
    : kit::ViewPanel(parent),
      ctx(ctx_),
      session(session_),
      levelTest(audio::defaultHub()),
      levelTimer(ctx_.time, [this] { levelTick(); }),
      renderTimer(ctx_.time, [this] { onRenderDue(); }) {
  setTitle(kit::fromUtf8(session.hangoutTitle()));
}

wxWindow* HangoutRoomView::initialFocus() {
  if (rosterList == nullptr) return kit::ViewPanel::initialFocus();
  if (!rosterRows.items.empty()) return rosterList->window();
  peopleFocusOwed = true;
  return nullptr;
}

void HangoutRoomView::initUi() {
  addButton({"Raise hand",
             [this] {
               if (session.roster().onStage()) {
                 session.audio().setMicMuted(!session.audio().microphoneMuted());
               } else {
                 session.setHandRaised(!session.roster().handRaised());
               }
             },
             false, true, {"primary", "controls", 0}});
  addButton({"Leave hangout", [this] { session.leave(); }, false, true, {"leave", "controls", 0}});
  addButton({"Show mixer", [this] { setMixerShown(!mixerShown, true); }, false, false, {"mixer_toggle", "controls", 0}});
  addText({"Connecting…", {"status", "main", 0}});

  rosterRows.avatars = &ctx.avatars;
  rosterList = addList({.label = "People", .source = &rosterRows, .columns = RosterSource::columns(),
                        .placement = {"", "main", 1}});
  rosterList->onSelect = [this](std::size_t) { showPersonStrip(); };
  rosterList->onActivate = [this](std::size_t) { showPersonActions(); };
  rosterList->onContextMenu = [this](std::optional<std::size_t>) { showPersonActions(); };
  rosterList->onKey = [this](wxKeyEvent& event) { return onPeopleKey(event); };
  personStrip = std::make_unique<LevelStrip>(this, LevelStrip::Options{rosterList->window(), "Volume", false, false, false});
  personStrip->onPercent = [this](int percent) {
    auto const p = selectedPerson();
    if (p && !p->you) session.setPersonVolume(p->identity, static_cast<float>(percent) / 100.0f);
  };
  layout.root()->Add(personStrip->sizer(), 0, wxEXPAND | wxALL, 4);

  mixerList = addList({.label = "Mixer", .source = &mixerSource, .columns = {{"Source", 420}},
                       .placement = {"mixer", "main", 0}});
  mixerList->window()->SetMinSize(wxSize(-1, 90));
  mixerList->onSelect = [this](std::size_t) { showMixerStrip(); };
  mixerList->onActivate = [this](std::size_t) { showMixerActions(); };
  mixerList->onContextMenu = [this](std::optional<std::size_t>) { showMixerActions(); };
  mixerList->onKey = [this](wxKeyEvent& event) { return onMixerKey(event); };
  mixerStrip = std::make_unique<LevelStrip>(this, LevelStrip::Options{mixerList->window(), "Level", true, true, true});
  mixerStrip->onPercent = [this](int percent) {
    if (auto const e = selectedMixerRow()) applyLevel(*e, percent);
  };
  mixerStrip->onToggle = [this](bool on) {
    auto const e = selectedMixerRow();
    if (!e) return;
    if (on != rowOn(*e)) toggleSource(*e);
    showMixerStrip();
  };
  mixerStrip->onRemove = [this] {
    if (auto const e = selectedMixerRow()) removeSource(*e);
  };
  layout.root()->Add(mixerStrip->sizer(), 0, wxEXPAND | wxALL, 4);
  addButton({"Add source…", [this] { showAddMenu(buttons.at("add_source")); }, false, true, {"add_source", "mixer_row", 0}});
  addCheckbox({"Send extra sources", session.audio().extrasSending(),
               [this](bool on) {
                 session.audio().setExtrasOn(on);
                 checkboxes.at("send_extras")->SetValue(session.audio().extrasSending());
               },
               {"send_extras", "mixer_row", 0}});
  mixerShown = loadMixerShown();

  chatList = addList({.label = "Chat", .source = &chatSource, .columns = {{"Message", 500}},
                      .placement = {"chat", "main", 0}});
  chatList->onContextMenu = [this](std::optional<std::size_t> row) { showChatActions(row); };
  auto* composer = addTextbox({"Write a message", "", false, false, false, [this] { sendChat(); },
                               {"composer", "compose", 1}});
  composer->SetMaxLength(2000);
  addButton({"Send", [this] { sendChat(); }, false, false, {"send", "compose", 0}});

  chatSource.items = session.chat().lines();
  chatList->refresh(false);
  if (!chatSource.items.empty()) chatList->selectRow(chatSource.items.size() - 1);
  changedConnection = session.changed.connect([this] { onSessionChanged(); });
  chatConnection = session.chat().added.connect([this](hangout::ChatLine const& line) { onChatAdded(line); });
  render();
}

void HangoutRoomView::onSessionChanged() {
  // A room that changes thousands of times a second is rendered a few times:
  // while a render is held back, a change only marks it owed.
  if (renderTimer.running()) {
    renderOwed = true;
    return;
  }
  render();
  renderTimer.startOnce(kRenderSpacing);
}

void HangoutRoomView::onRenderDue() {
  if (!std::exchange(renderOwed, false)) return;
  render();
  renderTimer.startOnce(kRenderSpacing);
}

void HangoutRoomView::render() {
  if (session.state() == State::Idle) return;
  ++renderCount;
  setTitle(kit::fromUtf8(session.hangoutTitle()));
  bool relayout = false;
  auto* primary = buttons.at("primary");
  auto const label = kit::fromUtf8(primaryLabel(session.roster().onStage(), session.audio().microphoneMuted(), session.roster().handRaised()));
  if (primary->GetLabel() != label) {
    primary->SetLabel(label);
    relayout = true;
  }
  rosterRows.items = session.people();
  rosterRows.spatial = session.audio().audioSettings().spatial;
  // Rendered several times a second: only the rows that changed are told
  // to the list, so a screen reader keeps its place on the focused person.
  rosterList->refreshInPlace();
  if (!rosterList->selectedRow() && !rosterRows.items.empty()) rosterList->selectRow(0);
  if (peopleFocusOwed && !rosterRows.items.empty()) {
    wxWindow* const focus = wxWindow::FindFocus();
    // Nothing the user chose has the focus: none, a window this room lies
    // in (where the focus falls when the screen before it goes), or what
    // that screen left behind.
    bool const elsewhere =
        focus != nullptr && focus->IsShownOnScreen() && !IsDescendant(focus) && !focus->IsDescendant(this);
    if (IsShownOnScreen() && peopleFocusDue(peopleFocusOwed, rosterRows.items.size(), elsewhere)) rosterList->focus();
    peopleFocusOwed = false;
  }
  showPersonStrip();
  if (auto const line = roomStatusLine(static_cast<std::int32_t>(session.state()), rosterRows.items.size())) {
    auto* status = texts.at("status");
    if (status->GetLabel() != kit::fromUtf8(*line)) {
      status->SetLabel(kit::fromUtf8(*line));
      relayout = true;
    }
  }
  renderMixer();
  if (relayout) Layout();
}

std::optional<hangout::Person> HangoutRoomView::selectedPerson() const {
  auto const row = rosterList != nullptr ? rosterList->selectedRow() : std::nullopt;
  if (!row || *row >= rosterRows.items.size()) return std::nullopt;
  return rosterRows.items[*row];
}

void HangoutRoomView::showPersonStrip() {
  auto const p = selectedPerson();
  personStrip->show(p ? stripRow(personStripRow(*p)) : std::nullopt);
}

bool HangoutRoomView::onPeopleKey(wxKeyEvent& event) {
  auto const p = selectedPerson();
  if (!p || !onlyCommand(event)) return false;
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

void HangoutRoomView::say(std::string const& text) { ctx.announcer.announce(text, a11y::Priority::normal); }
void HangoutRoomView::reply(std::string const& text) { ctx.announcer.announce(text, a11y::Priority::interrupt); }

// ---- Chat

void HangoutRoomView::onChatAdded(hangout::ChatLine const& line) {
  // Another person's line is spoken by the session; the user's own is not.
  bool const follow = chatFollows(chatList->selectedRow(), chatSource.items.size(),
                                  chatList->window()->IsDescendant(wxWindow::FindFocus()), !line.mine);
  chatSource.items.push_back(line);
  // Lines only come at the end: the control adds the new row and leaves the
  // row under the focus alone, which a reload would rebuild and a screen
  // reader read out again.
  chatList->appendRows();
  if (follow) chatList->selectRow(chatSource.items.size() - 1);
}

void HangoutRoomView::showChatActions(std::optional<std::size_t> row) {
  if (!row || *row >= chatSource.items.size()) return;
  auto const text = chatSource.items[*row].text;
  wxMenu menu;
  kit::appendMenuItem(menu, "&Copy message", [this, text] {
    if (kit::copyText(kit::fromUtf8(text))) {
      say("Copied");
    } else {
      reply("Couldn't use the clipboard");
    }
  });
  appendLinkItems(menu, this, ctx.announcer, text);
  chatList->window()->PopupMenu(&menu);
}

void HangoutRoomView::sendChat() {
  auto* box = textboxes.at("composer");
  if (sending) {
    say(*chatRefusal(true, {}));
    return;
  }
  auto const text = kit::takeText(box);
  if (auto const refused = chatRefusal(false, text)) {
    say(*refused);
    return;
  }
  sending = true;
  session.chat().send(text, [this, alive = kit::lifetimeOf(this), text](bool sent) {
    if (alive.cancelled()) return;
    sending = false;
    if (!sent) kit::restoreText(textboxes.at("composer"), text);
  });
}

// ---- Person actions

std::unique_ptr<wxMenu> HangoutRoomView::personMenu() {
  auto const p = selectedPerson();
  if (!p) return nullptr;
  PersonRights const rights{session.roster().canModerate(*p), session.roster().canChangeRoles(*p), session.roster().isOwner(), session.roster().canEnd()};
  auto menu = std::make_unique<wxMenu>();
  for (auto const& item : ui::personMenu(*p, rights)) {
    std::function<void()> action;
    std::string const id = p->identity;
    switch (item.action) {
      case PersonAction::Profile:
        action = [this, id] { ProfileView::open(ctx, id); };
        break;
      case PersonAction::Volume: {
        auto* presets = new wxMenu();
        for (auto const& preset : volumePresets(percentOf(session.roster().volume(id)))) {
          kit::appendMenuItem(*presets, kit::fromUtf8(preset.label),
                              [this, id, v = preset.percent] { session.setPersonVolume(id, static_cast<float>(v) / 100.0f); },
                              menu.get());
        }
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
        menu->Bind(wxEVT_MENU, [this, person = *p](wxCommandEvent&) { toggleCentred(person); }, centred->GetId());
        continue;
      }
      case PersonAction::Separator:
        menu->AppendSeparator();
        continue;
      case PersonAction::ToAudience:
        action = [this, id] { session.moderation().moveToAudience(id); };
        break;
      case PersonAction::ToStage:
        action = [this, id] { session.moderation().bringToStage(id); };
        break;
      case PersonAction::LowerHand:
        action = [this, id] { session.moderation().lowerHand(id); };
        break;
      case PersonAction::RemoveModerator:
      case PersonAction::RemoveAdmin:
        action = [this, id] { session.moderation().setRole(id, "member"); };
        break;
      case PersonAction::MakeModerator:
        action = [this, id] { session.moderation().setRole(id, "mod"); };
        break;
      case PersonAction::MakeAdmin:
        action = [this, id] { session.moderation().setRole(id, "admin"); };
        break;
      case PersonAction::Kick:
        action = [this, id] { session.moderation().kick(id); };
        break;
      case PersonAction::Ban:
        action = [this, person = *p] { confirmBan(person); };
        break;
      case PersonAction::Report:
        action = [this, id] { reportContent(this, ctx, reporting.token(), "profile", id, "this person"); };
        break;
    }
    kit::appendMenuItem(*menu, kit::fromUtf8(item.label), std::move(action), menu.get());
  }
  return menu;
}

void HangoutRoomView::showPersonActions() {
  if (auto menu = personMenu()) rosterList->window()->PopupMenu(menu.get());
}

void HangoutRoomView::nudgeVolume(hangout::Person const& person, int step) {
  if (person.you) {
    reply("That's you");
    return;
  }
  auto const percent = nudgedPercent(session.roster().volume(person.identity), step);
  session.setPersonVolume(person.identity, static_cast<float>(percent) / 100.0f);
  reply(percentSentence(person.name, percent));
}

void HangoutRoomView::toggleCentred(hangout::Person const& person) {
  bool const centred = !session.roster().centred().contains(person.identity);
  session.setCentred(person.identity, centred);
  reply(centringSentence(person.name, centred, session.audio().audioSettings().spatial));
}

void HangoutRoomView::confirmBan(hangout::Person const& person) {
  wxArrayString choices;
  for (auto const& length : kBanLengths) choices.Add(length.label);
  int const chosen = kit::chooseRow(this, kit::fromUtf8(banQuestion(person.name)), "Ban from hangout?", choices);
  if (chosen < 0) return;
  session.moderation().ban(person.identity, kBanLengths[chosen].minutes);
}

// ---- Mixer

void HangoutRoomView::renderMixer() {
  auto* toggle = buttons.at("mixer_toggle");
  wxString const label = mixerShown ? "Hide mixer" : "Show mixer";
  if (toggle->GetLabel() != label) toggle->SetLabel(label);
  auto* mixerLabel = labels.contains("mixer") ? labels.at("mixer") : nullptr;
  bool const changed = mixerLabel != nullptr ? mixerLabel->IsShown() != mixerShown : mixerList->window()->IsShown() != mixerShown;
  if (mixerLabel != nullptr) mixerLabel->Show(mixerShown);
  mixerList->window()->Show(mixerShown);
  layout.root()->Show(mixerStrip->sizer(), mixerShown, true);
  buttons.at("add_source")->Show(mixerShown);
  checkboxes.at("send_extras")->Show(mixerShown);
  if (changed) Layout();
  if (!mixerShown) return;

  std::vector<MixerSource> sources;
  for (auto const& input : session.audio().extraInputs()) sources.push_back(sourceOf(session.audio(), input));
  auto rows = ui::mixerRows({session.audio().microphoneGain(), session.audio().microphoneLive(), session.audio().microphoneMuted()}, sources);
  if (rows != mixerSource.items) {
    mixerSource.items = std::move(rows);
    mixerList->refresh(true);
  }
  if (!mixerList->selectedRow() && !mixerSource.items.empty()) mixerList->selectRow(0);
  showMixerStrip();
  auto* extras = checkboxes.at("send_extras");
  if (extras->GetValue() != session.audio().extrasSending()) extras->SetValue(session.audio().extrasSending());
  if (!levelTimer.running()) levelTimer.start(100ms);
}

void HangoutRoomView::setMixerShown(bool shown_, bool focus) {
  wxWindow* focused = wxWindow::FindFocus();
  bool inside = false;
  for (wxWindow* w = focused; w != nullptr && !inside; w = w->GetParent()) inside = w == mixerList->window();
  inside = inside || mixerStrip->has(focused) || focused == buttons.at("add_source") ||
           focused == checkboxes.at("send_extras");
  if (!shown_ && inside) rosterList->focus();
  if (mixerShown != shown_) {
    mixerShown = shown_;
    saveMixerShown(shown_);
  }
  renderMixer();
  if (!shown_) {
    say("Mixer hidden");
  } else if (focus) {
    mixerList->focus();
  }
}

std::optional<format::MixerEntry> HangoutRoomView::selectedMixerRow() const {
  auto const row = mixerList != nullptr ? mixerList->selectedRow() : std::nullopt;
  if (!row || *row >= mixerSource.items.size()) return std::nullopt;
  return mixerSource.items[*row];
}

void HangoutRoomView::showMixerStrip() {
  mixerStrip->show(stripRow(mixerStripRow(selectedMixerRow(), session.audio().microphoneLive())));
}

bool HangoutRoomView::onMixerKey(wxKeyEvent& event) {
  auto const e = selectedMixerRow();
  if (!e) return false;
  int const key = event.GetKeyCode();
  int const modifiers = event.GetModifiers();
  if (modifiers == wxMOD_NONE && key == WXK_DELETE) {
    removeSource(*e);
  } else if (modifiers == wxMOD_NONE && key == WXK_SPACE) {
    toggleSource(*e);
  } else if (onlyCommand(event) && key == WXK_RIGHT) {
    setLevel(*e, e->percent + 10);
  } else if (onlyCommand(event) && key == WXK_LEFT) {
    setLevel(*e, e->percent - 10);
  } else {
    return false;
  }
  return true;
}

std::unique_ptr<wxMenu> HangoutRoomView::mixerMenu() {
  auto const e = selectedMixerRow();
  if (!e) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  for (auto const& item : ui::mixerMenu(*e, session.audio().microphoneLive(), session.audio().microphoneMuted())) {
    std::function<void()> action;
    switch (item.action) {
      case MixerAction::Toggle:
        action = [this, e = *e] { toggleSource(e); };
        break;
      case MixerAction::Level: {
        auto* presets = new wxMenu();
        for (auto const& preset : volumePresets(e->percent)) {
          kit::appendMenuItem(*presets, kit::fromUtf8(preset.label), [this, e = *e, v = preset.percent] { setLevel(e, v); },
                              menu.get());
        }
        menu->AppendSubMenu(presets, kit::fromUtf8(item.label));
        continue;
      }
      case MixerAction::Louder:
        action = [this, e = *e] { setLevel(e, e.percent + 10); };
        break;
      case MixerAction::Quieter:
        action = [this, e = *e] { setLevel(e, e.percent - 10); };
        break;
      case MixerAction::Check:
        action = [this, e = *e] { checkLevel(e); };
        break;
      case MixerAction::Remove:
        action = [this, e = *e] { removeSource(e); };
        break;
      case MixerAction::Separator:
        menu->AppendSeparator();
        continue;
      case MixerAction::AddDevice:
        action = [this] { addDevice(); };
        break;
      case MixerAction::AddApp:
        action = [this] { addApp(); };
        break;
    }
    kit::appendMenuItem(*menu, kit::fromUtf8(item.label), std::move(action), menu.get());
  }
  return menu;
}

void HangoutRoomView::showMixerActions() {
  if (auto menu = mixerMenu()) mixerList->window()->PopupMenu(menu.get());
}

void HangoutRoomView::toggleSource(format::MixerEntry const& e) {
  if (isMic(e)) {
    session.audio().setMicMuted(!session.audio().microphoneMuted());
    return;
  }
  bool const wasOn = e.state != kSourceOff;
  session.audio().setSourceEnabled(e.name, !wasOn);
  auto const status = session.audio().sourceStatus(e.name);
  reply(sourceSwitchedText(e.name, wasOn, static_cast<std::int32_t>(status.code), status.message));
}

void HangoutRoomView::applyLevel(format::MixerEntry const& e, int percent) {
  float const gain = static_cast<float>(clampPercent(percent)) / 100.0f;
  if (isMic(e)) {
    session.audio().setMicGain(gain);
  } else {
    session.audio().setSourceGain(e.name, gain);
  }
}

void HangoutRoomView::setLevel(format::MixerEntry const& e, int percent) {
  int const clamped = clampPercent(percent);
  applyLevel(e, clamped);
  reply(percentSentence(e.name, clamped));
}

void HangoutRoomView::removeSource(format::MixerEntry const& e) {
  if (isMic(e)) {
    say("The microphone stays in the mixer");
    return;
  }
  auto const selected = mixerList->selectedRow();
  session.audio().removeSource(e.name);
  if (!mixerSource.items.empty()) mixerList->selectRow(rowAfterRemoval(selected, mixerSource.items.size()));
  showMixerStrip();
  say("Removed " + e.name);
}

void HangoutRoomView::showAddMenu(wxWindow* anchor) {
  wxMenu menu;
  kit::appendMenuItem(menu, "Input &device…", [this] { addDevice(); });
  kit::appendMenuItem(menu, "&App playing sound…", [this] { addApp(); });
  anchor->PopupMenu(&menu);
}

void HangoutRoomView::addDevice() {
  auto const devices = audio::inputDevices();
  if (devices.empty()) {
    say("No input devices found");
    return;
  }
  auto const chosen = chooseOne(this, "Add input device",
                                "Choose the device to send, such as a second microphone or the monitor of an output.",
                                devices);
  if (chosen) addSource({hangout::ExtraInput::Device, *chosen, 1.0f, true});
}

void HangoutRoomView::addApp() {
  if (!hangout::appCaptureSupported()) {
    say("Sending one app's sound isn't on Linux yet. Add the monitor of an output as an input device instead.");
    return;
  }
  auto const apps = hangout::appsPlayingSound();
  if (apps.empty()) {
    say("No apps are playing sound right now. Start the app's audio, then try again.");
    return;
  }
  auto const chosen = chooseOne(this, "Add app", "Choose the app to send. Only its sound goes out.", apps);
  if (chosen) addSource({hangout::ExtraInput::App, *chosen, 1.0f, true});
}

void HangoutRoomView::addSource(hangout::ExtraInput input) {
  std::string const name = input.name;
  if (!session.audio().addSource(std::move(input))) {
    say(name + " is already in the mixer");
    return;
  }
  auto const status = session.audio().sourceStatus(name);
  auto const text = addedText(name, static_cast<std::int32_t>(status.code), status.message, session.audio().extrasSending());
  mixerList->selectById("source:" + name);
  showMixerStrip();
  mixerList->focus();
  say(text);
}

float HangoutRoomView::takePeak(format::MixerEntry const& e) {
  auto const id = mixerRowId(e);
  if (auto const known = tickPeaks.find(id); known != tickPeaks.end()) return known->second;
  float peak = 0.0f;
  if (!isMic(e)) {
    peak = session.audio().takePeak(e.name);
  } else if (levelTest.running) {
    peak = levelTest.level.load();
  } else if (session.audio().microphoneLive()) {
    peak = session.audio().microphoneLevel();
  }
  tickPeaks[id] = peak;
  return peak;
}

void HangoutRoomView::checkLevel(format::MixerEntry const& e) {
  if (check.entry()) return;
  if (isMic(e)) {
    if (!session.audio().microphoneLive()) {
      if (auto const failed = levelTest.start(session.audio().audioSettings().micDevice, [](std::int16_t*, std::size_t) {})) {
        say(*failed);
        return;
      }
    }
    say("Listening. Say something.");
  } else {
    auto const status = session.audio().sourceStatus(e.name);
    if (auto const refused = checkRefusal(e.name, static_cast<std::int32_t>(status.code), status.message)) {
      say(*refused);
      return;
    }
    session.audio().resetPeak(e.name);
    say("Listening to " + e.name);
  }
  check.start(e);
  if (!levelTimer.running()) levelTimer.start(100ms);
}

void HangoutRoomView::levelTick() {
  if (!mixerShown && !check.entry()) {
    levelTimer.stop();
    return;
  }
  tickPeaks.clear();
  if (mixerShown && IsShownOnScreen()) {
    auto const e = selectedMixerRow();
    float level = 0.0f;
    if (e && (e->state == kMicOn || e->state == kSourceSending)) {
      level = std::min(1.0f, takePeak(*e) * static_cast<float>(e->percent) / 100.0f);
    }
    mixerStrip->setLevel(level);
  }
  if (auto const& c = check.entry()) {
    auto const done = check.tick(takePeak(*c));
    if (!done) return;
    if (isMic(done->entry)) {
      levelTest.stop();
      say(checkResultText(done->entry, done->peak, session.audio().microphoneGain()));
      return;
    }
    auto const& sources = session.audio().extraInputs();
    auto const source = std::find_if(sources.begin(), sources.end(),
                                     [&](hangout::ExtraInput const& input) { return input.name == done->entry.name; });
    if (source != sources.end()) say(checkResultText(done->entry, done->peak, source->gain));
  }
}

}  // namespace talvoro::ui
