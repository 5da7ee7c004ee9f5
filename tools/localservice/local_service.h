// Every server of the local service started and wired together: the API
// (with its shared records and the caller read from the bearer token), auth,
// realtime (each user's own events on their channel), the media, image and
// storage hosts and the upload exchange. The program in main.cpp runs one;
// tests start one on free ports. Each area of the API adds its routes in the
// constructor with one call into its own file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tools/localservice/api_server.h"
#include "tools/localservice/auth_server.h"
#include "tools/localservice/hangout_demo.h"
#include "tools/localservice/image_server.h"
#include "tools/localservice/media_server.h"
#include "tools/localservice/realtime_server.h"
#include "tools/localservice/routes_account.h"
#include "tools/localservice/routes_actions.h"
#include "tools/localservice/routes_bubbles.h"
#include "tools/localservice/routes_comments.h"
#include "tools/localservice/routes_hangouts.h"
#include "tools/localservice/routes_conversations.h"
#include "tools/localservice/routes_games.h"
#include "tools/localservice/routes_notifications.h"
#include "tools/localservice/routes_pondle.h"
#include "tools/localservice/routes_profiles.h"
#include "tools/localservice/storage_server.h"
#include "tools/localservice/upload_routes.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class LocalService {
 public:
  struct Options {
    bool people = false;  // demo data for a person trying the program
    int apiPort = 0;      // 0 picks a free port, for each server
    int authPort = 0;
    int realtimePort = 0;
    int imagesPort = 0;
    // The demo audio's folder (its index.txt names the files); people mode
    // takes the one made at build time when this is empty.
    std::string demoAudioDir{};
    // The clock people mode's demo people and hangouts read. When set,
    // nothing of theirs runs by itself: a test moves it and calls stepDemo().
    std::function<std::chrono::steady_clock::time_point()> demoClock{};
  };

  explicit LocalService(Options options);
  LocalService() : LocalService(Options{}) {}
  // Stops the news of hangouts before the realtime server goes.
  ~LocalService();
  LocalService(LocalService const&) = delete;
  LocalService& operator=(LocalService const&) = delete;

  // The media rooms of hangouts; stops last, ending every room with
  // "service stopping".
  std::unique_ptr<RoomHost> rooms;
  // Declared in start order; they stop in reverse.
  MediaServer media;
  ImageServer images;
  StorageServer storage;
  ApiServer api;
  AuthServer auth;
  RealtimeServer realtime;
  UploadRoutes uploads;
  // The areas of the API; each stops before the servers it publishes through.
  CommentRoutes comments;
  Notifications notifications{api, api.world()};
  std::shared_ptr<ProfileRoutes> profileRoutes;  // people, follows, blocks, pins, the own photo
  std::shared_ptr<BubbleRoutes> bubbleRoutes;  // bubbles, their members and the plan's bubble limits
  std::shared_ptr<PondleRoutes> pondleRoutes;  // comment notifications, transcripts

  std::shared_ptr<void> feedRoutes;  // the feeds' state and demo poster
  std::shared_ptr<ActionRoutes> actionRoutes;  // reports, pondle edits and deletes, playlists
  std::unique_ptr<ConversationRoutes> conversations;  // conversations, messages, invitations
  std::unique_ptr<GameRoutes> games;  // game tables, their bots and channels

  std::shared_ptr<HangoutRoutes> hangouts;  // the hangouts and their room tokens
  std::unique_ptr<AccountRoutes> account;  // account settings, the e-mail change, account deletion
  std::unique_ptr<HangoutDemo> hangoutDemo;  // people mode's live hangouts

  World& world() { return api.world(); }

  // Does what the demo people and hangouts have due by the demo clock's time.
  void stepDemo();

  // Ends the room host while the rest goes on, as when it dies: the demo's
  // hangouts, which talk through it, stop first, and the hangouts' routes
  // forget it (their tokens then name no room).
  void stopRoomHost();

 private:
  // The demo set a person trying the program meets, every area's part of it
  // in one step.
  void seedPeople(Options const& options);
};

}  // namespace talvoro::localservice
