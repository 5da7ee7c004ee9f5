// The people of one bubble by standing (members, join requests, invited,
// muted, banned) and, for its owner and moderators, what they may do to
// each: approve, turn down, promote, demote, mute, remove, ban, lift a ban,
// cancel an invite.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "base/cancel.h"
#include "base/timer.h"
#include "format/members.h"
#include "kit/view_panel.h"
#include "sdk/models/Bubble.h"
#include "sdk/models/BubbleMember.h"
#include "ui/bubbles/bubble_rules.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class BubbleMemberSource : public FaceRows<sdk::models::BubbleMember> {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit BubbleMemberSource(TimeSource const& time) : time(time) {}

 protected:
  std::string id(sdk::models::BubbleMember const& member) const override { return member.profile.id; }
  std::string text(sdk::models::BubbleMember const& member) const override;
  std::optional<Face> face(sdk::models::BubbleMember const& member) const override { return faceOf(member.profile); }

 private:
  TimeSource const& time;
};

class BubbleMembersView : public kit::ViewPanel {
 public:
  BubbleMembersView(wxWindow* parent, app::AppContext& ctx, std::string publicId,
                    std::optional<format::MemberList> list = std::nullopt);

  // Opens the member lists of the bubble with this public id at `list` on
  // the current tab; an empty id does nothing.
  static void open(app::AppContext& ctx, std::string const& publicId,
                   std::optional<format::MemberList> list = std::nullopt);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  std::string bubbleName() const;
  void showLists();
  void fillChoice();
  void loadList(bool chosen);
  void showActions();
  // The selected member's menu, unshown; none without a selection.
  std::unique_ptr<wxMenu> actionsMenu();
  void act(format::MemberAction action, sdk::models::BubbleMember const& member);

  app::AppContext& ctx;
  std::string const publicId;
  std::optional<sdk::models::Bubble> bubble;
  std::vector<format::MemberList> offered;
  format::MemberList current;
  std::uint64_t requestCount = 0;
  BubbleMemberSource source;
  kit::VirtualList* list = nullptr;
  CancelScope bubbleRequests;  // the bubble, its request count and actions: every answer counts
  CancelScope listLoad;        // the newest list load wins
  LoadOrder bubbleOrder;       // overlapping bubble loads: no older answer is applied
};

}  // namespace talvoro::ui
