/*
 * Builds the page for one person and keeps it current. initUi() creates the controls first, then
 * starts separate requests for the profile, pins, counts, relationship and own photos. Apart from
 * the pins, which fill their own list, each answer is stored among the page's facts and followed
 * by render(), which works out the summary, labels and most button states from all the facts
 * again, so answers may arrive in any order. Follow and block signals from elsewhere in the
 * program take the same path. Actions send a request and mostly leave the page alone until an
 * answer or a signal brings the new state.
 */
#include "ui/people/profile_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "format/pondle.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/FollowCountsResponse.h"
#include "sdk/models/OwnProfileAvatarsResponse.h"
#include "sdk/models/PinActionResponse.h"
#include "sdk/models/ProfileAvatarResponse.h"
#include "sdk/models/ProfileDetailSuccessResponse.h"
#include "sdk/models/ProfilePinsResponse.h"
#include "sdk/models/RelationshipStatusResponse.h"
#include "sdk/models/UpdatePhotoDescription.h"
#include "ui/conversations/conversation_view.h"
#include "ui/pictures/face.h"
#include "ui/people/follow_list_view.h"
#include "ui/pictures/page_picture.h"
#include "ui/people/people_actions.h"
#include "ui/people/profile_editor.h"
#include "ui/shell/report_dialog.h"
#include "ui/shell/view_directory.h"
#include "ui/pondle/transcript_view.h"
#include "kit/screen.h"

