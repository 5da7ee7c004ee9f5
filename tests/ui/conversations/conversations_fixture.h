// The Messages tab's and a conversation page's tests: the local service in
// process, signed in, the page's window counted active when the test says,
// a recorder that reports the lengths a test sets, uploads answered at once
// and voice messages decoded as a tone.
#pragma once

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tests/ui/comments/comments_view_fixture.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_conversations.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/conversations_view.h"

namespace talvoro::ui::testing {

class ConversationsTest : public talvoro::testing::ViewTest {

 protected:
  ConversationsTest() {
    signIn();
    talks = service.conversations.get();
    saved = ConversationView::activeWindowTest();
    // No window manager activates windows here: the test says which is active.
    ConversationView::activeWindowTest() = [this](wxWindow*) { return active; };
  }
  ~ConversationsTest() override { ConversationView::activeWindowTest() = saved; }

  // Conversation 42 with Ana, holding `count` of her messages; their ids.
  std::vector<std::int64_t> withAna(int count) {
    talks->add("direct", "", {userId, "c-ana"}, 42);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < count; ++i)
      ids.push_back(talks->post(42, "c-ana", {{"type", "text"}, {"text", "line " + std::to_string(i)}})["id"]);
    return ids;
  }

  ConversationView* openPage(std::int64_t id = 42, wxString const& title = "Ana") {
    ConversationView::Parts parts;
    parts.clip.makeRecorder = [this] { return std::make_unique<FakeDevice>(mic); };
    parts.clip.transfers.uploadFile = [this](std::filesystem::path path, std::optional<double> seconds, CancelToken,
                                             upload::Uploader::ProgressCallback, upload::Uploader::DoneCallback done) {
      uploads.push_back(seconds.value_or(-1));
      recorded.push_back(path);
      done(Result<std::string>(std::string("af-1")));
    };
    parts.player.hub = &services.hub;
    parts.player.makeDecoder = [this](std::string const& source, audio::NetworkOptions const&) {
      played.push_back(source);
      return std::make_unique<audio::ToneDecoder>(tone);
    };
    auto* page = push(new ConversationView(stack, context, id, title, std::move(parts)));
    EXPECT_TRUE(pumpUntil([&] { return page->loaded && page->detail.has_value(); }));
    return page;
  }

  std::string lastBodyOf(std::string const& method, std::string const& path) const {
    std::string body;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.path == path) body = r.body;
    return body;
  }

  // Every request the pages sent was one the service knows.
  std::vector<std::string> notFound() const {
    std::vector<std::string> targets;
    for (auto const& r : service.api.requests())
      if (r.status == 404) targets.push_back(r.method + " " + r.target);
    return targets;
  }

  localservice::ConversationRoutes* talks = nullptr;
  std::function<bool(wxWindow*)> saved;
  bool active = true;
  FakeMicrophone mic;
  std::vector<double> uploads;
  std::vector<std::filesystem::path> recorded;
  std::shared_ptr<audio::ToneScript> tone = std::make_shared<audio::ToneScript>();
  std::vector<std::string> played;
};


}  // namespace talvoro::ui::testing
