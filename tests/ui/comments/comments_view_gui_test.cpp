// The comment thread against the local service: pages and their requests,
// new comments from realtime events, posting text and voice comments and
// replies, the actions menu, deleting and playing voice comments.
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/testing.h>

#include "format/text.h"
#include "kit/form_dialog.h"
#include "tests/support/form_answer.h"
#include "tests/ui/comments/comments_view_fixture.h"

namespace talvoro::ui::testing {
namespace {

// Chooses the item labelled `label` in `menu`; false when there is none.
bool choose(wxMenu& menu, std::string const& label) {
  // The whole label has to match, with its "&" mnemonic and any shortcut after the tab. The
  // handler runs inside ProcessEvent, so what it does at once is done when this returns.
  for (auto* item : menu.GetMenuItems()) {
    if (item->GetItemLabel().ToStdString(wxConvUTF8) != label) continue;
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    menu.ProcessEvent(event);
    return true;
  }
  return false;
}

using talvoro::testing::WithForm;

// Rows run from oldest to newest, so older pages go in front and every loaded row moves down. The
// thread has 120 comments, read as 50, 50 and 20.
TEST_F(CommentsViewTest, PagesOlderCommentsInFrontAndKeepsTheSelection) {
  open(pondleOf(CommentRoutes::kBusyPondle, "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  EXPECT_EQ(sent("GET", "/pondles/p-talk/comments").back().target, "/pondles/p-talk/comments?limit=50");
  EXPECT_EQ(view->list->selectedRow(), 49u);  // the newest comment
  EXPECT_EQ(view->texts["status"]->GetLabel(), "50 comments, more available");

  // Taken before the next page loads, because the front of the list is a different comment
  // afterwards. This id is also the cursor the next request must carry.
  std::string const oldest = view->source.items.front().public_id;
  view->list->selectRow(0);
  view->list->onSelect(0);
  view->list->onSelect(0);  // again while the page loads: nothing more is sent
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 100; }));
  auto const gets = sent("GET", "/pondles/p-talk/comments");
  // One request for the first page and one for the two onSelect calls together: the second call
  // found the page already loading.
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].target, "/pondles/p-talk/comments?cursor=" + oldest + "&limit=50");
  // Compared by id, not by row: with 50 comments put in front, the comment that was row 0 is now
  // row 50.
  EXPECT_EQ(view->list->selectedId(), oldest);
  EXPECT_EQ(spoken().back(), "50 older comments");

  // The last page: 20 more, then nothing further is asked for.
  view->list->selectRow(0);
  view->list->onSelect(0);
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 120; }));
  EXPECT_EQ(spoken().back(), "20 older comments");
  EXPECT_EQ(view->texts["status"]->GetLabel(), "120 comments");
  view->list->selectRow(0);
  view->list->onSelect(0);
  // Waits a fixed time so that an unwanted fourth request would have a chance to show up before
  // the count is checked.
  settle([] { return false; }, 100ms);
  EXPECT_EQ(sent("GET", "/pondles/p-talk/comments").size(), 3u);
}