namespace talvoro::ui {

namespace models = sdk::models;

namespace {

// ControlDown() means the Command key on macOS, so RawControlDown() is needed as well to notice
// the physical Control key there.
bool noModifier(wxKeyEvent const& event) {
  return !event.ControlDown() && !event.RawControlDown() && !event.AltDown() && !event.ShiftDown() &&
         !event.MetaDown();
}

// The pondle page is made by a library that builds on this one: it is
// reached through the directory, as is the feed of the person's pondles.
void openPondle(app::AppContext& ctx, models::Pondle const& pondle) {
  // The entry is empty until a library fills it in; calling an empty one would fail, so the user
  // is told instead.
  auto const& open = app::views().pondle;
  if (!open) {
    ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
    return;
  }
  open(ctx, pondle);
}

}  // namespace

// ---- Opening and building ----------------------------------------------------

ProfileView::ProfileView(wxWindow* parent, app::AppContext& ctx, std::string profileId)
    : kit::ViewPanel(parent), ctx(ctx), profileId(std::move(profileId)), pins(ctx) {
  setTitle("Profile");
}

void ProfileView::open(app::AppContext& ctx, std::string const& userId) {
  if (userId.empty()) return;
  app::pushPage(ctx, "profile page", [&](wxWindow* parent) { return new ProfileView(parent, ctx, userId); });
}

// The second test matters when both ids are empty: they would compare equal, and a page without a
// person would pass for the user's own.
bool ProfileView::isSelf() const { return signedInUserId(ctx) == profileId && !profileId.empty(); }

// Gives a usable name even before the profile has loaded, so the block and unblock dialogs can be
// opened at once.
std::string ProfileView::displayName() const {
  return detail ? format::profileName(detail->full_name, detail->username) : "this person";
}

// Counting first avoids operator[], which would add a null entry if focus were asked for before
// initUi() has made the box.
wxWindow* ProfileView::initialFocus() { return textboxes.count("summary") ? textboxes["summary"] : ViewPanel::initialFocus(); }

// The order matters: controls first, then the signal handlers that use them, and the loads last,
// because their answers look controls up by key and expect to find them.
void ProfileView::initUi() {
  picture = std::make_unique<PagePicture>(layout.parent("main"), ctx.avatars);
  layout.add("main", picture->window(), 0, wxALL, 4);
  addTextbox({"Profile", wxString::FromUTF8("Loading…"), true, true, false, {}, {"summary", "main", 1}});

  addButton({"Follow", [this] { toggleFollow(); }, false, true, {"follow", "buttons", 0}});
  addButton({"Message", [this] { ConversationView::openDirect(ctx, profileId, actions.token()); }, false, true,
             {"message", "buttons", 0}});
  addButton({"Followers", [this] { FollowListView::open(ctx, profileId, format::FollowListKind::Followers); },
             false, true, {"followers", "buttons", 0}});
  addButton({"Following", [this] { FollowListView::open(ctx, profileId, format::FollowListKind::Following); },
             false, true, {"following", "buttons", 0}});
  addButton({"Playlists",
             [this] {
               // The playlists page also comes from the directory. It needs the stack as its
               // parent, so a missing stack is treated like a missing page.
               auto& make = app::views().playlists;
               if (!make || ctx.stack == nullptr) {
                 ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
                 return;
               }
               // The maker may still decline by returning null. Otherwise the view is built before
               // it is pushed, so the stack receives a page that already has its controls.
               auto* view = make(ctx.stack, ctx, profileId);
               if (view == nullptr) return;
               view->build();
               ctx.stack->push(view);
             },
             false, true, {"playlists", "buttons", 0}});
  addButton({wxString::FromUTF8("Edit profile…"), [this] { editOwnProfile(); }, false, true, {"edit", "buttons", 0}});
  addButton({wxString::FromUTF8("Profile photo…"), [this] { showPhotoMenu(); }, false, true, {"photo", "buttons", 0}});
  addButton({wxString::FromUTF8("More…"), [this] { showMore(); }, false, true, {"more", "buttons", 0}});

  // Sets the buttons for the time before any answer. Message and photo start hidden until render()
  // decides on them. render() never changes the visibility of edit and more, so what is chosen for
  // those two here stays.
  InitialButtons const shown = initialButtons(isSelf(), signedIn(ctx));
  buttons["follow"]->Show(shown.follow);
  buttons["message"]->Show(false);
  buttons["edit"]->Show(shown.edit);
  buttons["photo"]->Show(false);
  buttons["more"]->Show(shown.more);

  pinnedList = addList(
      {"Pinned", &pins, PondleListSource::columns(), false, kit::ListBackendDefault, {"pinned", "main", 0}});
  pinnedList->window()->SetMinSize(wxSize(-1, 90));
  // The row is checked against the items because the list may have been reloaded with fewer pins
  // since the row was counted.
  pinnedList->onActivate = [this](std::size_t row) {
    if (row < pins.items.size()) openPondle(ctx, pins.items[row]);
  };
  // makePinMenu() returns null when there is no valid row, and then nothing pops up. Otherwise the
  // local pointer owns the menu until PopupMenu() returns.
  pinnedList->onContextMenu = [this](std::optional<std::size_t> row) {
    auto menu = makePinMenu(row);
    if (menu) pinnedList->window()->PopupMenu(menu.get());
  };
  pinnedList->onKey = [this](wxKeyEvent& event) { return pinKey(event); };
  addText({"", {"pins_note", "main", 0}});

  // Emplaced here and not in the constructor because it needs a reference to the list, which
  // exists only from this point on.
  playStates.emplace(ctx, *pinnedList, pins);
  // A change concerning this person updates the button at once and fetches the counts again. On
  // the user's own page a change concerning somebody else matters too: following another person
  // alters the user's own counts, though not the relationship shown here.
  followConnection = ctx.followChanged.connect([this](std::string const& id, std::string const& status) {
    if (id == profileId) {
      relationship = withFollowStatus(relationship, status);
      render();
      loadCounts();
    } else if (isSelf()) {
      loadCounts();
    }
  });
  // The block is applied locally first, so the page reacts without waiting, and then the full
  // relationship is fetched to replace that local version. If the fetch fails, the local version
  // stands.
  blockConnection = ctx.blockChanged.connect([this](std::string const& id, bool blocked) {
    if (id != profileId) return;
    relationship = withBlocked(relationship, blocked);
    render();
    loadRelationship();
  });

  if (auto const& makeFeed = app::views().personFeed) {
    feed = makeFeed(layout.parent("main"), ctx, isSelf() ? "Your pondles" : "Pondles", profileId);
    if (feed != nullptr) {
      feed->build();
      layout.add("main", feed, 2, wxEXPAND, 0);
    }
  }

  loadProfile();
  loadPins();
  loadCounts();
  if (isSelf()) loadOwnPhotos();
  // A relationship exists only between a signed-in user and someone else. The pending flag goes up
  // before the request because loadRelationship() itself only takes it down; until then
  // photoAllowed() can tell "not known yet" from "known".
  if (signedIn(ctx) && !isSelf()) {
    relationshipPending = true;
    loadRelationship();
  }
}

// ---- Loads --------------------------------------------------------------------

void ProfileView::loadProfile() {
  ctx.api.call(
      sdk::endpoints::profile(sdk::UserId{profileId}), profileLoad.renew(), [this](Result<models::ProfileDetailSuccessResponse> answer) {
        // An error is kept only while there is no profile to show. When a reload fails after an
        // earlier success, the page goes on showing the older details.
        if (answer.ok())
          detail = std::move(answer).value().data;
        else if (!detail)
          loadError = answer.error().message;
        render();
      });
}

void ProfileView::loadCounts() {
  ctx.api.call(sdk::endpoints::followCounts(sdk::UserId{profileId}), countsLoad.renew(),
                                             [this](Result<models::FollowCountsResponse> answer) {
                                               // A failed load leaves the earlier counts in place;
                                               // render() runs either way.
                                               if (answer.ok()) counts = answer.value().data;
                                               render();
                                             });
}

void ProfileView::loadRelationship() {
  ctx.api.call(sdk::endpoints::relationship(sdk::UserId{profileId}), relationshipLoad.renew(),
                                                   [this](Result<models::RelationshipStatusResponse> answer) {
                                                     // Cleared on failure as well, otherwise the page
                                                     // would stay in its waiting state for good. The
                                                     // relationship itself changes only on success.
                                                     relationshipPending = false;
                                                     if (answer.ok()) relationship = answer.value().data;
                                                     render();
                                                   });
}

// ---- Rendering -----------------------------------------------------------------

ProfilePageState ProfileView::pageState() const {
  ProfilePageState state;
  state.self = isSelf();
  state.signedIn = signedIn(ctx);
  // Copies just the ProfileFacts part of this view into the same part of the state. A field added
  // to ProfileFacts is therefore carried along without a change here, while the values that are
  // not facts are set one by one around it.
  static_cast<ProfileFacts&>(state) = *this;
  state.now = ctx.time.now();
  return state;
}

// The key must belong to a button made in initUi(), since the pointer is used unchecked. `keep`
// leaves the button exactly as it is.
void ProfileView::setVisible(std::string const& key, Visibility visibility, wxWindow* focused) {
  wxButton* button = buttons[key];
  if (visibility == Visibility::keep) return;
  bool const show = visibility == Visibility::show;
  if (button->IsShown() == show) return;
  // Focus has to move before the button is hidden; a keyboard or screen reader user would
  // otherwise be left on a control that is no longer there. The summary box is a safe target
  // because this page never hides it.
  if (!show && focused != nullptr && kit::isInside(focused, button)) textboxes["summary"]->SetFocus();
  button->Show(show);
}

void ProfileView::setLabel(std::string const& key, std::string const& label) {
  wxString const text = wxString::FromUTF8(label);
  // Writing only real differences keeps repeated renders from touching a control that has not
  // changed.
  if (buttons[key]->GetLabel() != text) buttons[key]->SetLabel(text);
}

// Can be called after any change and as often as needed: it reads the facts afresh and writes only
// what differs, so a second call with the same facts leaves text and caret alone.
void ProfileView::render() {
  ProfileRender const r = renderProfile(pageState());
  // Without a title in the result, the present one stays, which is "Profile" at first.
  if (r.title && wxString::FromUTF8(*r.title) != getTitle()) setTitle(wxString::FromUTF8(*r.title));
  showPhoto();

  wxTextCtrl* box = textboxes["summary"];
  wxString const text = wxString::FromUTF8(r.summary);
  // Somebody may be reading in this box, so equal text is not written again. When it does change,
  // the caret is read beforehand, because replacing the text loses it, and caretAfter() picks the
  // new place from the old one and the new end. ChangeValue() is used because, unlike SetValue(),
  // it sends no text event.
  if (box->GetValue() != text) {
    long const caret = box->GetInsertionPoint();
    box->ChangeValue(text);
    box->SetInsertionPoint(caretAfter(caret, box->GetLastPosition()));
  }

  // Taken once, before any button is hidden. If hiding one button moves the focus to the summary,
  // the later calls still compare with the old window, which is not inside their buttons.
  wxWindow* focused = wxWindow::FindFocus();
  setVisible("follow", r.follow, focused);
  setLabel("follow", r.followLabel);
  setLabel("followers", r.followersLabel);
  setLabel("following", r.followingLabel);
  setVisible("message", r.message, focused);
  setVisible("photo", r.photo, focused);
  setLabel("photo", r.photoLabel);
  // Showing, hiding or relabelling buttons changes the room they need, so the page is laid out
  // once, after all of them.
  Layout();
}

// ---- Actions -------------------------------------------------------------------

void ProfileView::toggleFollow() {
  // Passes on the status as currently known and changes nothing on the page itself; the
  // followChanged handler in initUi() takes in the new one.
  followActions::toggle(ctx, actions.token(), profileId, format::followStatus(relationship));
}

void ProfileView::editOwnProfile() {
  // The editor starts from the loaded details, so it cannot open without them.
  if (!detail) {
    ctx.announcer.announce("Loading…", a11y::Priority::normal);
    return;
  }
  // What comes back is a Profile, which is not the ProfileDetail the page holds, so it is merged
  // into the existing details and shown without another request.
  editProfile(this, ctx, *detail, [this](models::Profile const& saved) {
    if (!detail) return;
    applySavedProfile(*detail, saved);
    render();
  });
}

// Made anew for each opening, so that it offers Block or Unblock according to the relationship at
// that moment.
std::unique_ptr<wxMenu> ProfileView::makeMoreMenu() {
  auto menu = std::make_unique<wxMenu>();
  if (!isBlocked(relationship)) {
    kit::appendMenuItem(*menu, wxString::FromUTF8("&Block…"),
                        [this] { blockActions::block(this, ctx, actions.token(), profileId, displayName()); });
  } else {
    kit::appendMenuItem(*menu, wxString::FromUTF8("Un&block…"),
                        [this] { blockActions::unblock(this, ctx, actions.token(), profileId, displayName(), {}); });
  }
  kit::appendMenuItem(*menu, wxString::FromUTF8("&Report…"),
                      [this] { reportContent(this, ctx, actions.token(), "profile", profileId, "this person"); });
  return menu;
}

// PopupMenu() returns only after the menu has closed, so a local owner lives long enough.
void ProfileView::showMore() {
  auto menu = makeMoreMenu();
  buttons["more"]->PopupMenu(menu.get());
}

// ---- The pinned list -------------------------------------------------------------

void ProfileView::playPin(std::size_t row) {
  if (row < pins.items.size()) ctx.playback.toggle(pins.items[row]);
}

// Play and Transcript hold their own copy of the pondle, so a reload of the pins while the menu is
// open cannot make them act on another one. The keys named after the tabs are those handled by
// pinKey().
std::unique_ptr<wxMenu> ProfileView::makePinMenu(std::optional<std::size_t> row) {
  if (!row || *row >= pins.items.size()) return nullptr;
  auto menu = std::make_unique<wxMenu>();
  auto const pondle = pins.items[*row];
  kit::appendMenuItem(*menu, "&Play\tSpace", [this, pondle] { ctx.playback.toggle(pondle); });
  kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this, pondle] { TranscriptView::open(ctx, pondle); });
  if (isSelf()) kit::appendMenuItem(*menu, "&Unpin\tDelete", [this] { unpinSelected(); });
  return menu;
}

