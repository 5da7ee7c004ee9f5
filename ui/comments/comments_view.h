// The comment thread of one pondle, embedded in the pondle's page: the
// comments oldest first with older pages fetched at the top, new comments
// spoken as they arrive, and the actions on one comment with a player for
// voice comments; writing is the composer's (comment_composer.h).
#pragma once

#include <wx/menu.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/content_player.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "format/time.h"
#include "kit/view_panel.h"
#include "realtime/realtime_service.h"
#include "sdk/models/Comment.h"
#include "sdk/models/ListCommentsResponse.h"
#include "sdk/models/Pondle.h"
#include "ui/comments/comment_composer.h"
#include "ui/comments/comment_rules.h"
#include "ui/compose/voice_clip.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// The rows of the thread, oldest first; the view reads and changes `items` directly.
class CommentListSource : public FaceRows<Comment> {
 public:
  // The rows' ages are counted to ctx.time; the context outlives the source.
  explicit CommentListSource(app::AppContext& ctx);

  static std::vector<kit::ListColumn> columns();

  app::AppContext& ctx;

 protected:
  std::string id(Comment const& comment) const override { return comment.public_id; }
  std::string text(Comment const& comment) const override;
  std::string cell(Comment const& comment, std::size_t column) const override;
  std::optional<Face> face(Comment const& comment) const override { return faceOf(comment.author); }
};

class CommentsView : public kit::ViewPanel {
 public:
  using Page = CommentPage;

  // What a test may put in place of the real thing.
  struct Parts {
    VoiceClip::Parts clip;
    audio::ContentPlayer::Options player;
    std::chrono::milliseconds retryDelay{1500};
  };

  CommentsView(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle pondle);
  CommentsView(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle pondle, Parts parts);
  ~CommentsView() override;

  void initUi() override;
  // Replaces the thread's copy of its pondle and the composer's, which shows
  // or closes to match; the comments are not reloaded.
  void setPondle(sdk::models::Pondle const& pondle);

  // The signed-in user manages the pondle's bubble; set by the pondle's page.
  bool moderator = false;
  // How many comments the thread has, once its first page came; the page
  // shows it in place of the count the pondle was fetched with.
  std::optional<std::int64_t> count() const { return total; }
  // Told the new count whenever the thread's own changes move it.
  std::function<void(std::int64_t)> onCount;

  // Reading the thread.
  void load(Page page);
  void fetchNewest();
  std::vector<Comment> appendNew(std::vector<Comment> const& comments);
  void showCount();

  // Acting on one comment.
  std::optional<Comment> selected() const;
  // The actions menu of the comment, built and not shown; empty for none.
  std::unique_ptr<wxMenu> actionsMenu(Comment const& comment);
  void showActions();
  bool canDelete(Comment const& comment) const;
  void react(std::string const& commentId, std::string const& reactionType);
  void remove(std::string const& commentId);
  void toggleAudio(Comment const& comment);

  CommentListSource source;
  kit::VirtualList* list = nullptr;
  // Writing, replies and voice comments; made with the thread's controls.
  CommentComposer* composer = nullptr;

 private:
  void onEvent(realtime::Event const& event);
  bool onListKey(wxKeyEvent& event);
  void onViewCharHook(wxKeyEvent& event);
  void onPageLoaded(Page page, Result<sdk::models::ListCommentsResponse> answer);
  void countChanged(std::int64_t change);
  void setTextIfChanged(std::string const& key, wxString const& text);
  void goToParent(std::string const& parentId);
  void copyCommentText(std::string const& text);
  std::string userId() const;
  bool signedIn() const;

  app::AppContext& ctx;
  sdk::models::Pondle pondle;
  // One scope per kind: pages and the newest comments (the newest wins), a
  // voice comment's address (the last one asked for plays); the actions'
  // answers all count.
  CancelScope pageLoad;
  CancelScope newestLoad;
  CancelScope audioLoad;
  CancelScope actions;
  std::optional<std::string> nextCursor;
  bool hasMore = false;
  std::optional<std::int64_t> total;
  bool loading = false;
  Connection realtimeConnection;
  Timer retryTimer;
  bool retried = false;
  std::chrono::milliseconds retryDelay;
  audio::ContentPlayer player;
  Connection speedConnection;
  Connection stopConnection;
  std::string playingId;
  // Held for the composer until the thread builds it.
  VoiceClip::Parts clipParts;
};

}  // namespace talvoro::ui
