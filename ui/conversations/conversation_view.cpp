/*
 * Runs one conversation's page: it pages messages in, sends text and voice, plays voice messages,
 * and shows the game button. Decisions such as what a key means or who may write come from the
 * rule functions, and the methods here carry them out on the widgets. Messages reach source.items
 * through applyPage for whole pages and appendNew for single arrivals. initUi builds the controls
 * before it connects signals and starts loads, because the handlers look the controls up by name.
 * Text and voice share one sending flag and both end in postMessage, and a late answer is checked
 * against current state where that state may have moved on.
 */
#include "ui/conversations/conversation_view.h"

#include "ui/conversations/conversation_info_view.h"

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "auth/auth_manager.h"
#include "format/conversation.h"
#include "games/venue_table.h"
#include "kit/form_dialog.h"
#include "kit/screen.h"
#include "kit/view_stack.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoints.h"
#include "sdk/models/AudioUrlSuccessResponse.h"
#include "sdk/models/ConversationDetailResponse.h"
#include "sdk/models/CreateConversationResponse.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/ListMessagesResponse.h"
#include "sdk/models/MarkReadResponse.h"
#include "sdk/models/MessageSuccessResponse.h"
#include "ui/games/game_table_view.h"
#include "ui/games/start_flows.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/shell/app_context.h"
#include "ui/shell/links.h"
#include "ui/shell/report_dialog.h"
#include "ui/shell/save_audio.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

using a11y::Priority;
using sdk::models::Message;

namespace {

bool signedIn(app::AppContext const& ctx) { return ctx.auth.state() == auth::AuthState::signedIn; }
// Empty while nobody is signed in. isOwn needs a non-empty sender id equal to this, so no message
// counts as the user's own then.
std::string userOf(app::AppContext const& ctx) { return signedIn(ctx) ? ctx.auth.session().userId : std::string(); }

// Converts by numeric value, so the player's states and format::PlayState must keep the same
// order. A state added to one of them has to be added to the other at the same place.
format::PlayState playState(audio::ContentPlayer const& player) {
  return static_cast<format::PlayState>(player.snapshot().state);
}

}  // namespace

// ---- The message list ----

std::string MessageListSource::text(sdk::models::Message const& message) const {
  // Revealed messages are remembered by id, not by row, so a reveal survives a reload or older
  // pages going in front.
  return format::messageLabel(message, time.now(), revealed.count(message.id) > 0);
}

std::string MessageListSource::cell(sdk::models::Message const& message, std::size_t column) const {
  return messageCell(message, column, isHidden(message, revealed), time.now());
}

kit::ListImages* MessageListSource::images() const { return avatars; }

// Gives -1 for a row past the end. A blocked sender gets the letter in place of the photo, and own
// messages and system lines get the blank picture.
int MessageListSource::rowImage(std::size_t row) const {
  if (row >= items.size()) return -1;
  auto const& m = items[row];
  switch (messageFace(m, me)) {
    case RowFace::Blank:
      return blankImage(avatars);
    case RowFace::Letter:
      return faceImage(avatars, letterOnly(faceOf(m.sender)));
    case RowFace::Photo:
      break;
  }
  return faceImage(avatars, faceOf(m.sender));
}

// The order here is the column index that cell() passes to messageCell, so the two must change
// together.
std::vector<kit::ListColumn> MessageListSource::columns() { return {{"From", 160}, {"Message", 440}, {"Time", 90}}; }

// ---- The page ----

ConversationView::ConversationView(wxWindow* parent, app::AppContext& ctx, std::int64_t conversationId,
                                   wxString const& title, Parts parts)
    : kit::ViewPanel(parent),
      ctx(ctx),
      conversationId(conversationId),
      source(ctx.time),
      player(std::move(parts.player)),
      clip(ctx, "talvoro-message", this, [this](std::string const& error) { recordingEnded(error); },
           std::move(parts.clip)),
      readTimer(ctx.time, [this] { markReadIfWatching(); }),
      gameTimer(ctx.time, [this] {
        // The timer exists from construction but the venue is made near the end of initUi, hence
        // the test.
        if (venue) venue->tick();
      }),
      arrivalTimer(ctx.time, [this] { tellDueArrivals(); }) {
  setTitle(title);
}

// The members are destroyed after this body, so the playback controller is told that the clip is
// gone while the player it is given still exists.
ConversationView::~ConversationView() {
  readTimer.stop();
  player.stop();
  ctx.playback.clipGone(player);
}

// Asking again for the conversation already in front only focuses it. The test looks at the
// current page alone, so a page for the same conversation deeper in the stack doesn't stop a new
// one from being pushed.
void ConversationView::open(app::AppContext& ctx, std::int64_t conversationId, wxString const& title) {
  if (ctx.stack == nullptr) {
    spdlog::warn("conversation {} not opened: no current view stack", conversationId);
    return;
  }
  if (auto* current = dynamic_cast<ConversationView*>(ctx.stack->current());
      current != nullptr && current->conversationId == conversationId) {
    ctx.stack->focusCurrent();
    return;
  }
  auto* view = new ConversationView(ctx.stack, ctx, conversationId, title);
  view->build();
  ctx.stack->push(view);
}

