/*
 * Runs the room's mixer: the source list, the Level strip under it, the add button and the switch
 * for extra sources. build creates these controls, and render copies the state held by sound into
 * them; keys, menus and the strip change sound and leave the rows to render. One 100 ms timer
 * drives both the strip's meter and the spoken level check, and stops itself when the mixer is
 * hidden and no check is going. Sources are looked up by name throughout.
 */
#include "ui/hangouts/room_mixer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "audio/devices.h"
#include "hangout/audio_controls.h"
#include "hangout/send_mix.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "platform/audio/hub.h"
#include "ui/hangouts/hangout_prefs.h"
#include "ui/hangouts/room_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

// One name from a single-choice question; none when cancelled.
std::optional<std::string> chooseOne(wxWindow* parent, char const* caption, char const* message,
                                     std::vector<std::string> const& names) {
  wxArrayString items;
  for (auto const& name : names) items.Add(kit::fromUtf8(name));
  int const chosen = kit::chooseRow(parent, wxString::FromUTF8(message), caption, items);
  if (chosen < 0) return std::nullopt;
  return names[static_cast<std::size_t>(chosen)];
}

// Joins the stored input with its current status, looked up by name; the braces fill MixerSource
// in its declared order.
MixerSource sourceOf(hangout::AudioControls const& sound, hangout::ExtraInput const& input) {
  auto const status = sound.sourceStatus(input.name);
  return {input.kind, input.name, input.gain, static_cast<std::int32_t>(status.code), status.message};
}

}  // namespace

std::string MixerListSource::text(format::MixerEntry const& entry) const { return format::mixerLabel(entry); }

RoomMixer::RoomMixer(kit::ViewPanel& view, app::AppContext& ctx, hangout::AudioControls& sound,
                     std::function<void()> focusElsewhere)
    : view(view),
      ctx(ctx),
      sound(sound),
      focusElsewhere(std::move(focusElsewhere)),
      levelTest(audio::defaultHub()),
      levelTimer(ctx.time, [this] { levelTick(); }) {}

void RoomMixer::say(std::string const& text) { ctx.announcer.announce(text, a11y::Priority::normal); }
void RoomMixer::reply(std::string const& text) { ctx.announcer.announce(text, a11y::Priority::interrupt); }

void RoomMixer::build() {
  mixerList = view.addList({.label = "Mixer", .source = &mixerSource, .columns = {{"Source", 420}},
                            .placement = {"mixer", "main", 0}});
  mixerList->window()->SetMinSize(wxSize(-1, 90));
  mixerList->onSelect = [this](std::size_t) { showStrip(); };
  mixerList->onActivate = [this](std::size_t) { showActions(); };
  mixerList->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  mixerList->onKey = [this](wxKeyEvent& event) { return onKey(event); };
  mixerStrip = std::make_unique<LevelStrip>(&view, LevelStrip::Options{mixerList->window(), "Level", true, true, true});
  // The slider goes through applyLevel, which says nothing, while keys and menu presets use
  // setLevel, which speaks the percent.
  mixerStrip->onPercent = [this](int percent) {
    if (auto const e = selected()) applyLevel(*e, percent);
  };
  mixerStrip->onToggle = [this](bool on) {
    auto const e = selected();
    if (!e) return;
    // toggleSource flips the state it finds, so a switch that already matches the row must not
    // reach it. The strip is then set from the row again.
    if (on != rowOn(*e)) toggleSource(*e);
    showStrip();
  };
  mixerStrip->onRemove = [this] {
    if (auto const e = selected()) removeSource(*e);
  };
  view.layout.root()->Add(mixerStrip->sizer(), 0, wxEXPAND | wxALL, 4);
  view.addButton({"Add source…", [this] { showAddMenu(view.buttons.at("add_source")); }, false, true,
                  {"add_source", "mixer_row", 0}});
  view.addCheckbox({"Send extra sources", sound.extrasSending(),
                    [this](bool on) {
                      sound.setExtrasOn(on);
                      // Shows what sound reports after the change, which need not be the value
                      // asked for.
                      view.checkboxes.at("send_extras")->SetValue(sound.extrasSending());
                    },
                    {"send_extras", "mixer_row", 0}});
  shown = loadMixerShown();
}

