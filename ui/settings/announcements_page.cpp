// The Announcements page: the speech output every announcement goes
// through (switched 400 ms after the last change, saved only when it
// starts) and desktop notices while Talvoro is in the background.
#include <chrono>

#include "a11y/announcer.h"
#include "base/timer.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rules.h"
#include "ui/shell/app_context.h"
#include "ui/shell/preferences.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

class AnnouncementsPage : public kit::ViewPanel {
 public:
  AnnouncementsPage(wxWindow* parent, app::AppContext& ctx)
      : kit::ViewPanel(parent),
        ctx(ctx),
        backends(ctx.announcer.availableBackends()),
        applyTimer(ctx.time, [this] { apply(); }) {}

  ~AnnouncementsPage() override {
    // Closing within the 400 ms applies the waiting change now, while the controls can still be
    // read; otherwise it would go with the timer.
    if (applyTimer.running()) apply();
  }

  void initUi() override {
    // "Automatic" takes item 0, so backends[i] is item i + 1. The names are read once, in the
    // constructor, which keeps the items and `backends` in step.
    std::vector<wxString> items{"Automatic"};
    for (auto const& name : backends) items.push_back(wxString::FromUTF8(name));
    // The callback ignores the item it is given, because apply() reads the control when the timer
    // fires and so gets the latest choice.
    addChoice({"Speech output", items, deviceSelection(backends, loadSpeechOutput()),
               [this](int) { applyTimer.startOnce(400ms); }, {"output", "main", 0}});
    addText({speaking(), {"speaking", "main", 0}});
    auto* notices = addCheckbox({"Show desktop notifications while Talvoro is in the background",
                                 loadDesktopNotifications(), [](bool on) { saveDesktopNotifications(on); },
                                 {"notifications", "main", 0}});
    addDescription({"A new message, or your turn in a game, while another window is in front.", notices,
                    {"notifications_about", "main", 0}});
  }

  wxString speaking() const { return wxString::FromUTF8(speakingText(ctx.announcer.backendName())); }

  // Runs from the timer or the destructor. The name is saved once selectBackend() accepts it, so a
  // refused one leaves the saved choice untouched for the way back.
  void apply() {
    // Needed for the call from the destructor, where the timer is still running.
    applyTimer.stop();
    auto* choice = choices.at("output");
    int const item = choice->GetSelection();
    std::string const name = deviceAt(backends, item);
    if (ctx.announcer.selectBackend(name)) {
      saveSpeechOutput(name);
      texts.at("speaking")->SetLabel(speaking());
      ctx.announcer.announce(speakingText(ctx.announcer.backendName()), a11y::Priority::normal);
      return;
    }
    // With nothing selected there is no item to name, so the label stays empty.
    std::string const label = item == wxNOT_FOUND ? std::string() : choice->GetString(item).utf8_string();
    std::string const saved = loadSpeechOutput();
    // The saved backend may be refused as well; the empty name is the last resort.
    if (!ctx.announcer.selectBackend(saved)) ctx.announcer.selectBackend("");
    choice->SetSelection(deviceSelection(backends, saved));
    // Read after the fallback, as the announcer may now report another backend than the one saved.
    texts.at("speaking")->SetLabel(speaking());
    ctx.announcer.announce(speechFailedText(label), a11y::Priority::interrupt);
  }

  app::AppContext& ctx;
  std::vector<std::string> backends;
  Timer applyTimer;
};

}  // namespace

kit::ViewPanel* announcementsPage(wxWindow* parent, app::AppContext& ctx) {
  return new AnnouncementsPage(parent, ctx);
}

}  // namespace talvoro::ui
