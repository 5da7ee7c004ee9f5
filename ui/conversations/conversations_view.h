// The Messages tab: the user's conversations, 25 at a time as the selection
// reaches the last row, and above them the group invitations waiting for an
// answer (hidden while there are none). Realtime events reload them.
#pragma once

#include <wx/menu.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "kit/view_panel.h"
#include "sdk/models/ConversationListItem.h"
#include "sdk/models/MyGroupInvitation.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class Avatars;

class ConversationListSource : public kit::ListSource {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit ConversationListSource(TimeSource const& time) : time(time) {}
  std::size_t rowCount() const override { return items.size(); }
  std::string rowId(std::size_t row) const override;
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;
  static std::vector<kit::ListColumn> columns();

  std::vector<sdk::models::ConversationListItem> items;
  Avatars* avatars = nullptr;  // not owned

 private:
  TimeSource const& time;
};

class InvitationListSource : public kit::ListSource {
 public:
  std::size_t rowCount() const override { return items.size(); }
  std::string rowId(std::size_t row) const override;
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;

  std::vector<sdk::models::MyGroupInvitation> items;
};

class ConversationsView : public kit::ViewPanel {
 public:
  ConversationsView(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void load(bool first);
  void loadInvitations();
  void setStatus(wxString const& text);
  sdk::models::ConversationListItem* find(std::int64_t id);
  void open(std::size_t row);
  void showCount();
  // The actions on the selected conversation, all of them and the selected
  // invitation; the menus are built unshown.
  void showActions();
  std::unique_ptr<wxMenu> actionsMenu();
  void showInvitation();
  std::unique_ptr<wxMenu> invitationMenu();
  void answerInvitation(std::int64_t conversationId, bool join);
  void markRead(std::int64_t conversationId);
  void markAllRead();
  void mute(std::int64_t conversationId, std::optional<std::string> until);
  void archive(std::int64_t id);

  app::AppContext& ctx;
  ConversationListSource conversations;
  InvitationListSource invitations;
  kit::VirtualList* list = nullptr;
  kit::VirtualList* invitationList = nullptr;
  CancelScope actions;   // invitations and actions; every answer counts
  CancelScope pageLoad;  // page loads: the newest wins
  std::optional<std::string> cursor;
  bool hasMore = false;
  bool loading = false;
  Connection realtimeConnection;

 private:
  void onRealtime(std::string const& type);
  void applyInvitations(std::vector<sdk::models::MyGroupInvitation> items, std::uint64_t number);
  std::uint64_t invitationLoads = 0;    // numbers the invitation loads
  std::uint64_t invitationsApplied = 0;  // the newest load applied
};

}  // namespace talvoro::ui
