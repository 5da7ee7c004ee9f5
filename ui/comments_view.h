// The comment thread of one pondle, embedded in the pondle's page. This build
// shows no comments yet: the panel only keeps its copy of the pondle.
#pragma once

#include "kit/view_panel.h"
#include "sdk/models/Pondle.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class CommentsView : public kit::ViewPanel {
 public:
  CommentsView(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle pondle);

  void initUi() override;
  // Replaces the thread's copy of its pondle; the comments are not reloaded.
  void setPondle(sdk::models::Pondle const& pondle);

  // The signed-in user manages the pondle's bubble; set by the pondle's page.
  bool moderator = false;

 private:
  app::AppContext& ctx;
  sdk::models::Pondle pondle;
};

}  // namespace talvoro::ui
