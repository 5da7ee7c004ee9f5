// The composer on its own against the local service: the keys of its text
// box, what it hands the thread, and what closing the thread takes from it.
#include "tests/ui/comments/comments_view_fixture.h"
#include "ui/comments/comment_composer.h"

namespace talvoro::ui::testing {
namespace {

class CommentComposerTest : public CommentsViewTest {
 protected:
  CommentComposer* compose(sdk::models::Pondle pondle) {
    VoiceClip::Parts clip;
    clip.makeRecorder = [this] { return std::make_unique<FakeDevice>(mic); };
    clip.transfers.uploadFile = [this](std::filesystem::path, std::optional<double> seconds, CancelToken,
                                       upload::Uploader::ProgressCallback, upload::Uploader::DoneCallback done) {
      uploads.push_back(seconds.value_or(-1));
      done(uploadAnswer);
    };
    composer = new CommentComposer(frame.get(), ctx, pondle, std::move(clip));
    composer->onPosted = [this](Comment const& comment) { posted.push_back(comment); };
    composer->onRecordingStarts = [this] { ++recordingStarts; };
    composer->build();
    frame->Layout();
    return composer;
  }

  // A key pressed with the focus in the text box.
  void press(wxEventType type, int key, bool shift = false) {
    wxTextCtrl* box = composer->textboxes["composer"];
    wxKeyEvent event(type);
    event.m_keyCode = key;
    event.SetShiftDown(shift);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
  }

  std::vector<RecordedRequest> posts() { return sent("POST", "/pondles/p-talk/comments"); }

  CommentComposer* composer = nullptr;
  std::vector<Comment> posted;
  int recordingStarts = 0;
  Comment const sams = commentJson("c-sam", "u-sam", "Sam", "first").get<Comment>();
};

TEST_F(CommentComposerTest, EnterSendsEscapeEndsTheReplyAndThePostReachesTheThread) {
  compose(pondleOf("p-talk", "u-ada"));
  wxTextCtrl* box = composer->textboxes["composer"];
  composer->startReply(sams);
  EXPECT_EQ(composer->texts["replying"]->GetLabel(), "Replying to Sam. Escape cancels.");
  EXPECT_TRUE(composer->buttons["cancel_reply"]->IsShown());

  // Escape in the text box ends the reply and nothing else.
  press(wxEVT_CHAR_HOOK, WXK_ESCAPE);
  EXPECT_FALSE(composer->texts["replying"]->IsShown());
  EXPECT_FALSE(composer->buttons["cancel_reply"]->IsShown());
  EXPECT_EQ(spoken().back(), "Replying to Sam");

  // Shift+Enter is a new line; Enter sends.
  box->SetValue("hi");
  press(wxEVT_KEY_DOWN, WXK_RETURN, true);
  EXPECT_EQ(box->GetValue(), "hi");
  EXPECT_TRUE(posts().empty());
  press(wxEVT_KEY_DOWN, WXK_NUMPAD_ENTER);
  ASSERT_TRUE(settle([&] { return posted.size() == 1; }));
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0].body, R"({"text_content":"hi"})");  // the reply was cancelled
  EXPECT_EQ(commentText(posted[0]), "hi");
  EXPECT_EQ(spoken().back(), "Comment posted");
  EXPECT_EQ(recordingStarts, 0);

  // The thread stops its own player before a recording starts.
  composer->toggleRecording();
  EXPECT_EQ(recordingStarts, 1);
  EXPECT_TRUE(composer->recording());
}

// Closing the thread ends what was being written: a recording is dropped
// unannounced, and a reply chosen before does not come back with writing,
// where the next comment would have gone as a reply no line showed.
TEST_F(CommentComposerTest, ClosingDropsTheRecordingAndTheReply) {
  compose(pondleOf("p-talk", "u-ada"));
  composer->startReply(sams);
  composer->toggleRecording();
  ASSERT_TRUE(composer->recording());
  auto const said = spoken().size();

  composer->setPondle(pondleOf("p-talk", "u-ada", true));
  EXPECT_FALSE(composer->recording());
  EXPECT_EQ(spoken().size(), said);
  EXPECT_FALSE(composer->textboxes["composer"]->IsShown());
  EXPECT_FALSE(composer->texts["replying"]->IsShown());
  EXPECT_EQ(composer->texts["closed"]->GetLabel(), "Comments are closed.");
  EXPECT_TRUE(composer->texts["closed"]->IsShown());

  composer->setPondle(pondleOf("p-talk", "u-ada", false));
  EXPECT_TRUE(composer->textboxes["composer"]->IsShown());
  EXPECT_FALSE(composer->texts["closed"]->IsShown());
  EXPECT_FALSE(composer->texts["replying"]->IsShown());
  EXPECT_FALSE(composer->buttons["cancel_reply"]->IsShown());
  EXPECT_EQ(composer->buttons["record"]->GetLabel(), "Record audio comment");
  composer->textboxes["composer"]->SetValue("open again");
  composer->send();
  ASSERT_TRUE(settle([&] { return posted.size() == 1; }));
  EXPECT_EQ(posts().back().body, R"({"text_content":"open again"})");
  EXPECT_TRUE(uploads.empty());
}

}  // namespace
}  // namespace talvoro::ui::testing
