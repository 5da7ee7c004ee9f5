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
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class ConversationListSource : public FaceRows<sdk::models::ConversationListItem> {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit ConversationListSource(TimeSource const& time) : time(time) {}
  static std::vector<kit::ListColumn> columns();

 protected:
  std::string id(sdk::models::ConversationListItem const& item) const override;
  std::string text(sdk::models::ConversationListItem const& item) const override;
  std::string cell(sdk::models::ConversationListItem const& item, std::size_t column) const override;
  std::optional<Face> face(sdk::models::ConversationListItem const& item) const override;

 private:
  TimeSource const& time;
};

// The invitations' rows have no pictures.
class InvitationListSource : public FaceRows<sdk::models::MyGroupInvitation> {
 protected:
  std::string id(sdk::models::MyGroupInvitation const& invitation) const override;
  std::string text(sdk::models::MyGroupInvitation const& invitation) const override;
  std::optional<Face> face(sdk::models::MyGroupInvitation const&) const override { return std::nullopt; }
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
