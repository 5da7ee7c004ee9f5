// A person trying the program against the whole local service in people
// mode presses Space on the first row of every feed and list of pondles: each
// time the desktop's media controls (MPRIS, on the test's own session bus)
// show that pondle Playing, and its position moves. The pondle player plays
// through SDL's dummy driver in real time, as the program plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/now_playing.h"
#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "tests/platform/mpris/mpris_client.h"
#include "tests/support/view_fixture.h"
#include "ui/feed/feed_view.h"
#include "ui/feed/feeds_view.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/people/profile_view.h"
#include "ui/search/search_view.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using mpris::testing::kPlayerIface;
using mpris::testing::Metadata;

localservice::LocalService::Options peopleMode() {
  localservice::LocalService::Options options;
  options.people = true;
  return options;
}

class PlayWalkTest : public talvoro::testing::ViewTest {
 protected:
  PlayWalkTest() : ViewTest(peopleMode()) {
    walk.stack = stack;
    bridge = std::make_unique<app::NowPlaying>(
        playback, [this](app::NowPlaying::Task task) { services.queue.post(std::move(task)); },
        [](mpris::Handlers handlers) { return mpris::openPlayer(std::move(handlers)); });
    desktop = std::make_unique<mpris::testing::Client>(mpris::kBusName);
  }
  ~PlayWalkTest() override {
    // The views go before the player and the context they hold.
    frame->DestroyChildren();
    settle(20ms);
    playback.stop();
    bridge.reset();
  }

  // What the desktop reads, after the bridge published the player's state
  // (the main window does so every two seconds).
  std::string status() {
    bridge->refresh();
    return desktop->property<std::string>(kPlayerIface, "PlaybackStatus");
  }
  std::int64_t position() {
    bridge->refresh();
    return desktop->property<std::int64_t>(kPlayerIface, "Position");
  }

  // Presses Space on the list's first row and waits until the desktop shows
  // that row's pondle Playing with its position moving on.
  void playFirstRow(kit::VirtualList* list, kit::ListSource const& rows, std::string const& where) {
    ASSERT_NE(list, nullptr) << where;
    ASSERT_TRUE(pumpUntil([&] { return rows.rowCount() > 0; }, 10s)) << where << ": no rows";
    ASSERT_TRUE(list->selectRow(0)) << where;
    list->focus();
    std::string const id = rows.rowId(0);
    playback.stop();
    ASSERT_TRUE(pumpUntil([&] { return status() == "Stopped"; })) << where;

    wxKeyEvent space(wxEVT_CHAR_HOOK);
    space.m_keyCode = WXK_SPACE;
    space.SetEventObject(list->window());
    list->window()->GetEventHandler()->ProcessEvent(space);

    ASSERT_TRUE(pumpUntil([&] { return status() == "Playing"; }, 10s))
        << where << ": " << id << " is " << status() << ": " << player.snapshot().error;
    auto const meta = desktop->property<Metadata>(kPlayerIface, "Metadata");
    EXPECT_EQ(std::string(meta.at("mpris:trackid").get<sdbus::ObjectPath>()), app::trackIdOf(id)) << where;
    std::int64_t const first = position();
    EXPECT_TRUE(pumpUntil([&] { return position() >= first + 300'000; }, 10s))
        << where << ": " << id << " stays at " << position() << " us";
    EXPECT_EQ(status(), "Playing") << where;
  }

  audio::ContentPlayer player;  // the process's own device: SDL's dummy driver here
  playback::PlaybackController playback{*services.api, player};
  app::AppContext walk{services.announcer, *services.auth,   *services.api,     playback,
                       *services.uploader, *services.realtime, *services.hangout, *services.sounds,
                       services.executor,  nullptr,             avatars,           services.time,
                       services.settings};
  std::unique_ptr<app::NowPlaying> bridge;
  std::unique_ptr<mpris::testing::Client> desktop;
};

TEST_F(PlayWalkTest, SpaceOnTheFirstRowOfEveryFeedAndListPlaysIt) {
  std::string const me = signIn("newcomer@example.org");
  ASSERT_FALSE(me.empty());

  auto* home = push(new FeedsView(stack, walk));
  for (int kind = 0; kind < 4; ++kind) {
    home->show(kind);
    ASSERT_TRUE(pumpUntil([&] { return home->feed != nullptr && !home->feed->loading; })) << kind;
    playFirstRow(home->feed->list, home->feed->source, "Home " + std::to_string(kind));
  }

  struct Feed {
    FeedKind kind;
    char const* title;
    std::string id;
  };
  for (auto const& [kind, title, id] : {Feed{FeedKind::Bookmarks, "Bookmarks", {}}, Feed{FeedKind::User, "Mine", me},
                                        Feed{FeedKind::User, "Ann Lee", "u-ann"},
                                        Feed{FeedKind::Bubble, "Garden Club", "b-garden"},
                                        Feed{FeedKind::Bubble, "Night Walks", "b-night"}}) {
    auto* feed = push(new FeedView(stack, walk, kind, title, id));
    ASSERT_TRUE(pumpUntil([&] { return !feed->loading; })) << title;
    playFirstRow(feed->list, feed->source, title);
  }

  auto* search = push(new SearchView(stack, walk));
  search->textboxes["query"]->ChangeValue("Harbour");
  search->search(false);
  ASSERT_TRUE(pumpUntil([&] { return !search->loading; }));
  playFirstRow(search->pondleList, search->pondleSource, "Pondles found");

  auto* playlists = push(new PlaylistsView(stack, walk, me));
  ASSERT_TRUE(pumpUntil([&] { return !playlists->source.items.empty(); }));
  auto* playlist = push(new PlaylistView(stack, walk, playlists->source.items.front().public_id));
  playFirstRow(playlist->list, playlist->source, "Playlist");

  auto* ann = push(new ProfileView(stack, walk, "u-ann"));
  playFirstRow(ann->pinnedList, ann->pins, "Ann's pins");
}

}  // namespace
}  // namespace talvoro::ui
