// The dialogs that shape a bubble: creating one, editing it (and archiving
// it from there), and inviting people into it. Each flow runs its dialog
// modally, sends its requests through the API client and speaks every
// outcome; a flow whose window went meanwhile calls nothing back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/result.h"
#include "format/bubble.h"
#include "kit/view_panel.h"
#include "sdk/models/Bubble.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::a11y {
class Announcer;
}

namespace talvoro::ui {

// The return code of the edit dialog's "Archive bubble…" button.
inline constexpr int kArchiveReturn = 6001;

// The body of the create and edit dialogs; `bubble` is the bubble edited
// (null when creating), which outlives the dialog.
class BubbleFormBody : public kit::ViewPanel {
 public:
  BubbleFormBody(wxWindow* parent, sdk::models::Bubble const* bubble, a11y::Announcer& announcer);

  void initUi() override;

  format::BubbleTier const& tier() const;
  // Brings the tier's explanation and the change notice up to date; the text to speak.
  std::string showTier();
  bool checkName();
  std::string name() const;
  std::string description() const;
  void showError(std::string const& text);

  sdk::models::Bubble const* bubble;
  a11y::Announcer& announcer;
};

// The submits of the create and edit dialogs, as the dialog calls them:
// `result` receives the bubble the server answered before done(true).
void submitCreate(app::AppContext& ctx, CancelToken form, BubbleFormBody* body,
                  std::optional<sdk::models::Bubble>& result, std::function<void(bool)> done);
void submitEdit(app::AppContext& ctx, CancelToken form, BubbleFormBody* body,
                std::optional<sdk::models::Bubble>& result, std::function<void(bool)> done);

void createBubble(wxWindow* parent, app::AppContext& ctx,
                  std::function<void(sdk::models::Bubble const&)> onCreated);

void editBubble(wxWindow* parent, app::AppContext& ctx, CancelToken token, sdk::models::Bubble bubble,
                std::function<void(sdk::models::Bubble const&)> onSaved, std::function<void()> onArchived);

void archiveBubble(wxWindow* parent, app::AppContext& ctx, CancelToken token, sdk::models::Bubble const& bubble,
                   std::function<void()> onArchived);

void inviteToBubble(wxWindow* parent, app::AppContext& ctx, sdk::models::Bubble bubble, std::function<void()> onDone);

}  // namespace talvoro::ui
