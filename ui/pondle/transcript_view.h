#pragma once
// The transcript of one pondle as read-only text; plays from the word at the
// caret and asks again while the transcript is being made.

#include <wx/event.h>

#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "kit/view_panel.h"
#include "sdk/models/Pondle.h"
#include "sdk/models/TranscriptData.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

class TranscriptView : public kit::ViewPanel {
 public:
  TranscriptView(wxWindow* parent, talvoro::app::AppContext& ctx, talvoro::sdk::models::Pondle pondle);

  // Pushes a new transcript view onto the current view stack.
  static void open(talvoro::app::AppContext& ctx, talvoro::sdk::models::Pondle const& pondle);
  // Ctrl+T opens the transcript; true when the key was taken.
  static bool openOnKey(talvoro::app::AppContext& ctx, wxKeyEvent const& event,
                        talvoro::sdk::models::Pondle const& pondle);

  wxWindow* initialFocus() override;
  void initUi() override;

  void load();
  void playFromCaret();

  // The 10-second poll; tests fire it instead of waiting.
  talvoro::Timer& pollTimer() { return timer; }

 private:
  void apply(talvoro::sdk::models::TranscriptData data);
  void seekOnceStarted(double start);

  talvoro::app::AppContext& ctx;
  talvoro::sdk::models::Pondle pondle;
  std::optional<talvoro::sdk::models::TranscriptData> transcript;
  // One token for the view's life, dropped with the view; never renewed.
  talvoro::CancelScope loading;
  talvoro::Timer timer;
  // Waits for a pondle started from a short position to play, then seeks.
  talvoro::Connection pendingSeek;
};

}  // namespace talvoro::ui