// Asks the service for the direct conversation first and opens the page from the answer. No page
// exists while the request runs, so the callback holds the context by pointer: the context must
// outlive the request, or the token must end it.
void ConversationView::openDirect(app::AppContext& ctx, std::string const& userId, CancelToken token) {
  if (ctx.stack == nullptr) {
    spdlog::warn("direct conversation not opened: no current view stack");
    return;
  }
  app::AppContext* context = &ctx;
  ctx.api.call(
      directConversationRequest(userId), std::move(token),
      [context, userId](Result<sdk::models::CreateConversationResponse> answer) {
        if (!answer) {
          context->announcer.announce("Can't send message: " + answer.error().message, Priority::interrupt);
          return;
        }
        auto const& conversation = answer.value().data.conversation;
        open(*context, conversation.id, wxString::FromUTF8(directTitle(conversation, userId)));
      });
}

// Logs only when the reader gave an error text. An event that simply carries no message yields
// none without a log line.
std::optional<Message> ConversationView::messageFrom(nlohmann::json const& data) {
  std::string error;
  auto message = messageOfEvent(data, &error);
  if (!message && !error.empty()) spdlog::warn("message.new: {}", error);
  return message;
}

// Returns the stored function by reference, so a caller can put another test in its place for the
// whole process. An empty function makes watching() answer false.
std::function<bool(wxWindow*)>& ConversationView::activeWindowTest() {
  static std::function<bool(wxWindow*)> test = [](wxWindow* top) {
    auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
    return frame != nullptr && frame->IsActive();
  };
  return test;
}

// True when the user can be taken to see the page: it is the stack's current page, it is shown on
// screen, and its top-level window is active. Both read marks and spoken arrivals depend on it, so
// loosening a condition would mark messages read, and speak them, behind the user's back.
bool ConversationView::watching() const {
  auto* self = const_cast<ConversationView*>(this);
  kit::ViewStack* stack = kit::ViewStack::of(self);
  if (stack == nullptr || stack->current() != self) return false;
  if (!kit::shownOnScreen(self)) return false;
  wxWindow* top = wxGetTopLevelParent(self);
  if (top == nullptr || !top->IsTopLevel()) return false;
  return activeWindowTest() && activeWindowTest()(top);
}

// The list is null until initUi has run, and the base class chooses the focus until then.
wxWindow* ConversationView::initialFocus() {
  return list != nullptr ? list->window() : kit::ViewPanel::initialFocus();
}

// Newest replaces the rows but, unlike First, leaves the selection alone when the list still has
// one.
void ConversationView::reload() {
  loadDetail();
  load(Page::Newest);
}

