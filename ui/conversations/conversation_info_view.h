// The details page of a conversation: its picture, a summary, the actions on
// the group as a whole (add people, rename, photo, mute, leave), who may add
// people, the members with their roles and the pending invitations, with the
// actions on each member and invitation.
#pragma once

#include <wx/menu.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/ConversationDetail.h"
#include "ui/conversations/group_rules.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::realtime {
struct Event;
}

namespace talvoro::ui {

class PagePicture;

class MemberListSource : public FaceRows<sdk::models::ConversationParticipant> {
 public:
  std::string const* myId = nullptr;  // the view's

 protected:
  std::string id(sdk::models::ConversationParticipant const& member) const override;
  std::string text(sdk::models::ConversationParticipant const& member) const override;
  std::optional<Face> face(sdk::models::ConversationParticipant const& member) const override;
};

class InvitedListSource : public FaceRows<sdk::models::GroupInvitation> {
 protected:
  std::string id(sdk::models::GroupInvitation const& invitation) const override;
  std::string text(sdk::models::GroupInvitation const& invitation) const override;
  std::optional<Face> face(sdk::models::GroupInvitation const& invitation) const override;
};

class ConversationInfoView : public kit::ViewPanel {
 public:
  ConversationInfoView(wxWindow* parent, app::AppContext& ctx, std::int64_t conversationId);
  ~ConversationInfoView() override;

  // Makes, builds and pushes the page on the current tab's stack.
  static ConversationInfoView* open(app::AppContext& ctx, std::int64_t conversationId);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void load();
  void render();
  bool isGroup() const { return ui::isGroup(conversationDetail); }
  bool isManager() const { return ui::isManager(conversationDetail); }
  std::string groupName() const { return ui::groupName(conversationDetail); }
  void showPhoto();
  void changed(std::string const& text);

  // Members and invitations; the menus are built unshown.
  void showMemberActions();
  void showInvitationActions();
  std::unique_ptr<wxMenu> memberActionsMenu();
  std::unique_ptr<wxMenu> invitationActionsMenu();
  void setRole(std::string const& userId, std::string const& role, std::string const& name);
  void removeMember(std::string const& userId, std::string const& name);
  void cancelInvitation(std::string const& userId, std::string const& name);

  // The group as a whole.
  void rename();
  void showPhotoMenu();
  void uploadPhoto();
  void describePhoto();
  void removePhoto();
  void setMembersCanAdd(bool membersCanAdd);
  void showMute();
  std::unique_ptr<wxMenu> muteMenu();
  void leave();
  void addPeople();

  app::AppContext& ctx;
  std::int64_t conversationId;
  std::string myId;
  std::optional<sdk::models::ConversationDetail> conversationDetail;
  std::string photoStatus;
  bool uploadingPhoto = false;
  MemberListSource memberSource;
  InvitedListSource invitedSource;
  kit::VirtualList* memberList = nullptr;
  kit::VirtualList* invitedList = nullptr;
  std::unique_ptr<PagePicture> picture;
  CancelScope requests;  // every request of the page; every answer counts
  Connection realtimeConnection;

 private:
  void onRealtime(realtime::Event const& event);
  void apply(sdk::models::ConversationDetail detail, std::uint64_t number);
  void announce(std::string const& text, bool interrupt = false);
  std::uint64_t loads = 0;    // numbers the loads
  std::uint64_t applied = 0;  // the newest load applied
};

}  // namespace talvoro::ui
