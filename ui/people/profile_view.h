// The page of one person: picture, a read-only summary box, the action
// buttons, the pinned pondles and the person's pondles. The same page serves
// someone else's profile, the user's own and a signed-out viewer.
#pragma once

#include <wx/button.h>
#include <wx/menu.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/FollowCounts.h"
#include "sdk/models/OwnProfileAvatars.h"
#include "sdk/models/Pondle.h"
#include "sdk/models/ProfileDetail.h"
#include "sdk/models/RelationshipStatus.h"
#include "ui/pictures/page_picture.h"
#include "ui/people/people_rules.h"
#include "ui/pondle/play_state_rows.h"
#include "ui/pondle/pondle_list_source.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

// The page keeps what it has learnt as its ProfileFacts.
class ProfileView : public kit::ViewPanel, public ProfileFacts {
 public:
  ProfileView(wxWindow* parent, app::AppContext& ctx, std::string profileId);

  // Makes the page on the current tab's stack and pushes it; an empty id or
  // no current stack makes nothing.
  static void open(app::AppContext& ctx, std::string const& userId);

  bool isSelf() const;
  std::string displayName() const;
  wxWindow* initialFocus() override;
  void initUi() override;

  void loadProfile();
  void loadCounts();
  void loadRelationship();
  void render();
  void toggleFollow();
  void editOwnProfile();
  void showMore();

  // The picture.
  bool photoAllowed() const;
  bool hasOwnPhoto() const;
  void showPhoto();
  void loadOwnPhotos();
  void showPhotoMenu();
  void uploadPhoto();
  // Uploads a chosen photo file (the second half of uploadPhoto).
  void sendPhoto(ChosenPhoto chosen);
  void describePhoto();
  void removePhoto();
  void photoChanged(std::string const& text);

  // The pins.
  void loadPins();
  void unpinSelected();

  // The menus as they would pop up; tests choose their items.
  std::unique_ptr<wxMenu> makeMoreMenu();
  std::unique_ptr<wxMenu> makePinMenu(std::optional<std::size_t> row);
  bool pinKey(wxKeyEvent& event);

  app::AppContext& ctx;
  std::string profileId;
  // One scope per kind of load (the newest wins); the actions' answers all
  // count, so they share one scope that only the page's end cancels.
  CancelScope profileLoad;
  CancelScope countsLoad;
  CancelScope relationshipLoad;
  CancelScope pinsLoad;
  CancelScope photosLoad;
  CancelScope actions;
  PondleListSource pins;
  kit::VirtualList* pinnedList = nullptr;
  std::unique_ptr<PagePicture> picture;
  std::optional<PlayStateRows> playStates;
  Connection followConnection;
  Connection blockConnection;
  kit::ViewPanel* feed = nullptr;  // the person's pondles; none where this build has no feeds

 private:
  ProfilePageState pageState() const;
  void setVisible(std::string const& key, Visibility visibility, wxWindow* focused);
  void setLabel(std::string const& key, std::string const& label);
  void playPin(std::size_t row);
};

}  // namespace talvoro::ui