void ConversationView::initUi() {
  // "Game" is a first label: renderGame replaces it with the table's own text before it shows the
  // button.
  addButton({.label = "Game", .onClick = [this] {
               if (venue && venue->table)
                 GameTableView::open(ctx, venue->table->publicId, wxString::FromUTF8(venue->table->name));
             },
             .placement = {"game", "main"}});
  buttons["game"]->Hide();

  // Set before addList receives the source, which hands out the avatars and row pictures from
  // these two fields.
  source.avatars = &ctx.avatars;
  source.me = userOf(ctx);
  list = addList({.label = "Messages",
                  .source = &source,
                  .columns = MessageListSource::columns(),
                  .showColumns = false,
                  .backend = kit::ListBackendDataView,
                  .placement = {"", "main", 1}});
  // Reached by activating a row. The row is checked against the current items because the index
  // comes from the control, not from the store.
  list->onActivate = [this](std::size_t row) {
    if (row >= source.items.size()) return;
    switch (messageActivation(source.items[row], source.hidden(row))) {
      case ListKey::Reveal:
        source.revealed.insert(source.items[row].id);
        list->refresh(true);
        break;
      case ListKey::Reply:
        startReply(source.items[row]);
        break;
      default:
        break;
    }
  };
  // Reaching the top row loads the page before it, so there is no separate button for older
  // messages.
  list->onSelect = [this](std::size_t row) {
    if (wantsOlderMessages(row, hasMore, loading)) load(Page::Older);
  };
  // The row passed in is ignored: showActions builds the menu from the selected row, the same way
  // the button below does.
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onKey = [this](wxKeyEvent& event) {
    bool handled = false;
    onListKey(event, handled);
    return handled;
  };

  addButton({.label = wxString::FromUTF8("Message actions\u2026"), .onClick = [this] { showActions(); },
             .keyboardFocus = false, .placement = {"actions", "list_buttons"}});
  addText({wxString::FromUTF8("Loading messages\u2026"), {"status", "main", 0}});
  addText({"", {"replying", "main", 0}});
  wxTextCtrl* composer =
      addTextbox({.label = "Write a message", .value = "", .multiline = true, .placement = {"composer", "main", 0}});
  composer->SetMinSize(wxSize(-1, 60));
  // A sending key returns without Skip, which keeps the multiline box from also inserting a line
  // break. Other keys are skipped so that typing works.
  composer->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (composerSends(event.GetKeyCode(), event.GetModifiers())) {
      send();
      return;
    }
    event.Skip();
  });
  // A key press reaches this hook first and then, if skipped, travels up to the page's hook bound
  // below. onPageKey therefore runs twice for a key that the composer passes on, the second time
  // with inComposer false.
  composer->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) { onPageKey(event, true); });
  addButton({.label = "Send", .onClick = [this] { send(); }, .keyboardFocus = false,
             .placement = {"send", "composer_buttons"}});
  addButton({.label = "Record voice message", .onClick = [this] { toggleRecording(); }, .keyboardFocus = false,
             .placement = {"record", "composer_buttons"}});
  addButton({.label = "Cancel reply", .onClick = [this] { cancelReply(); }, .keyboardFocus = false,
             .placement = {"cancel_reply", "composer_buttons"}});
  addText({"", {"cannot_send", "main", 0}});
  texts["replying"]->Hide();
  buttons["cancel_reply"]->Hide();
  texts["cannot_send"]->Hide();
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) { onPageKey(event, false); });

  eventsConnection = ctx.realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
  // The page has a player of its own, so it copies the main player's speed once and then follows
  // its changes.
  player.setSpeed(ctx.playback.player().speed());
  speedConnection = ctx.playback.speedChanged.connect([this](float speed) { player.setSpeed(speed); });
  // The flag is set but never cleared here, since another listener may already have set it.
  // Resetting audioMessageId also makes an audio address still on its way be dropped when it
  // arrives.
  stopAllConnection = ctx.playback.stopAllRequested.connect([this](bool& stopped) {
    if (playback::stopPlayer(player)) stopped = true;
    audioMessageId = 0;
  });
  // Nothing else here reports that the window became active again, so a check each second marks
  // messages read once the user comes back to the page.
  readTimer.start(std::chrono::milliseconds(1000));

  // Runs before the detail has arrived, to give the controls a definite state. loadDetail's answer
  // runs it again with the real detail.
  applyComposerState();
  loadDetail();
  load(Page::First);

  venue = std::make_unique<games::VenueTable>(ctx.api, ctx.realtime, games::VenueTable::Place{"", conversationId},
                                              ctx.time);
  // Connected before start(), so that a change reported while the venue starts isn't missed.
  venueConnection = venue->changed.connect([this] { renderGame(); });
  venue->start();
  gameTimer.start(std::chrono::milliseconds(1000));
  // The page may have been hidden while the table changed, so showing it asks for the table again.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown() && venue) venue->refresh();
  });
}

void ConversationView::announce(std::string const& text, bool interrupt) {
  ctx.announcer.announce(text, interrupt ? Priority::interrupt : Priority::normal);
}

// ToggleAudio and Delete dereference the message, so messageListKey must give those two answers
// only when a message is selected. A key left unhandled stays with the list.
void ConversationView::onListKey(wxKeyEvent& event, bool& handled) {
  auto const row = list->selectedRow();
  Message* message = row && *row < source.items.size() ? &source.items[*row] : nullptr;
  bool const hidden = row && source.hidden(*row);
  // The user as the sign-in holds them now, not when the page was built.
  switch (messageListKey(event.GetKeyCode(), event.GetModifiers(), message, hidden, userOf(ctx))) {
    case ListKey::ToggleAudio:
      toggleAudio(*message);
      handled = true;
      return;
    case ListKey::Delete:
      remove(message->id);
      handled = true;
      return;
    default:
      return;
  }
}

// A case that returns swallows the key, and one that breaks falls through to Skip, which passes it
// on. A new case must choose between the two on purpose.
void ConversationView::onPageKey(wxKeyEvent& event, bool inComposer) {
  switch (pageKey(event.GetKeyCode(), event.GetModifiers(), inComposer, replyTarget.has_value(), clip.recording())) {
    case PageKey::CancelReply:
      cancelReply();
      return;
    case PageKey::ToggleRecording:
      toggleRecording();
      return;
    case PageKey::DiscardRecording:
      if (inComposer) break;  // the page's own hook discards
      discardRecording(true);
      return;
    case PageKey::Info:
      ConversationInfoView::open(ctx, conversationId);
      return;
    case PageKey::None:
      break;
  }
  event.Skip();
}

// Sets the label only when the text differs, to avoid needless change notices. SetLabelText
// escapes ampersands, so an error text such as "A & B" shows as written, and GetLabelText gives
// the same unescaped form to compare with.
void ConversationView::setStatus(wxString const& text) {
  auto* status = texts["status"];
  if (status != nullptr && status->GetLabelText() != text) status->SetLabelText(text);
}

