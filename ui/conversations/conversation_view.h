// The page of one conversation: its messages as spoken lines, oldest at the
// top and paged back as the top row is selected; writing, replying, copying,
// reporting and deleting; recording and playing voice messages; new messages
// spoken while the user looks, read marks, and the conversation's game table.
#pragma once

#include <wx/menu.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "audio/content_player.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "format/notice_merge.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "sdk/models/ConversationDetail.h"
#include "sdk/models/CreateMessageRequest.h"
#include "sdk/models/Message.h"
#include "ui/compose/voice_clip.h"
#include "ui/conversations/conversation_rules.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::games {
class VenueTable;
}
namespace talvoro::realtime {
struct Event;
}

namespace talvoro::ui {

class Avatars;

// The messages, oldest first.
class MessageListSource : public kit::ListRows<sdk::models::Message, MessageStore> {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit MessageListSource(TimeSource const& time) : time(time) {}
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;
  static std::vector<kit::ListColumn> columns();

  bool hidden(std::size_t row) const { return row < items.size() && isHidden(items[row], revealed); }

  std::set<std::int64_t> revealed;             // blocked senders' messages the user chose to see
  Avatars* avatars = nullptr;                  // not owned
  std::string me;                              // the signed-in user when the page was built

 protected:
  std::string id(sdk::models::Message const& message) const override { return std::to_string(message.id); }
  std::string text(sdk::models::Message const& message) const override;
  std::string cell(sdk::models::Message const& message, std::size_t column) const override;

 private:
  TimeSource const& time;
};

class ConversationView : public kit::ViewPanel {
 public:
  using Page = MessagePage;

  // What tests put in place of the recorder, the uploader and the decoder.
  struct Parts {
    VoiceClip::Parts clip;
    audio::ContentPlayer::Options player;
  };

  ConversationView(wxWindow* parent, app::AppContext& ctx, std::int64_t conversationId, wxString const& title,
                   Parts parts = {});
  ~ConversationView() override;

  // Focuses the page when it is the current view of the tab's stack,
  // otherwise makes, builds and pushes a new one.
  static void open(app::AppContext& ctx, std::int64_t conversationId, wxString const& title);
  // Asks the service for the direct conversation with this person and opens it.
  static void openDirect(app::AppContext& ctx, std::string const& userId, CancelToken token);
  // The message a "message.new" event carries, if it can be read.
  static std::optional<sdk::models::Message> messageFrom(nlohmann::json const& data);
  // Whether the user looks at this page now: the current view of its stack,
  // on screen, in the active window.
  bool watching() const;
  // How the page learns whether its window is the active one; replaceable,
  // as a bare X server has no window manager to activate windows.
  static std::function<bool(wxWindow* topLevel)>& activeWindowTest();

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void load(Page page);
  // `spoken`: the arrival will be announced.
  std::vector<sdk::models::Message> appendNew(std::vector<sdk::models::Message> const& incoming, bool spoken = false);
  void showCount();
  sdk::models::Message* selected();
  void setStatus(wxString const& text);

  // Sending, replies and message actions.
  void send();
  void postMessage(sdk::models::CreateMessageRequest const& request);
  void startReply(sdk::models::Message const& message);
  void cancelReply();
  void showActions();
  // The actions menu for the selection, unshown.
  std::unique_ptr<wxMenu> actionsMenu();
  void appendMessageActions(wxMenu& menu, sdk::models::Message const& message);
  void remove(std::int64_t messageId);

  // Detail, composer state, events and read marks.
  void loadDetail();
  void applyComposerState();
  bool canSend() const;
  bool mine(sdk::models::Message const& message) const;
  void onRealtime(realtime::Event const& event);
  void markReadIfWatching();

  // Voice messages.
  void toggleRecording();
  void sendVoice(double seconds);
  void discardRecording(bool announce);
  void recordingEnded(std::string const& error);
  void toggleAudio(sdk::models::Message const& message);

  // The game table.
  void renderGame();
  void startGame();

  app::AppContext& ctx;
  std::int64_t conversationId;
  std::optional<sdk::models::ConversationDetail> detail;
  MessageListSource source;
  kit::VirtualList* list = nullptr;
  CancelScope actions;   // everything but page loads; every answer counts
  CancelScope pageLoad;  // page loads: the newest wins
  std::optional<std::string> cursor;
  bool hasMore = false;
  bool loading = false;
  bool sending = false;
  bool loaded = false;
  bool removed = false;
  std::optional<sdk::models::Message> replyTarget;
  Connection eventsConnection;
  audio::ContentPlayer player;
  Connection speedConnection;
  Connection stopAllConnection;
  std::int64_t audioMessageId = 0;
  VoiceClip clip;
  std::int64_t lastReadMarked = -1;
  Timer readTimer;
  std::unique_ptr<games::VenueTable> venue;
  Connection venueConnection;
  std::string shownTableId;
  bool gameShown = false;
  Timer gameTimer;
  // Arrivals spoken while the user looks: a burst is told as one line.
  format::NoticeMerger arrivals;
  Timer arrivalTimer;

 private:
  void onListKey(wxKeyEvent& event, bool& handled);
  void onPageKey(wxKeyEvent& event, bool inComposer);
  void applyPage(Page page, std::vector<sdk::models::Message> items, bool more, std::optional<std::string> next);
  void onNewMessage(realtime::Event const& event);
  void tellArrival(format::SpokenNotice notice);
  void tellDueArrivals();
  void announce(std::string const& text, bool interrupt = false);
  wxString cannotSendText() const;
  std::uint64_t detailLoads = 0;    // numbers the detail loads
  std::uint64_t detailApplied = 0;  // the newest load applied
};

}  // namespace talvoro::ui