TEST_F(CommentsViewTest, NewCommentsAreFetchedSpokenAndRetriedOnce) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  // Forgets the request that loaded the first page, so that index 0 below is the one the event
  // caused.
  service.api.clearRequests();

  // Someone else's comment and the user's own arrive together.
  service.api.script("GET", "/pondles/p-talk/comments",
                     Reply::json(200, page({commentJson("c-new2", "u-me", "me", "mine"),
                                            commentJson("c-new1", "u-sam", "Sam", " hi ")})));
  services.realtime->events.emit(realtime::Event{"comment.new", {{"pondle_public_id", "p-talk"}}});
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 52; }));
  EXPECT_EQ(sent("GET", "/pondles/p-talk/comments")[0].target, "/pondles/p-talk/comments?limit=20");
  // The user's own comment is the newer of the two, yet the last thing spoken is Sam's: own
  // comments are added without being announced. The spaces around " hi " are trimmed for speech.
  EXPECT_EQ(spoken().back(), "Sam commented: hi");
  // The selection was on the last row, 49, before the two comments came, so it moves to the new
  // last row, 51.
  EXPECT_EQ(view->list->selectedRow(), 51u);  // it followed the end

  // A comment the service does not list yet: exactly one retry, once the
  // retry's time has passed.
  service.api.clearScripts();
  service.api.clearRequests();
  auto const spokenBefore = spoken().size();
  services.realtime->events.emit(realtime::Event{"comment.new", {{"pondle_public_id", "p-talk"}}});
  ASSERT_TRUE(settle([&] { return sent("GET", "/pondles/p-talk/comments").size() == 1; }));
  // The retry timer starts only after the answer has been handled. Moving the clock before it runs
  // would spend the 299 ms on no timer and break the count that follows.
  ASSERT_TRUE(settle([&] { return services.time.runningTimers() == 1; }));
  // The retry delay is the 300 ms default of open: at 299 ms there is still one request, and one
  // millisecond more brings the second.
  services.time.advance(299ms);
  EXPECT_EQ(sent("GET", "/pondles/p-talk/comments").size(), 1u);
  services.time.advance(1ms);
  ASSERT_TRUE(settle([&] { return sent("GET", "/pondles/p-talk/comments").size() == 2; }));
  settle([] { return false; }, 100ms);
  EXPECT_EQ(services.time.runningTimers(), 0u);  // no second retry
  // A further ten seconds would fire any timer the second empty answer had started, so the count
  // of two proves the retry is not repeated.
  services.time.advance(10s);
  settle([] { return false; }, 100ms);
  EXPECT_EQ(sent("GET", "/pondles/p-talk/comments").size(), 2u);
  EXPECT_EQ(spoken().size(), spokenBefore);

  // Another pondle's event and one with a wrong-typed id change nothing.
  services.realtime->events.emit(realtime::Event{"comment.new", {{"pondle_public_id", "p-other"}}});
  // The id is a number where a string is expected. The handler has to treat it as no match instead
  // of failing on the type.
  services.realtime->events.emit(realtime::Event{"comment.delete", {{"pondle_public_id", 5}}});
  settle([] { return false; }, 100ms);
  EXPECT_EQ(sent("GET", "/pondles/p-talk/comments").size(), 2u);
}

TEST_F(CommentsViewTest, AReplyPostsItsParentAndAFailureGivesTheTextBack) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  // A copy, because posting adds to the items and a reference into them could be left dangling.
  Comment const parent = view->source.items.back();
  view->composer->startReply(parent);
  EXPECT_TRUE(view->composer->texts["replying"]->IsShown());
  EXPECT_EQ(spoken().back(), "Replying to " + format::authorName(parent.author));

  auto* composer = view->composer->textboxes["composer"];
  composer->SetValue("  hi\n");
  view->composer->send();
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 51; }));
  auto const posts = sent("POST", "/pondles/p-talk/comments");
  ASSERT_EQ(posts.size(), 1u);
  // The body is compared as a whole string, so it also shows that the text was trimmed from "
  // hi\n" to "hi" and that no other field is sent.
  EXPECT_EQ(posts[0].body, R"({"parent_comment_id":")" + parent.public_id + R"(","text_content":"hi"})");
  EXPECT_EQ(spoken().back(), "Comment posted");
  EXPECT_FALSE(view->composer->texts["replying"]->IsShown());  // reply mode ended
  EXPECT_EQ(view->source.items.back().parent_comment_public_id, parent.public_id);

  service.api.script("POST", "/pondles/p-talk/comments", Reply::error(500, "INTERNAL", "Something broke"));
  composer->SetValue("failed");
  view->composer->send();
  // The box is emptied as soon as the text is on its way. No events are run between this send and
  // the next one, so the failure cannot arrive in between.
  EXPECT_EQ(composer->GetValue(), "");
  EXPECT_EQ(view->composer->buttons["send"]->GetLabel(), wxString::FromUTF8("Sending\xE2\x80\xA6"));
  // The box is empty by now, and still the answer is to wait: the post under way is what decides
  // the message.
  view->composer->send();  // a second send while the first is on its way
  EXPECT_EQ(spoken().back(), "Wait for the last comment to post");
  composer->SetValue("new");
  ASSERT_TRUE(settle([&] { return view->composer->buttons["send"]->GetLabel() == "Send"; }));
  // What was typed during the post is not lost: the failed text goes in front of it, on a line of
  // its own.
  EXPECT_EQ(composer->GetValue(), "failed\nnew");
  EXPECT_EQ(spoken().back(), "Comment not posted: Something broke");
  EXPECT_EQ(services.announcer.spoken.back().second, a11y::Priority::interrupt);
}