void ConversationView::showCount() { setStatus(wxString::FromUTF8(messageCountLine(source.items.size(), hasMore))); }

// The pointer leads into source.items and can dangle after a reload or a removal. Use it at once,
// or copy the message as the menu actions do.
Message* ConversationView::selected() {
  if (list == nullptr) return nullptr;
  auto const row = list->selectedRow();
  return row && *row < source.items.size() ? &source.items[*row] : nullptr;
}

void ConversationView::load(Page page) {
  // Only Older gives way to a load that is running. First and Newest replace the rows, so they go
  // ahead whatever is under way.
  if (page == Page::Older && loading) return;
  loading = true;
  ctx.api.call<sdk::models::ListMessagesResponse>(
      sdk::endpoints::Messages::listMessages(sdk::ConversationId{conversationId}, messagePageQuery(page, cursor)),
          pageLoad.renew(),
      [this, page](Result<sdk::models::ListMessagesResponse> answer) {
        loading = false;
        // A failure leaves the rows, hasMore and the cursor as they were, so selecting the top row
        // again repeats the same request.
        if (!answer) {
          setStatus(wxString::FromUTF8("Couldn't load messages: " + answer.error().message));
          return;
        }
        auto& data = answer.value().data;
        applyPage(page, std::move(data.items), data.has_more, std::move(data.next_cursor));
      });
}

void ConversationView::applyPage(Page page, std::vector<Message> items, bool more, std::optional<std::string> next) {
  auto const grew = mergeMessagePage(source.items, std::move(items), page);
  // Both are stored before the list is touched: selecting a row can call onSelect, which reads
  // hasMore and may load with this cursor.
  hasMore = more;
  cursor = std::move(next);
  list->refresh(true);
  // A first page of 25 messages selects row 24, the newest. Older and Newest select a row only
  // when none is selected, so they don't pull the user away from the place being read.
  if (!source.items.empty() && (page == Page::First || !list->selectedRow()))
    list->selectRow(source.items.size() - 1);
  showCount();
  if (page == Page::Older && grew > 0) announce(olderMessagesLine(grew));
  // Must be set before the call below, which does nothing until a page has been applied.
  loaded = true;
  markReadIfWatching();
}

std::vector<Message> ConversationView::appendNew(std::vector<Message> const& incoming, bool spoken) {
  auto const row = list != nullptr ? list->selectedRow() : std::nullopt;
  // Worked out before the rows grow. With 25 messages and row 24 selected, 25 >= 25 holds, but
  // after one arrival the same test would be 25 >= 26 and fail. No selection counts as being at
  // the end.
  bool const atEnd = !row || *row + 1 >= source.items.size();
  // A sent message can come both in the answer to the send and as a realtime event. Whichever is
  // second finds the id held and adds nothing, so callers look at the returned list before they
  // speak.
  auto added = appendNewMessages(source.items, incoming);
  if (added.empty() || list == nullptr) return added;
  // Only rows at the end are new: the control adds them and leaves the row
  // under the focus alone, which a reload would rebuild and a screen reader
  // read out again.
  list->appendRows();
  bool const focused = wxWindow::FindFocus() == list->window();
  if (selectionFollowsNewMessages(atEnd, focused, spoken)) list->selectRow(source.items.size() - 1);
  showCount();
  return added;
}

// ---- Sending, replies, actions ----

void ConversationView::send() {
  auto* composer = textboxes["composer"];
  // The recording and busy checks come before takeText, so a refused press leaves the draft
  // untouched. Recording is refused without a word, since speech could end up in the recording.
  if (clip.recording()) return;
  if (sending) {
    announce(sendGuardText(SendGuard::Busy));
    return;
  }
  std::string const text = kit::takeText(composer);
  if (text.empty()) {
    announce(sendGuardText(SendGuard::Empty));
    return;
  }
  sdk::models::CreateMessageRequest request;
  request.text_content = text;
  if (replyTarget) request.parent_message_id = replyTarget->id;
  postMessage(request);
}

void ConversationView::postMessage(sdk::models::CreateMessageRequest const& request) {
  // Stays true until the answer comes, which makes send() and toggleRecording() refuse a second
  // message meanwhile. An audio file id marks the request as voice and selects the wording of the
  // answers below.
  sending = true;
  buttons["send"]->SetLabel(wxString::FromUTF8("Sending\u2026"));
  bool const voice = request.audio_file_id.has_value();
  std::string const text = request.text_content.value_or("");
  std::optional<std::int64_t> const parent = request.parent_message_id;
  ctx.api.call<sdk::models::MessageSuccessResponse>(
      sdk::endpoints::Messages::sendMessage(sdk::ConversationId{conversationId}, request), actions.token(),
      [this, voice, text, parent](Result<sdk::models::MessageSuccessResponse> answer) {
        sending = false;
        buttons["send"]->SetLabel("Send");
        if (!answer) {
          // The text was taken out of the box when sending began, so a failure puts it back. A
          // voice message has no text to restore.
          if (!voice) kit::restoreText(textboxes["composer"], text);
          announce((voice ? "Voice message not sent: " : "Message not sent: ") + answer.error().message, true);
          return;
        }
        appendNew({answer.value().data});
        // The user may pick another message to reply to while this one is on its way. If the
        // request answered message 7 and the pending reply is now to 9, the reply to 9 stays.
        if (sendEndsReply(parent, replyTarget ? std::optional<std::int64_t>(replyTarget->id) : std::nullopt))
          cancelReply();
        announce(voice ? "Voice message sent" : "Message sent");
      });
}

