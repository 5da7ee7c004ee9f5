// The comment thread's test fixture: the local service in process, the
// program's services over it signed in as "u-me", a shown frame, a recorder
// that reports the lengths a test sets, uploads answered at once and voice
// comments decoded as a tone.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/audio/tone_decoder.h"
#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "tests/support/event_pump.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/routes_comments.h"
#include "ui/pictures/avatars.h"
#include "ui/comments/comments_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui::testing {

using localservice::CommentRoutes;
using localservice::RecordedRequest;
using localservice::Reply;
using namespace std::chrono_literals;

// A recorder that writes a file and reports the length the test sets.
struct FakeMicrophone {
  // The fixture owns this object and each fake device only refers to it, so a test can change what
  // the microphone reports after the view has taken the device. Starting a new recording resets
  // neither the length nor the lost flag.
  audio::Recorder::State state = audio::Recorder::State::Idle;
  double seconds = 0;
  bool deviceLost = false;
};

class FakeDevice : public RecordingDevice {
 public:
  explicit FakeDevice(FakeMicrophone& m) : mic(m) {}
  bool start(std::filesystem::path const& file, audio::RecordingOptions const&) override {
    // A real file is written because the tests check that it exists after a failed upload and is
    // gone once it was posted or discarded.
    std::ofstream(file) << "OggS";
    mic.state = audio::Recorder::State::Recording;
    return true;
  }
  void pause() override {}
  void resume() override {}
  void stop() override { mic.state = audio::Recorder::State::Stopped; }
  // Read afresh from the shared microphone on each call, so a length set between two toggles is
  // the one the second toggle sees.
  audio::Recorder::Snapshot snapshot() const override { return {mic.state, mic.seconds, 0, "", mic.deviceLost}; }

 private:
  FakeMicrophone& mic;
};

// The title is fixed because the save test expects its file name to be built from it.
inline sdk::models::Pondle pondleOf(std::string id, std::string authorId, bool closed = false) {
  sdk::models::Pondle p;
  p.public_id = std::move(id);
  p.author.id = std::move(authorId);
  p.author.username = "ada";
  p.title = "Ask me anything";
  p.comments_closed = closed;
  return p;
}

// The thread is always "p-talk", so these comments suit only tests that open that pondle.
inline nlohmann::json commentJson(std::string id, std::string authorId, std::string author, std::string text) {
  return {{"public_id", id},
          {"pondle_public_id", "p-talk"},
          {"author", {{"id", authorId}, {"username", author}, {"full_name", author}, {"created_at", "2026-11-01T09:00:00Z"}}},
          {"content", {{"type", "text"}, {"text", text}}},
          {"created_at", "2026-12-17T09:00:00Z"},
          {"is_edited", false},
          {"reaction_counts", nlohmann::json::object()},
          {"reply_count", 0}};
}

// Keeps the items in the order given. With has_more false, a scripted page offers no older
// comments.
inline std::string page(std::vector<nlohmann::json> items) {
  return nlohmann::json{{"success", true}, {"data", {{"items", items}, {"has_more", false}}}}.dump();
}

// Members are built in the order they are declared, and that order matters: the services need the
// local service's address, and the context needs both the services and the avatars.
class CommentsViewTest : public ::testing::Test {
 protected:
  CommentsViewTest() {
    // The token is ignored: whoever asks is "u-me", the same user the services sign in as, so both
    // sides agree on which comments are the user's own.
    service.world().identify([](std::string const&) {
      return std::optional<localservice::Identity>(localservice::Identity{"u-me", "me@example.org"});
    });
    services.signIn("u-me");
  }

  // Delivers answers and runs the window's events until `done` holds.
  bool settle(std::function<bool()> const& done, std::chrono::milliseconds limit = 5s) {
    // A condition that never holds turns this into a plain wait of `limit`, which the tests use to
    // show that nothing more happens.
    return talvoro::testing::settleUntil(services.queue, done, limit);
  }

  CommentsView* open(sdk::models::Pondle pondle, std::chrono::milliseconds retry = 300ms) {
    CommentsView::Parts parts;
    parts.clip.makeRecorder = [this] { return std::make_unique<FakeDevice>(mic); };
    // Decided here, once per view, so a test must set realUploads before it calls open. The fake
    // calls `done` before it returns, and reads uploadAnswer at that moment, so a test can change
    // the answer between two uploads.
    if (!realUploads) parts.clip.transfers.uploadFile = [this](std::filesystem::path path, std::optional<double> seconds, CancelToken,
                                             upload::Uploader::ProgressCallback, upload::Uploader::DoneCallback done) {
      // An upload without a length is noted as -1, which no recorded length can be mistaken for.
      uploads.push_back(seconds.value_or(-1));
      uploadedFiles.push_back(path);
      done(uploadAnswer);
    };
    parts.player.hub = &services.hub;
    parts.player.makeDecoder = [this](std::string const& source, audio::NetworkOptions const&) {
      played.push_back(source);
      return std::make_unique<audio::ToneDecoder>(tone);
    };
    parts.retryDelay = retry;
    // The frame is the parent and so deletes the view; the raw pointer only lets the tests reach
    // it.
    view = new CommentsView(frame.get(), ctx, std::move(pondle), std::move(parts));
    view->build();
    frame->Layout();
    return view;
  }

  std::vector<RecordedRequest> sent(std::string const& method, std::string const& prefix) {
    std::vector<RecordedRequest> out;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.target.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
  }

  std::vector<std::string> spoken() const {
    std::vector<std::string> texts;
    // The priority is dropped here; tests that care about it read the announcer directly.
    for (auto const& [text, priority] : services.announcer.spoken) texts.push_back(text);
    return texts;
  }

  localservice::LocalService service;
  talvoro::testing::AppServices services{service.api.url()};
  Avatars avatars{"http://127.0.0.1:9/images"};
  app::AppContext ctx = services.lend(avatars);
  kit::testing::Frame frame;
  FakeMicrophone mic;
  std::vector<double> uploads;
  std::vector<std::filesystem::path> uploadedFiles;  // what each upload was given
  bool realUploads = false;  // through the program's uploader and the service's upload exchange
  // Holds either the new file's id or an Error, which makes the upload fail.
  Result<std::string> uploadAnswer{std::string("af-1")};
  // Shared with the decoders, so a test sets the tone's length through it before playing.
  std::shared_ptr<audio::ToneScript> tone = std::make_shared<audio::ToneScript>();
  std::vector<std::string> played;
  CommentsView* view = nullptr;
};

}  // namespace talvoro::ui::testing