// The shortest clip that may be posted lies above 0.9 and at or below 1.0 seconds: the first is
// dropped without an upload, the second is sent.
TEST_F(CommentsViewTest, VoiceCommentsPostLongEnoughClipsOnly) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));

  view->composer->toggleRecording();
  EXPECT_EQ(spoken().back(), "Recording. Control Shift r posts it, Escape discards it.");
  EXPECT_EQ(view->composer->buttons["record"]->GetLabel(), "Stop and post");
  // The length is set after recording has started and before it is stopped, since stopping is when
  // the clip is judged.
  mic.seconds = 0.9;
  view->composer->toggleRecording();
  EXPECT_EQ(spoken().back(), "Too short to post");
  EXPECT_TRUE(uploads.empty());
  EXPECT_EQ(view->composer->buttons["record"]->GetLabel(), "Record audio comment");

  view->composer->toggleRecording();
  mic.seconds = 1.0;
  view->composer->toggleRecording();
  ASSERT_TRUE(settle([&] { return spoken().back() == "Audio comment posted"; }));
  EXPECT_EQ(uploads, std::vector<double>{1.0});
  auto const posts = sent("POST", "/pondles/p-talk/comments");
  ASSERT_EQ(posts.size(), 1u);
  // A voice comment outside reply mode sends the file's id alone, with neither a text nor a
  // parent.
  EXPECT_EQ(posts[0].body, R"({"audio_file_id":"af-1"})");
  EXPECT_EQ(view->source.items.back().content.type, "audio");
}

TEST_F(CommentsViewTest, ALostMicrophonePostsWhatWasRecorded) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  view->composer->toggleRecording();
  mic.seconds = 1.4;
  // State, length and lost flag are all set before the clock moves, so that the clip's next look
  // finds the loss complete. No second toggle is made: the clip has to stop and post by itself.
  mic.state = audio::Recorder::State::Stopped;
  mic.deviceLost = true;
  services.time.advance(250ms);  // the clip's next look at the microphone
  ASSERT_TRUE(settle([&] { return spoken().back() == "Audio comment posted"; }));
  EXPECT_EQ(uploads, std::vector<double>{1.4});
  // Kept in a variable because spoken returns a new vector on each call, and the iterators below
  // must belong to the same one.
  auto const said = spoken();
  auto const lost = std::find(said.begin(), said.end(), "Lost the microphone. Recording stopped.");
  ASSERT_NE(lost, said.end());
  // The search starts at the loss message, so it passes only if the posting was announced after
  // it.
  EXPECT_NE(std::find(lost, said.end(), "Posting audio comment"), said.end());
  EXPECT_EQ(view->composer->buttons["record"]->GetLabel(), "Record audio comment");
}

// A recording is the user's work: an upload or a post that fails keeps it
// to be sent again, as a failed text comment goes back into its box.
TEST_F(CommentsViewTest, AVoiceCommentThatDidNotGoIsKeptToSendAgain) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  auto const kept = std::string(" Control Shift r sends it again, Escape discards it.");

  uploadAnswer = Error{500, "http_500", "Couldn't upload.", ""};
  view->composer->toggleRecording();
  mic.seconds = 1.5;
  view->composer->toggleRecording();
  // The fake upload answers inside the toggle, so the failure can be checked without settling
  // first.
  ASSERT_EQ(uploadedFiles.size(), 1u);
  auto const file = uploadedFiles[0];
  EXPECT_EQ(spoken().back(), "Audio comment not posted: Couldn't upload." + kept);
  EXPECT_EQ(services.announcer.spoken.back().second, a11y::Priority::interrupt);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(view->composer->buttons["record"]->GetLabel(), "Send audio comment again");

  // The upload goes, the post fails: still kept.
  uploadAnswer = std::string("af-2");
  Reply broken = Reply::error(500, "INTERNAL", "Broke");
  // The scripted failure is used up by one post; the next one reaches the service's normal route
  // and succeeds.
  broken.times = 1;
  service.api.script("POST", "/pondles/p-talk/comments", broken);
  // While a recording is kept, the toggle sends it again instead of starting a new one.
  view->composer->toggleRecording();
  // The service's "Broke" gets a full stop before the hint is added, while "Couldn't upload."
  // above already had one and gets no second.
  ASSERT_TRUE(settle([&] { return spoken().back() == "Audio comment not posted: Broke." + kept; }));
  EXPECT_TRUE(std::filesystem::exists(file));

  // Sent again, the same recording goes and its file with it.
  view->composer->toggleRecording();
  ASSERT_TRUE(settle([&] { return spoken().back() == "Audio comment posted"; }));
  // Three uploads of one file: the one that failed, the one whose post failed, and the last. A
  // failed post does not reuse the id already received; the file is uploaded again.
  EXPECT_EQ(uploads, (std::vector<double>{1.5, 1.5, 1.5}));
  EXPECT_EQ(uploadedFiles, (std::vector<std::filesystem::path>{file, file, file}));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(view->composer->buttons["record"]->GetLabel(), "Record audio comment");
  EXPECT_EQ(sent("POST", "/pondles/p-talk/comments").back().body, R"({"audio_file_id":"af-2"})");

  // Escape drops a kept recording; the record key then starts a new one.
  uploadAnswer = Error{500, "http_500", "Couldn't upload.", ""};
  // The first toggle starts a recording and the second stops it. The microphone still reports the
  // 1.5 seconds set earlier, so the clip is long enough to be uploaded, and that upload fails and
  // leaves it kept.
  view->composer->toggleRecording();
  view->composer->toggleRecording();
  auto const second = uploadedFiles.back();
  ASSERT_TRUE(std::filesystem::exists(second));
  // The key is handed to the view as a char hook event, the form in which wxWidgets offers a key
  // to a window's handlers before the usual key events.
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(view);
  view->GetEventHandler()->ProcessEvent(escape);
  EXPECT_EQ(spoken().back(), "Audio comment discarded");
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(view->composer->buttons["record"]->GetLabel(), "Record audio comment");
  view->composer->toggleRecording();
  EXPECT_EQ(spoken().back(), "Recording. Control Shift r posts it, Escape discards it.");
}