// Returns true when the key has been dealt with. The transcript key is tried first and needs a
// valid row. Delete counts as handled on the user's own page even with nothing selected, while on
// another person's page it returns false. Space without a selected row returns false too.
bool ProfileView::pinKey(wxKeyEvent& event) {
  auto const row = pinnedList->selectedRow();
  if (row && *row < pins.items.size()) {
    if (TranscriptView::openOnKey(ctx, event, pins.items[*row])) return true;
  }
  int const key = event.GetKeyCode();
  if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && noModifier(event)) {
    if (!isSelf()) return false;
    unpinSelected();
    return true;
  }
  if (key == WXK_SPACE && noModifier(event)) {
    if (!row) return false;
    playPin(*row);
    return true;
  }
  return false;
}

void ProfileView::loadPins() {
  ctx.api.call(
      sdk::endpoints::profilePins(sdk::UserId{profileId}), pinsLoad.renew(),
          [this](Result<models::ProfilePinsResponse> answer) {
        // The old pins go whether or not the request succeeded. After a failure the split stays
        // empty and the limit 0, so the heading and the list are hidden.
        pins.items.clear();
        PinSplit split;
        std::int64_t maxPins = 0;
        if (answer.ok()) {
          // Only the shown part of the split enters the list; the hidden part is handed to
          // pinsNote() for the line below it.
          split = splitPins(answer.value().data.items);
          maxPins = answer.value().data.max_pins;
        }
        pins.append(split.shown);
        bool const any = !pins.items.empty();
        labels["pinned"]->Show(any);
        pinnedList->window()->Show(any);
        // The list must take in the new items before a row is selected. The first row is chosen
        // only if none is selected, so a selection that survives the reload is kept.
        pinnedList->refresh(true);
        if (any && !pinnedList->selectedRow()) pinnedList->selectRow(0);
        std::string const note = pinsNote(split.hidden, maxPins);
        texts["pins_note"]->SetLabel(wxString::FromUTF8(note));
        texts["pins_note"]->Show(!note.empty());
        Layout();
      });
}