// Reads the reason from the visible line, so what is spoken matches what is shown. It uses find
// because operator[] would insert into the map and can't be called in a const method.
wxString ConversationView::cannotSendText() const {
  auto const found = texts.find("cannot_send");
  return found != texts.end() && found->second != nullptr ? found->second->GetLabelText() : wxString();
}

void ConversationView::startReply(Message const& message) {
  if (!canSend()) {
    announce(cannotSendText().utf8_string());
    return;
  }
  // Keeps a copy, so the reply survives the message leaving the list through a reload or a
  // deletion.
  replyTarget = message;
  texts["replying"]->SetLabelText(wxString::FromUTF8(replyingLine(message)));
  texts["replying"]->Show();
  buttons["cancel_reply"]->Show();
  Layout();
  textboxes["composer"]->SetFocus();
  announce("Replying to " + format::senderName(message.sender));
}

void ConversationView::cancelReply() {
  // Returning early when no reply is pending lets callers use this freely, without moving the
  // focus or laying the page out again.
  if (!replyTarget) return;
  replyTarget.reset();
  texts["replying"]->Hide();
  // Asked before Hide, because a hidden button can't keep the focus. The composer takes it over if
  // it is shown, so keyboard users aren't left without a place.
  bool const focused = wxWindow::FindFocus() == buttons["cancel_reply"];
  buttons["cancel_reply"]->Hide();
  Layout();
  if (focused && textboxes["composer"]->IsShown()) textboxes["composer"]->SetFocus();
}

// The message part comes first and is left out for system lines or when no row is selected. The
// separator depends on whether that part added anything, so the menu never starts with one.
std::unique_ptr<wxMenu> ConversationView::actionsMenu() {
  auto menu = std::make_unique<wxMenu>();
  Message* message = selected();
  if (message != nullptr && !format::isSystemLine(*message)) {
    appendMessageActions(*menu, *message);
    if (menu->GetMenuItemCount() > 0) menu->AppendSeparator();
  }
  for (auto const& item : pageMenu(canSend(), clip.recording())) {
    wxString label = wxString::FromUTF8(item.label);
    if (!item.shortcut.empty()) label += "\t" + wxString::FromUTF8(item.shortcut);
    switch (item.action) {
      case PageAction::Record:
        kit::appendMenuItem(*menu, label, [this] { toggleRecording(); });
        break;
      case PageAction::StartGame:
        kit::appendMenuItem(*menu, label, [this] { startGame(); });
        break;
      case PageAction::Info:
        kit::appendMenuItem(*menu, label, [this] { ConversationInfoView::open(ctx, conversationId); });
        break;
    }
  }
  return menu;
}

void ConversationView::showActions() {
  auto menu = actionsMenu();
  // PopupMenu returns when the menu has been dismissed, so the local pointer keeps the menu alive
  // for as long as it is open.
  if (list != nullptr) list->window()->PopupMenu(menu.get());
}

// The actions capture ids, texts or whole copies, never the reference: realtime events can change
// the list between building the menu and choosing from it.
void ConversationView::appendMessageActions(wxMenu& menu, Message const& message) {
  MessageMenuState const state{.own = mine(message),
                               .hidden = isHidden(message, source.revealed),
                               .canSend = canSend(),
                               .playing = audioMessageId == message.id && playState(player) == format::PlayState::Playing};
  std::int64_t const id = message.id;
  for (auto const& item : messageMenu(message, state)) {
    wxString label = wxString::FromUTF8(item.label);
    if (!item.shortcut.empty()) label += "\t" + wxString::FromUTF8(item.shortcut);
    std::function<void()> action;
    switch (item.action) {
      case MessageAction::Show:
        action = [this, id] {
          source.revealed.insert(id);
          list->refresh(true);
        };
        break;
      case MessageAction::PlayPause:
        action = [this, message] { toggleAudio(message); };
        break;
      case MessageAction::SaveAudio:
        action = [this, message] {
          saveAudio(this, ctx, actions.token(), savedAudioName(message),
                    sdk::endpoints::Messages::getMessageAudio(sdk::MessageId{message.id}, {}));
        };
        break;
      case MessageAction::Reply:
        action = [this, message] { startReply(message); };
        break;
      case MessageAction::Jump:
        // Reads replied_to at once, while the menu is built, so messageMenu must offer Jump only
        // for a message that has one.
        action = [this, target = message.replied_to->id] {
          if (!list->selectById(std::to_string(target))) announce("That message isn't loaded");
        };
        break;
      case MessageAction::Profile:
        action = [this, userId = message.sender.id] {
          auto& make = app::views().profile;
          // The profile page comes from a factory in the view directory, which may not be set. The
          // choice then does nothing.
          if (userId.empty() || ctx.stack == nullptr || !make) return;
          kit::ViewPanel* view = make(ctx.stack, ctx, userId);
          view->build();
          ctx.stack->push(view);
        };
        break;
      case MessageAction::Copy:
        action = [this, text = format::messageText(message)] {
          if (kit::copyText(wxString::FromUTF8(text)))
            announce("Copied");
          else
            announce("Couldn't use the clipboard", true);
        };
        break;
      case MessageAction::Links:
        // Adds its own items to the menu, one or more as the text requires, so continue skips the
        // shared append at the end of the loop.
        appendLinkItems(menu, this, ctx.announcer, format::messageText(message));
        continue;
      case MessageAction::Report:
        action = [this, id] { reportContent(this, ctx, actions.token(), "message", std::to_string(id), "this message"); };
        break;
      case MessageAction::Delete:
        action = [this, id] { remove(id); };
        break;
    }
    kit::appendMenuItem(menu, label, std::move(action));
  }
}