// build does not create mixer_toggle, so that button must be on the view before the first call.
void RoomMixer::render() {
  auto* toggle = view.buttons.at("mixer_toggle");
  wxString const label = shown ? "Hide mixer" : "Show mixer";
  if (toggle->GetLabel() != label) toggle->SetLabel(label);
  auto* mixerLabel = view.labels.contains("mixer") ? view.labels.at("mixer") : nullptr;
  bool const changed =
      mixerLabel != nullptr ? mixerLabel->IsShown() != shown : mixerList->window()->IsShown() != shown;
  if (mixerLabel != nullptr) mixerLabel->Show(shown);
  mixerList->window()->Show(shown);
  view.layout.root()->Show(mixerStrip->sizer(), shown, true);
  view.buttons.at("add_source")->Show(shown);
  view.checkboxes.at("send_extras")->Show(shown);
  if (changed) view.Layout();
  if (!shown) return;

  std::vector<MixerSource> sources;
  for (auto const& input : sound.extraInputs()) sources.push_back(sourceOf(sound, input));
  auto rows = ui::mixerRows({sound.microphoneGain(), sound.microphoneLive(), sound.microphoneMuted()}, sources);
  // Equal rows skip the refresh, so a render with nothing new does not rebuild the list.
  if (rows != mixerSource.items) {
    mixerSource.items = std::move(rows);
    mixerList->refresh(true);
  }
  if (!mixerList->selectedRow() && !mixerSource.items.empty()) mixerList->selectRow(0);
  showStrip();
  auto* extras = view.checkboxes.at("send_extras");
  if (extras->GetValue() != sound.extrasSending()) extras->SetValue(sound.extrasSending());
  // levelTick stops the timer while the mixer is hidden, so showing it has to start it again.
  if (!levelTimer.running()) levelTimer.start(100ms);
}

void RoomMixer::setShown(bool shown_, bool focus) {
  wxWindow* focused = wxWindow::FindFocus();
  bool inside = false;
  for (wxWindow* w = focused; w != nullptr && !inside; w = w->GetParent()) inside = w == mixerList->window();
  inside = inside || mixerStrip->has(focused) || focused == view.buttons.at("add_source") ||
           focused == view.checkboxes.at("send_extras");
  // Focus moves away before render hides the control that has it. The list is searched through the
  // parents because the focused window may be a child of it.
  if (!shown_ && inside) focusElsewhere();
  if (shown != shown_) {
    shown = shown_;
    saveMixerShown(shown_);
  }
  render();
  if (!shown_) {
    say("Mixer hidden");
  } else if (focus) {
    mixerList->focus();
  }
}

// Returns a copy, so callers keep their entry when render replaces the rows. No list yet, no
// selection or an index past the rows gives none.
std::optional<format::MixerEntry> RoomMixer::selected() const {
  auto const row = mixerList != nullptr ? mixerList->selectedRow() : std::nullopt;
  if (!row || *row >= mixerSource.items.size()) return std::nullopt;
  return mixerSource.items[*row];
}

void RoomMixer::showStrip() { mixerStrip->show(stripRow(mixerStripRow(selected(), sound.microphoneLive()))); }

bool RoomMixer::onKey(wxKeyEvent& event) {
  auto const e = selected();
  if (!e) return false;
  int const key = event.GetKeyCode();
  int const modifiers = event.GetModifiers();
  // Modifiers must match exactly, so Ctrl+Shift+Right ends in false, unhandled. Steps past the
  // ends are clamped in setLevel: 195 + 10 becomes 200.
  if (modifiers == wxMOD_NONE && key == WXK_DELETE) {
    removeSource(*e);
  } else if (modifiers == wxMOD_NONE && key == WXK_SPACE) {
    toggleSource(*e);
  } else if (modifiers == wxMOD_CONTROL && key == WXK_RIGHT) {
    setLevel(*e, e->percent + 10);
  } else if (modifiers == wxMOD_CONTROL && key == WXK_LEFT) {
    setLevel(*e, e->percent - 10);
  } else {
    return false;
  }
  return true;
}