void ProfileView::unpinSelected() {
  auto const row = pinnedList->selectedRow();
  if (!row || *row >= pins.items.size()) return;
  // The id is taken from the row now, so later changes to the list do not affect the request. The
  // row disappears only through the reload after a success; on failure the list stays as it was.
  ctx.api.call(sdk::endpoints::unpin(sdk::PondleId{pins.items[*row].public_id}), actions.token(), [this](Result<models::PinActionResponse> answer) {
    if (!answer.ok()) {
      ctx.announcer.announce("Couldn't unpin: " + answer.error().message, a11y::Priority::interrupt);
      return;
    }
    ctx.announcer.announce("Unpinned", a11y::Priority::normal);
    loadPins();
  });
}

// ---- The picture -------------------------------------------------------------------

bool ProfileView::photoAllowed() const { return ui::photoAllowed(relationshipPending, relationship); }

// The `ui::` is required: inside the class the plain name finds this member, which takes no
// argument, instead of the free function.
bool ProfileView::hasOwnPhoto() const { return ui::hasOwnPhoto(ownPhotos); }

// Does nothing until both the details and the picture control exist. faceOf() takes a Profile, so
// one is put together from the four fields copied here. While the photo is not allowed, the face
// goes through letterOnly() first.
void ProfileView::showPhoto() {
  if (!detail || !picture) return;
  models::Profile person;
  person.id = detail->id;
  person.full_name = detail->full_name;
  person.username = detail->username;
  person.avatar_url = detail->avatar_url;
  Face const face = faceOf(person);
  picture->show(photoAllowed() ? face : letterOnly(face));
}