void ConversationView::remove(std::int64_t messageId) {
  // The page may go while the question is open: confirm then says no.
  if (!kit::confirm(this, {.title = "Delete this message?",
                           .message = "It's removed for everyone in the conversation.",
                           .confirmLabel = "Delete",
                           .cancelLabel = "Cancel",
                           .warning = true}))
    return;
  ctx.api.call<sdk::models::DeletedResponse>(
      sdk::endpoints::Messages::deleteMessage(sdk::MessageId{messageId}), actions.token(),
      [this, messageId](Result<sdk::models::DeletedResponse> answer) {
        if (!answer) {
          announce("Couldn't delete: " + answer.error().message, true);
          return;
        }
        // The row goes once the service has confirmed. A "deleted" event for the same message then
        // finds nothing to remove and doesn't redraw the list.
        removeMessage(source.items, messageId);
        list->refresh(true);
        showCount();
        announce("Message deleted");
      });
}

// ---- Detail, composer state, events, read marks ----

void ConversationView::loadDetail() {
  // Answers may come out of order: one older than the last applied is dropped.
  std::uint64_t const number = ++detailLoads;
  ctx.api.call<sdk::models::ConversationDetailResponse>(
      sdk::endpoints::Conversations::getConversation(sdk::ConversationId{conversationId}), actions.token(),
      [this, number](Result<sdk::models::ConversationDetailResponse> answer) {
        if (!answer) {
          spdlog::warn("conversation {}: {}", conversationId, answer.error().message);
          return;
        }
        // If loads 1 and 2 run together and 2 answers first, detailApplied becomes 2 and the
        // answer to 1 is dropped. A failed load doesn't touch detailApplied, so an earlier one can
        // still apply.
        if (number < detailApplied) return;
        detailApplied = number;
        detail = std::move(answer.value().data);
        std::string const title = detailTitle(*detail, userOf(ctx));
        // An empty title means the detail names nothing, and the title the page already has stays.
        if (!title.empty()) setTitle(wxString::FromUTF8(title));
        applyComposerState();
      });
}

// The ui:: is needed: inside the class, the member of the same name hides the free function.
bool ConversationView::canSend() const { return ui::canSend(signedIn(ctx), removed, detail); }

bool ConversationView::mine(Message const& message) const { return isOwn(message, userOf(ctx)); }

void ConversationView::applyComposerState() {
  bool const can = canSend();
  wxWindow* focus = wxWindow::FindFocus();
  // The focus is judged before anything below hides or moves it. cancelReply may pass it to the
  // composer, which is hidden a moment later, so the list takes it at the end.
  bool const moveFocus = !can && focus != nullptr &&
                         (focus == textboxes["composer"] || focus == buttons["send"] || focus == buttons["record"] ||
                          focus == buttons["cancel_reply"]);
  if (!can) {
    // Losing the right to write also ends a recording and a pending reply. A typed draft stays,
    // since the box is hidden, not cleared.
    if (clip.recording()) discardRecording(false);
    cancelReply();
  }
  if (auto* label = labels["composer"]) label->Show(can);
  textboxes["composer"]->Show(can);
  buttons["send"]->Show(can);
  buttons["record"]->Show(can);
  texts["cannot_send"]->SetLabelText(wxString::FromUTF8(cannotSendReason(signedIn(ctx), removed, detail)));
  texts["cannot_send"]->Show(!can);
  if (moveFocus && list != nullptr) list->focus();
  Layout();
}

