// The entry screen of bubbles: the invitations the user has and the bubbles
// they belong to, with the ways to make and browse bubbles; and the browse
// page, every bubble most members first, fetched a page at a time as the
// user moves down. Signed out, the entry is the browse page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "kit/view_panel.h"
#include "ui/bubbles/bubble_list_source.h"
#include "ui/bubbles/bubble_rules.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class BubblesView : public kit::ViewPanel {
 public:
  BubblesView(wxWindow* parent, app::AppContext& ctx);

  // The user's bubbles when signed in, else the browse page, pushed on the current tab.
  static void open(app::AppContext& ctx);
  // The same view, unbuilt and unpushed, for the main window's directory.
  static kit::ViewPanel* make(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  app::AppContext& ctx;
  BubbleListSource mine;
  BubbleListSource invitations;
  kit::VirtualList* mineList = nullptr;
  kit::VirtualList* invitesList = nullptr;
  CancelScope actions;  // every answer counts while the view lives
  LoadOrder invitesOrder;
  LoadOrder mineOrder;
  bool loaded = false;

 private:
  void showInvites();
};

class BubbleBrowseView : public kit::ViewPanel {
 public:
  BubbleBrowseView(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override { load(true); }
  void initUi() override;
  void load(bool first);

  app::AppContext& ctx;
  BubbleListSource bubbles;
  kit::VirtualList* list = nullptr;
  CancelScope pageLoad;  // the newest load wins
  std::optional<std::string> cursor;
  bool more = false;
  bool loading = false;
};

}  // namespace talvoro::ui