// Each action on the row captures its own copy of the entry, because e is gone once the menu is
// returned. Without a selected row there is no menu.
std::unique_ptr<wxMenu> RoomMixer::menu() {
  auto const e = selected();
  if (!e) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  for (auto const& item : ui::mixerMenu(*e, sound.microphoneLive(), sound.microphoneMuted())) {
    std::function<void()> action;
    switch (item.action) {
      case MixerAction::Toggle:
        action = [this, e = *e] { toggleSource(e); };
        break;
      case MixerAction::Level: {
        auto* presets = new wxMenu();
        for (auto const& preset : volumePresets(e->percent)) {
          kit::appendMenuItem(
              *presets, kit::fromUtf8(preset.label), [this, e = *e, v = preset.percent] { setLevel(e, v); }, menu.get());
        }
        // The menu takes ownership of presets here; continue then skips the plain item added below
        // the switch.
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

void RoomMixer::showActions() {
  // shownMenu keeps the menu alive until PopupMenu returns, which is after the menu closes.
  if (auto shownMenu = menu()) mixerList->window()->PopupMenu(shownMenu.get());
}

// The microphone flips its mute and gets no reply here. For a source, the old state comes from the
// entry and the status is read after the change, so the sentence can tell the outcomes apart:
// switched on with code 3, it is "Radio on, sending".
void RoomMixer::toggleSource(format::MixerEntry const& e) {
  if (isMic(e)) {
    sound.setMicMuted(!sound.microphoneMuted());
    return;
  }
  bool const wasOn = e.state != kSourceOff;
  sound.setSourceEnabled(e.name, !wasOn);
  auto const status = sound.sourceStatus(e.name);
  reply(sourceSwitchedText(e.name, wasOn, static_cast<std::int32_t>(status.code), status.message));
}

void RoomMixer::applyLevel(format::MixerEntry const& e, int percent) {
  float const gain = static_cast<float>(clampPercent(percent)) / 100.0f;
  if (isMic(e)) {
    sound.setMicGain(gain);
  } else {
    sound.setSourceGain(e.name, gain);
  }
}

// Clamps before speaking, so the percent said is the one applied: 200 + 10 is spoken as 200 and
// set as a gain of 2.0.
void RoomMixer::setLevel(format::MixerEntry const& e, int percent) {
  int const clamped = clampPercent(percent);
  applyLevel(e, clamped);
  reply(percentSentence(e.name, clamped));
}

void RoomMixer::removeSource(format::MixerEntry const& e) {
  if (isMic(e)) {
    say("The microphone stays in the mixer");
    return;
  }
  auto const selectedRow = mixerList->selectedRow();
  sound.removeSource(e.name);
  if (!mixerSource.items.empty()) mixerList->selectRow(rowAfterRemoval(selectedRow, mixerSource.items.size()));
  showStrip();
  say("Removed " + e.name);
}

void RoomMixer::showAddMenu(wxWindow* anchor) {
  wxMenu addMenu;
  kit::appendMenuItem(addMenu, "Input &device…", [this] { addDevice(); });
  kit::appendMenuItem(addMenu, "&App playing sound…", [this] { addApp(); });
  anchor->PopupMenu(&addMenu);
}

void RoomMixer::addDevice() {
  auto const devices = audio::inputDevices();
  if (devices.empty()) {
    say("No input devices found");
    return;
  }
  auto const chosen = chooseOne(&view, "Add input device",
                                "Choose the device to send, such as a second microphone or the monitor of an output.",
                                devices);
  if (chosen) addSource({hangout::ExtraInput::Device, *chosen, 1.0f, true});
}

void RoomMixer::addApp() {
  if (!hangout::appCaptureSupported()) {
    say("Sending one app's sound isn't on Linux yet. Add the monitor of an output as an input device instead.");
    return;
  }
  auto const apps = hangout::appsPlayingSound();
  if (apps.empty()) {
    say("No apps are playing sound right now. Start the app's audio, then try again.");
    return;
  }
  auto const chosen = chooseOne(&view, "Add app", "Choose the app to send. Only its sound goes out.", apps);
  if (chosen) addSource({hangout::ExtraInput::App, *chosen, 1.0f, true});
}

void RoomMixer::addSource(hangout::ExtraInput input) {
  // Copied first, because input is moved from in the next call and the name is still needed
  // afterwards.
  std::string const name = input.name;
  if (!sound.addSource(std::move(input))) {
    say(name + " is already in the mixer");
    return;
  }
  auto const status = sound.sourceStatus(name);
  auto const text = addedText(name, static_cast<std::int32_t>(status.code), status.message, sound.extrasSending());
  // This id must match the one mixerRowId builds for a source.
  mixerList->selectById("source:" + name);
  showStrip();
  mixerList->focus();
  say(text);
}

// Keeps one reading per row and tick, so the strip and a check on the same row share a peak
// instead of taking two. For the microphone, a running levelTest comes before the session's level;
// with neither, the peak is 0.
float RoomMixer::takePeak(format::MixerEntry const& e) {
  auto const id = mixerRowId(e);
  if (auto const known = tickPeaks.find(id); known != tickPeaks.end()) return known->second;
  float peak = 0.0f;
  if (!isMic(e)) {
    peak = sound.takePeak(e.name);
  } else if (levelTest.running) {
    peak = levelTest.level.load();
  } else if (sound.microphoneLive()) {
    peak = sound.microphoneLevel();
  }
  tickPeaks[id] = peak;
  return peak;
}

void RoomMixer::checkLevel(format::MixerEntry const& e) {
  if (check.entry()) return;
  if (isMic(e)) {
    // takePeak uses the session's level only while the microphone is live, so otherwise levelTest
    // has to run. If it cannot start, its message is spoken and no check begins.
    if (!sound.microphoneLive()) {
      if (auto const failed = levelTest.start(sound.audioSettings().micDevice, [](std::int16_t*, std::size_t) {})) {
        say(*failed);
        return;
      }
    }
    say("Listening. Say something.");
  } else {
    auto const status = sound.sourceStatus(e.name);
    if (auto const refused = checkRefusal(e.name, static_cast<std::int32_t>(status.code), status.message)) {
      say(*refused);
      return;
    }
    sound.resetPeak(e.name);
    say("Listening to " + e.name);
  }
  // Comes after the refusals, so a refused check leaves none running. With the mixer hidden the
  // timer may be stopped, and the check needs its ticks.
  check.start(e);
  if (!levelTimer.running()) levelTimer.start(100ms);
}

void RoomMixer::levelTick() {
  // A running check keeps the timer going even when the mixer is hidden; its fifteen ticks last
  // about 1.5 seconds.
  if (!shown && !check.entry()) {
    levelTimer.stop();
    return;
  }
  // Without this, takePeak would go on returning the previous tick's readings.
  tickPeaks.clear();
  if (shown && view.IsShownOnScreen()) {
    auto const e = selected();
    float level = 0.0f;
    // A muted microphone or a source that isn't sending shows 0. Otherwise a peak of 0.8 at 150%
    // is 1.2 and shows as 1.
    if (e && (e->state == kMicOn || e->state == kSourceSending)) {
      level = std::min(1.0f, takePeak(*e) * static_cast<float>(e->percent) / 100.0f);
    }
    mixerStrip->setLevel(level);
  }
  if (auto const& c = check.entry()) {
    // The peak is taken before tick runs, as the last tick empties the optional that c refers to.
    auto const done = check.tick(takePeak(*c));
    if (!done) return;
    if (isMic(done->entry)) {
      levelTest.stop();
      say(checkResultText(done->entry, done->peak, sound.microphoneGain()));
      return;
    }
    auto const& sources = sound.extraInputs();
    auto const source = std::find_if(sources.begin(), sources.end(),
                                     [&](hangout::ExtraInput const& input) { return input.name == done->entry.name; });
    // The gain is the one in force now, so a level changed during the check counts; a source
    // removed meanwhile gets no result.
    if (source != sources.end()) say(checkResultText(done->entry, done->peak, source->gain));
  }
}

}  // namespace talvoro::ui