void ConversationView::onRealtime(realtime::Event const& event) {
  auto const action = pageEventAction(event.type, event.data, conversationId);
  switch (action.kind) {
    case PageEvent::NewMessage:
      onNewMessage(event);
      return;
    case PageEvent::Deleted:
      if (removeMessage(source.items, action.messageId)) {
        list->refresh(true);
        showCount();
      }
      return;
    case PageEvent::Updated:
      // The event isn't used for its content: the detail is fetched again, which renews the title
      // and the right to write.
      loadDetail();
      return;
    case PageEvent::Removed:
      removed = true;
      applyComposerState();
      announce("You're no longer in this group.");
      return;
    case PageEvent::Ignore:
      return;
  }
}

void ConversationView::onNewMessage(realtime::Event const& event) {
  auto const message = messageFrom(event.data);
  if (!message) {
    // An event whose message can't be read still means that something arrived, so the newest page
    // is fetched instead.
    load(Page::Newest);
    return;
  }
  // Decided once and used twice: appendNew needs to know that the message will be spoken to decide
  // about the selection, and the announcement below depends on the same answer.
  bool const tells = !mine(*message) && watching();
  auto const added = appendNew({*message}, tells);
  // Speaks only what was really added, so a message that a page load had already brought in stays
  // silent.
  if (!added.empty() && tells) tellArrival(format::messageNotice(*message));
  markReadIfWatching();
}

// The first arrival of a quiet spell is spoken at once; those that follow
// within the window are spoken as one line when it closes.
void ConversationView::tellArrival(format::SpokenNotice notice) {
  // add() returns a line when the notice is to be spoken now. Otherwise the notice is held, and
  // the call below sets the timer that speaks it later.
  if (auto const now = arrivals.add(std::move(notice), ctx.time.steady())) announce(*now);
  tellDueArrivals();
}

void ConversationView::tellDueArrivals() {
  auto const at = ctx.time.steady();
  for (auto const& told : arrivals.due(at)) announce(told.text);
  auto const next = arrivals.nextDue();
  // A timer that is already running is left alone. When it fires, this method runs again and sets
  // the next wait itself.
  if (!next || arrivalTimer.running()) return;
  // Rounded up so the timer doesn't fire just before the notice is due: 12.3 ms becomes 13. The
  // minimum of 1 ms covers a time that is already reached, where the difference is zero or
  // negative.
  auto const wait = std::chrono::ceil<std::chrono::milliseconds>(*next - at);
  arrivalTimer.startOnce(std::max(std::chrono::milliseconds(1), wait));
}

void ConversationView::markReadIfWatching() {
  if (!loaded || !watching()) return;
  auto const target = readMarkTarget(source.items, userOf(ctx), lastReadMarked);
  if (!target) return;
  // Stored before the request goes out, so the check made each second doesn't send the same mark
  // again while the answer is awaited.
  lastReadMarked = *target;
  ctx.api.call<sdk::models::MarkReadResponse>(
      sdk::endpoints::Conversations::markConversationRead(sdk::ConversationId{conversationId}), actions.token(),
      [this](Result<sdk::models::MarkReadResponse> answer) {
        if (!answer) {
          spdlog::warn("mark conversation {} read: {}", conversationId, answer.error().message);
          return;
        }
        ctx.refreshCounts();
      });
}

// ---- Voice messages ----

void ConversationView::toggleRecording() {
  // Read before stop(), which ends the recording. voiceStep needs to know whether this press
  // finishes a recording or begins one, and the length is 0 when it begins one.
  bool const recording = clip.recording();
  double const seconds = recording ? clip.stop() : 0;
  switch (voiceStep(canSend(), recording, sending, seconds)) {
    case VoiceStep::Refuse:
      announce(cannotSendText().utf8_string());
      return;
    case VoiceStep::TooShort:
      discardRecording(false);
      announce("Too short to send");
      return;
    case VoiceStep::Send:
      sendVoice(seconds);
      return;
    case VoiceStep::Busy:
      announce(sendGuardText(SendGuard::Busy));
      return;
    case VoiceStep::Start:
      break;
  }
  // Stops this page's playback before recording starts, so a voice message being played doesn't
  // get recorded.
  player.stop();
  // start() returns an error text on failure. The button changes its label only after success, so
  // it never offers to send a recording that isn't running.
  if (auto const error = clip.start()) {
    announce("Couldn't record: " + *error, true);
    return;
  }
  buttons["record"]->SetLabel("Stop and send");
  announce(recordingStarted());
}

void ConversationView::sendVoice(double seconds) {
  buttons["record"]->SetLabel("Record voice message");
  // Set already for the upload, so no other message can be sent between the upload and the post.
  sending = true;
  announce("Sending voice message");
  // Taken now, because the user may cancel or change the reply while the upload runs. The message
  // answers what was chosen when it was sent.
  std::optional<std::int64_t> const parent = replyTarget ? std::optional<std::int64_t>(replyTarget->id) : std::nullopt;
  clip.upload(seconds, [this, parent](Result<std::string> uploaded) {
    // The recording goes whatever the answer: a failed one is not sent again.
    clip.discard();
    // Cleared for the failure path. After a successful upload postMessage sets it again within the
    // same callback, so no key press gets in between.
    sending = false;
    if (!uploaded) {
      announce("Voice message not sent: " + uploaded.error().message, true);
      return;
    }
    sdk::models::CreateMessageRequest request;
    request.audio_file_id = uploaded.value();
    request.parent_message_id = parent;
    postMessage(request);
  });
}

