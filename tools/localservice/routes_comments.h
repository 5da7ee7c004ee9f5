// The API's comment routes: a pondle's comments newest first by cursor,
// posting text and voice comments and replies, reading and deleting one
// comment with the author's, the pondle author's or the bubble manager's
// right, reactions, the address of a voice comment's audio on the media
// host, and "comment.new" / "comment.delete" on every user's channel. The
// demo set holds a busy thread of 120 comments and a closed one; with people
// a demo person answers the user's comments a few seconds later.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

#include "tools/localservice/api_server.h"

namespace talvoro::localservice {

class World;

class CommentRoutes {
 public:
  // The demo pondles: 120 comments with replies and voice comments, and one
  // whose comments are closed.
  static constexpr char const* kBusyPondle = "p-talk";
  static constexpr char const* kClosedPondle = "p-quiet";
  // The media host's name of the demo voice comments' audio: the first demo
  // file, five seconds long.
  static constexpr char const* kDemoAudio = "demo-1.mp3";

  struct Options {
    bool people = false;     // a demo person answers the user's comments
    std::string mediaUrl;    // where voice comments' audio is served
    std::chrono::milliseconds answerDelay{4000};
  };

  CommentRoutes(ApiServer& api, World& world, Options options);
  // Stops the demo person before the servers it publishes through go.
  ~CommentRoutes();
  CommentRoutes(CommentRoutes const&) = delete;
  CommentRoutes& operator=(CommentRoutes const&) = delete;

  // Where the demo person's answer files the user's notification (an API
  // record); the store tells the user's channel. Set before the first request.
  using Notify = std::function<void(std::string const& userId, nlohmann::json notification)>;
  void onNotice(Notify notify);

  // Every pondle of the world that counts more comments than its thread
  // holds gets demo comments up to its count, the newest minutes ago.
  void fillDemoThreads();
  // Files a comment record made elsewhere (a demo notification's) in its
  // pondle's thread by its time, once; the pondle's count follows. Call with
  // the world's mutex held.
  void addDemoComment(std::string const& pondleId, nlohmann::json const& comment);

  struct State;

 private:
  std::shared_ptr<State> state;
  std::thread answerer;
};

}  // namespace talvoro::localservice