void ProfileView::loadOwnPhotos() {
  ctx.api.call(sdk::endpoints::ownPhotos(), photosLoad.renew(),
                                                  [this](Result<models::OwnProfileAvatarsResponse> answer) {
                                                    if (answer.ok()) ownPhotos = answer.value().data;
                                                    render();
                                                  });
}

void ProfileView::showPhotoMenu() {
  // One upload at a time: while one is running, the button only says so and the menu stays closed.
  if (uploading) {
    ctx.announcer.announce("Uploading photo…", a11y::Priority::normal);
    return;
  }
  PhotoMenuOptions options;
  // Before the own photos have loaded, the status is an empty string.
  options.status = ownPhotos ? ownPhotos->upload_status : std::string();
  options.hasPhoto = hasOwnPhoto();
  options.onChange = [this] { uploadPhoto(); };
  options.onEditDescription = [this] { describePhoto(); };
  options.onRemove = [this] { removePhoto(); };
  popupPhotoMenu(buttons["photo"], options);
}

void ProfileView::uploadPhoto() {
  auto chosen = choosePhoto(this, ctx.announcer);
  if (chosen) sendPhoto(std::move(*chosen));
}

void ProfileView::sendPhoto(ChosenPhoto chosen) {
  // Raised before render() so that this render already knows of the upload, and lowered first
  // thing in the answer, whether it succeeded or failed.
  uploading = true;
  render();
  ctx.api.call(sdk::endpoints::uploadOwnPhoto(sdk::RawBody{chosen.contentType, std::move(chosen.data)}), actions.token(),
                                              [this](Result<models::ProfileAvatarResponse> answer) {
                                                uploading = false;
                                                if (!answer.ok()) {
                                                  // Some errors also reveal a new upload status. It is
                                                  // stored only if the own photos are already loaded,
                                                  // since there is nowhere to keep it otherwise.
                                                  if (auto status = uploadStatusAfter(answer.error()); status && ownPhotos)
                                                    ownPhotos->upload_status = *status;
                                                }
                                                render();
                                                // photoChanged() returns nothing, so this `return`
                                                // merely ends the handler and keeps the failure
                                                // message below for failures.
                                                if (answer.ok()) return photoChanged(uploadedText(answer.value().data.status));
                                                ctx.announcer.announce(photoFailure(answer.error(), kUploadFallback),
                                                                       a11y::Priority::interrupt);
                                              });
}