TEST_F(CommentsViewTest, AVoiceCommentGoesThroughTheUploadExchange) {
  // Has to come before open, which puts the fake upload in place only when this is false.
  realUploads = true;
  localservice::UploadRoutes::Processing quick;
  quick.time = 0ms;
  service.uploads.setProcessing(quick);
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  view->composer->toggleRecording();
  mic.seconds = 1.2;
  view->composer->toggleRecording();
  // The upload now needs real answers, so the progress message is still the last one spoken when
  // the toggle returns.
  EXPECT_EQ(spoken().back(), "Posting audio comment");
  ASSERT_TRUE(settle([&] { return spoken().back() == "Audio comment posted"; }, 10s));

  // Create, complete and the status (asked again while still processing),
  // then the comment with the file (the file itself goes to the storage host).
  std::vector<std::string> steps;
  for (auto const& r : service.api.requests()) {
    // Keeps the posts and the status requests; other reads, such as the page of comments, would
    // only blur the order of steps.
    if (r.method != "POST" && r.path.rfind("/audiofiles", 0) != 0) continue;
    std::string const step = r.method + " " + r.path;
    // Equal steps in a row count once, so the list has four entries however often the status had
    // to be asked for.
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], "POST /uploads/audio/create");
  EXPECT_EQ(steps[1], "POST /uploads/audio/complete");
  // The service picks the file's id, so only the start of the path can be known in advance.
  EXPECT_EQ(steps[2].rfind("GET /audiofiles/", 0), 0u);
  EXPECT_EQ(steps[3], "POST /pondles/p-talk/comments");
  EXPECT_FALSE(service.storage.attempts().empty());
  auto const post = sent("POST", "/pondles/p-talk/comments").back();
  auto const body = nlohmann::json::parse(post.body);
  ASSERT_TRUE(body.contains("audio_file_id"));
  EXPECT_FALSE(body.contains("text_content"));
  EXPECT_EQ(view->source.items.back().content.type, "audio");
}

TEST_F(CommentsViewTest, AClosedThreadRefusesAndHidesTheComposer) {
  open(pondleOf(CommentRoutes::kClosedPondle, "u-lin", true));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 3; }));
  EXPECT_FALSE(view->composer->textboxes["composer"]->IsShown());
  EXPECT_FALSE(view->composer->buttons["record"]->IsShown());
  EXPECT_EQ(view->composer->texts["closed"]->GetLabel(), "Comments are closed.");
  // The controls are hidden, but the methods can still be called, so they have to refuse for
  // themselves and say why.
  view->composer->toggleRecording();
  EXPECT_EQ(spoken().back(), "Comments are closed");
  view->composer->startReply(view->source.items[0]);
  EXPECT_EQ(spoken().back(), "Comments are closed");

  // Opened again by a newer copy of the pondle.
  view->setPondle(pondleOf(CommentRoutes::kClosedPondle, "u-lin", false));
  EXPECT_TRUE(view->composer->textboxes["composer"]->IsShown());
  EXPECT_FALSE(view->composer->texts["closed"]->IsShown());
}