void ConversationView::discardRecording(bool announceIt) {
  clip.discard();
  // The button's label is reset here, so each way of dropping a recording must come through this
  // method or the button would keep saying "Stop and send".
  buttons["record"]->SetLabel("Record voice message");
  if (announceIt) announce("Voice message discarded");
}

// The clip calls this when a recording ends by itself. With no error text the user hears that it
// was discarded, and with one only the failure is spoken, not both.
void ConversationView::recordingEnded(std::string const& error) {
  discardRecording(error.empty());
  if (!error.empty()) announce("Recording failed: " + error, true);
}

void ConversationView::toggleAudio(Message const& message) {
  AudioStep const step = audioStep(audioMessageId == message.id, playState(player));
  if (step == AudioStep::Pause) {
    player.pause();
    announce("Paused");
    return;
  }
  // Keeps the main player and this clip from sounding together. The state is tested first because
  // togglePause on a paused player would start it.
  if (ctx.playback.player().snapshot().state == audio::ContentPlayer::State::Playing) ctx.playback.togglePause();
  std::string const label = format::senderName(message.sender) + ": voice message";
  if (step == AudioStep::Resume) {
    player.resume();
    ctx.playback.clipStarted(player, label);
    return;
  }
  // Set before the address is requested, so it names the latest choice. If message 7 is pressed
  // and then 9, the answer for 7 finds 9 here and is dropped instead of starting the wrong audio.
  audioMessageId = message.id;
  std::int64_t const id = message.id;
  ctx.api.call<sdk::models::AudioUrlSuccessResponse>(
      sdk::endpoints::Messages::getMessageAudio(sdk::MessageId{id}, {}), actions.token(),
      [this, id, label](Result<sdk::models::AudioUrlSuccessResponse> answer) {
        if (audioMessageId != id) return;
        if (!answer) {
          announce("Couldn't play: " + answer.error().message, true);
          return;
        }
        std::string const& url = answer.value().data.signedUrl;
        // The player also opens local paths; an address from the network
        // must never make it read a file of ours.
        if (!playback::playableAddress(url)) {
          announce("Couldn't play: The audio address isn't a web address.", true);
          return;
        }
        player.play(url, 0);
        ctx.playback.clipStarted(player, label);
      });
}

// ---- The game table ----

void ConversationView::renderGame() {
  // The first call shows the table as it already was, so gameOpenedLine is told not to announce it
  // as newly opened.
  bool const first = !gameShown;
  gameShown = true;
  wxButton* button = buttons["game"];
  auto const label = gameButtonLabel(venue ? venue->table : std::nullopt, venue && venue->yourTurn);
  if (!label) {
    // The focus leaves the button before it is hidden, so it lands on the list and not nowhere.
    if (wxWindow::FindFocus() == button && list != nullptr) list->focus();
    if (button->IsShown()) {
      button->Hide();
      Layout();
    }
    // With the id cleared, the next table is compared with an empty id and so counts as a new one.
    shownTableId.clear();
    return;
  }
  wxString const text = wxString::FromUTF8(*label);
  // The label comes with its ampersands doubled already, so SetLabel is right here and
  // SetLabelText would double them again. An unchanged label isn't set again.
  if (button->GetLabel() != text) button->SetLabel(text);
  if (!button->IsShown()) {
    button->Show();
    Layout();
  }
  // Compares with the table shown before, so shownTableId may be updated only after this line.
  // Reversed, no new table would ever be announced.
  std::string const line = gameOpenedLine(first, venue->table, shownTableId, userOf(ctx));
  if (!line.empty()) announce(line);
  shownTableId = venue->table->publicId;
}

void ConversationView::startGame() {
  auto const start = gameStart(venue ? venue->table : std::nullopt, detail);
  // The table is dereferenced below, so gameStart must set openExisting only when there is one.
  if (start.openExisting) {
    announce(start.line);
    GameTableView::open(ctx, venue->table->publicId, wxString::FromUTF8(venue->table->name));
    return;
  }
  wxWeakRef<ConversationView> self(this);
  startVenueGame(this, ctx, games::VenueTable::Place{"", conversationId}, start.askPace, actions.token(),
                 [self](std::string const& tableId, std::string const& title) {
                   // The page's token ends with it, but a dialog of the flow
                   // may have outlived it: check before touching the page.
                   if (!self) return;
                   // Asks for the table again, so the game button learns of the game just started.
                   if (self->venue) self->venue->refresh();
                   GameTableView::open(self->ctx, tableId, wxString::FromUTF8(title));
                 });
}

}  // namespace talvoro::ui