void ProfileView::describePhoto() {
  auto text = askPhotoDescription(this, wxString::FromUTF8(kPhotoDescriptionPrompt), currentPhotoDescription(ownPhotos));
  // Only a missing result stops here. An empty text is still a result and is sent as the
  // description.
  if (!text) return;
  models::UpdatePhotoDescription body;
  body.description = *text;
  ctx.api.call(sdk::endpoints::describeOwnPhoto(body), actions.token(),
                                              [this, sent = *text](Result<models::ProfileAvatarResponse> answer) {
                                                if (answer.ok()) return photoChanged(describedText(sent));
                                                ctx.announcer.announce(photoFailure(answer.error(), kDescribeFallback),
                                                                       a11y::Priority::interrupt);
                                              });
}

void ProfileView::removePhoto() {
  bool const confirmed = kit::confirm(this, {"Remove your profile photo?", wxString::FromUTF8(photoRemovalMessage(ownPhotos)),
                                             "Remove", "Cancel", true});
  if (!confirmed) return;
  ctx.api.call(sdk::endpoints::removeOwnPhoto(), actions.token(), [this](Result<models::DeletedResponse> answer) {
    if (answer.ok()) return photoChanged("Photo removed");
    ctx.announcer.announce(photoFailure(answer.error(), kRemoveFallback), a11y::Priority::interrupt);
  });
}

// Shared ending of a successful upload, description or removal. Both loads are needed: the details
// hold the address of the displayed picture, the own photos hold the upload status. Each calls
// render() when it answers.
void ProfileView::photoChanged(std::string const& text) {
  ctx.announcer.announce(text, a11y::Priority::normal);
  loadProfile();
  loadOwnPhotos();
}

}  // namespace talvoro::ui