TEST_F(CommentsViewTest, TheMenuOfAnOwnTextCommentAndDeleting) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  // The address in the text is what puts the link item in the menu expected below.
  view->composer->textboxes["composer"]->SetValue("mine https://example.org");
  view->composer->send();
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 51; }));
  Comment const own = view->source.items.back();
  // Replying to the own comment gives it a child, so that deleting the parent can show what
  // happens to replies: 50 loaded, 52 after both posts, 51 after the deletion.
  view->composer->startReply(own);
  view->composer->textboxes["composer"]->SetValue("a reply");
  view->composer->send();
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 52; }));

  auto menu = view->actionsMenu(own);
  std::vector<std::string> labels;
  for (auto* item : menu->GetMenuItems()) labels.push_back(item->GetItemLabel().ToStdString(wxConvUTF8));
  // Reaction types are not loaded: no "Re&act"; own comment: "&Delete", no "Repor&t…".
  EXPECT_EQ(labels, (std::vector<std::string>{"&Reply\tEnter", "A&udio reply", "&View profile", "&Copy text",
                                               "Open lin&k\xE2\x80\xA6", "&Delete"}));

  view->remove(own.public_id);
  ASSERT_TRUE(settle([&] { return spoken().back() == "Comment deleted"; }));
  ASSERT_EQ(view->source.items.size(), 51u);
  EXPECT_EQ(view->source.items.back().parent_comment_public_id, own.public_id);  // the reply stays
  EXPECT_EQ(sent("DELETE", "/comments/").size(), 1u);
}

TEST_F(CommentsViewTest, SpacePlaysPausesAndResumesAndTheLatestCommentWins) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  std::vector<Comment> voices;
  for (auto const& row : view->source.items)
    if (row.content.type == "audio") voices.push_back(row);
  ASSERT_GE(voices.size(), 2u);
  // Long enough that the sound does not end by itself while the test pauses and resumes it.
  tone->seconds = 30;

  // A, then B before A's address arrives: only B plays.
  view->toggleAudio(voices[0]);
  view->toggleAudio(voices[1]);
  ASSERT_TRUE(settle([&] { return played.size() == 1; }));
  // Gives the answer for the first comment time to arrive late. Both addresses were asked for, but
  // only the latest choice may lead to a decoder.
  settle([] { return false; }, 100ms);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(sent("GET", "/comments/").size(), 2u);

  // A new menu is built on each call because the label shows the playing state of the moment. The
  // third item of a voice comment's menu is play or pause.
  auto state = [&] { return view->actionsMenu(voices[1])->FindItemByPosition(2)->GetItemLabel(); };
  ASSERT_TRUE(settle([&] { return state() == "&Pause\tSpace"; }));
  view->toggleAudio(voices[1]);
  EXPECT_EQ(spoken().back(), "Paused");
  EXPECT_EQ(state(), "&Play\tSpace");
  auto const before = spoken().size();
  view->toggleAudio(voices[1]);  // resumes silently
  ASSERT_TRUE(settle([&] { return state() == "&Pause\tSpace"; }));
  EXPECT_EQ(spoken().size(), before);
  // Still one decoder: resuming goes on with the sound already opened instead of fetching and
  // opening it again.
  EXPECT_EQ(played.size(), 1u);
}

TEST_F(CommentsViewTest, AnAudioAddressThatIsNoWebAddressIsNeverOpened) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  Comment voice;
  for (auto const& row : view->source.items)
    if (row.content.type == "audio") voice = row;
  // Stops here if the thread held no voice comment, since the scripted path below needs a real id.
  ASSERT_FALSE(voice.public_id.empty());
  service.api.script("GET", "/comments/" + voice.public_id + "/audio",
                     Reply::json(200, R"({"success":true,"data":{"signedUrl":"file:///etc/passwd","variant":"x"}})"));
  view->toggleAudio(voice);
  // The list is checked for being empty first, because back() on an empty vector is undefined.
  // Only the start of the message is compared; the reason after it is left open.
  ASSERT_TRUE(settle([&] { return !spoken().empty() && spoken().back().rfind("Couldn't play: ", 0) == 0; }));
  EXPECT_EQ(services.announcer.spoken.back().second, a11y::Priority::interrupt);
  // The decoder factory notes each source it is given, so an empty list proves the address was
  // refused before anything tried to open it.
  EXPECT_TRUE(played.empty());
}

// Notes the name the save dialog suggests and cancels it.
class CancelSaving : public wxExpectModalBase<wxFileDialog, CancelSaving> {
 public:
  explicit CancelSaving(std::string& suggested) : suggested(suggested) {}

 protected:
  // No dialog appears: the value returned here becomes the result of ShowModal. The method is
  // const, so the name goes out through a reference to the test's own string.
  int OnInvoked(wxFileDialog* dialog) const override {
    suggested = dialog->GetFilename().utf8_string();
    return wxID_CANCEL;
  }

 private:
  std::string& suggested;
};

TEST_F(CommentsViewTest, ReportingSomeoneElsesCommentSendsItsKindAndId) {
  // Two reasons are offered and only the first lists "comment" among its targets, so the dialog
  // must show one row.
  service.api.script("GET", "/reports/reasons", Reply::json(200, R"({"success":true,"data":[
      {"id":"1","key":"spam","label":"Spam","is_active":true,"target_types":["pondle","comment"]},
      {"id":"4","key":"impersonation","label":"Impersonation","is_active":true,"target_types":["profile"]}]})"));
  service.api.script("POST", "/reports", Reply::json(200, R"({"success":true,"data":{"id":"r-1","status":"open",
      "message":"Thanks","created_at":"2026-12-17T09:00:00Z"}})"));
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  Comment const other = view->source.items.back();
  ASSERT_NE(other.author.id, "u-me");

  auto menu = view->actionsMenu(other);
  bool onlyOneReason = false;
  bool shown = false;
  // The lambda returns nothing because ASSERT_TRUE leaves the function with a plain return. It
  // settles until the dialog has been shown, so the dialog comes up while the hook around this
  // call is still in place.
  auto report = [&] {
    ASSERT_TRUE(choose(*menu, "Repor&t\xE2\x80\xA6"));
    ASSERT_TRUE(settle([&] { return shown; }));
  };
  wxTEST_DIALOG(report(), WithForm([&](kit::FormDialog* dialog) {
                  shown = true;
                  auto& reasonList = *dialog->body->lists.begin()->second;
                  // Only the reasons a comment can have are listed.
                  onlyOneReason = reasonList.selectRow(0) && !reasonList.selectRow(1);
                  reasonList.selectRow(0);
                  dialog->submit();
                  // Events are run from inside the dialog's hook so that the report is answered
                  // before the dialog is closed with OK.
                  settle([&] { return !dialog->isBusy(); });
                  return wxID_OK;
                }));
  EXPECT_TRUE(onlyOneReason);
  auto const reports = sent("POST", "/reports");
  ASSERT_EQ(reports.size(), 1u);
  auto const body = nlohmann::json::parse(reports[0].body);
  EXPECT_EQ(body["target_type"], "comment");
  EXPECT_EQ(body["target_id"], other.public_id);
  // The reason's id arrives as the string "1" and is sent back as a number.
  EXPECT_EQ(body["reason_id"], 1);
  EXPECT_EQ(spoken().back(), "Report sent. Thank you.");
}

// The download itself is tested with the save function; here the menu item
// asks for this comment's audio and offers a name made from the pondle's title.
TEST_F(CommentsViewTest, SavingAnOwnVoiceCommentAsksForItsAudioAndAPlace) {
  open(pondleOf("p-talk", "u-ada"));
  ASSERT_TRUE(settle([&] { return view->source.items.size() == 50; }));
  view->composer->toggleRecording();
  mic.seconds = 1.5;
  view->composer->toggleRecording();
  ASSERT_TRUE(settle([&] { return spoken().back() == "Audio comment posted"; }));
  Comment const own = view->source.items.back();
  // Stored under the id the fake upload gave the posted comment, so the service has audio behind
  // the file this comment refers to.
  service.media.put("af-1", "OggS voice", "audio/ogg");

  auto menu = view->actionsMenu(own);
  std::string suggested;
  auto save = [&] {
    ASSERT_TRUE(choose(*menu, "&Save audio\xE2\x80\xA6"));
    // The dialog may come up only after the audio request is answered, so this waits until the
    // hook has noted a name.
    ASSERT_TRUE(settle([&] { return !suggested.empty(); }));
  };
  wxTEST_DIALOG(save(), CancelSaving(suggested));
  EXPECT_EQ(suggested, "Ask me anything comment");
  auto const asked = sent("GET", "/comments/");
  // Posting and listing use paths under "/pondles/", so the one request found here is the one made
  // by the menu item.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, "/comments/" + own.public_id + "/audio");
  EXPECT_EQ(spoken().back(), "Audio comment posted");  // a cancelled save says nothing
}

}  // namespace
}  // namespace talvoro::ui::testing
