// The lists of pondles beside the feeds (search results, a playlist, a
// person's pins) the way a screen reader follows them while the player
// changes: the selected row is not read again, and Space says only the word
// the row gains. The local service runs with the demo people.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "audio/playback_controller.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "ui/feed/feeds_view.h"
#include "ui/feed/feed_view.h"
#include "ui/people/profile_view.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/search/search_view.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using State = audio::ContentPlayer::State;

localservice::LocalService::Options peopleMode() {
  localservice::LocalService::Options options;
  options.people = true;
  return options;
}

struct ShownList {
  kit::VirtualList* list = nullptr;
  kit::ListSource const* source = nullptr;
};

class PondleListsAtspiTest : public testing::ViewTest {
 protected:
  PondleListsAtspiTest() : ViewTest(peopleMode()) {}
  ~PondleListsAtspiTest() override {
    context.playback.stop();
    frame->DestroyChildren();
    settle(20ms);
  }

 public:
  // Each list shown on the stack, signed in; its rows may still be coming.
  ShownList search() {
    auto* view = push(new SearchView(stack, context));
    view->textboxes["query"]->ChangeValue("Harbour");
    view->search(false);
    pumpUntil([&] { return !view->loading; });
    return {view->pondleList, &view->pondleSource};
  }
  ShownList playlist() {
    auto* lists = push(new PlaylistsView(stack, context, userId));
    pumpUntil([&] { return !lists->source.items.empty(); });
    if (lists->source.items.empty()) return {};
    auto* view = push(new PlaylistView(stack, context, lists->source.items.front().public_id));
    return {view->list, &view->source};
  }
  ShownList pins() {
    auto* view = push(new ProfileView(stack, context, "u-ann"));
    return {view->pinnedList, &view->pins};
  }
  ShownList home() {
    auto* view = push(new FeedsView(stack, context));
    pumpUntil([&] { return view->feed != nullptr && !view->feed->loading; });
    return {view->feed->list, &view->feed->source};
  }


 protected:
  std::size_t saidCount(std::string const& text) const {
    auto const all = said();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
  }
};

// The events that make a screen reader read the selected row again, or
// lose its place in the list.
std::size_t rowReadAgain(testing::HeardEvents const& heard) {
  std::size_t n = 0;
  for (char const* kind : {"active-descendant-changed", "selection-changed", "children-changed", "model-changed",
                           "row-inserted", "row-deleted", "state-changed:selected", "state-changed:focused"}) {
    n += heard.count({kind});
  }
  return n;
}

TEST_F(PondleListsAtspiTest, ThePlayerChangesNoRowButTheOneItPlaysAndSpaceSaysOnlyItsNewWord) {
  signIn("newcomer@example.org");
  struct Case {
    char const* name;
    std::function<ShownList(PondleListsAtspiTest&)> open;
  } const cases[] = {
      {"search results", &PondleListsAtspiTest::search},
      {"playlist", &PondleListsAtspiTest::playlist},
      {"pins", &PondleListsAtspiTest::pins},
      {"Home feed", &PondleListsAtspiTest::home},  // the list the others share their wiring with
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    context.playback.stop();
    ShownList const shown = c.open(*this);
    ASSERT_NE(shown.list, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return shown.source->rowCount() > 0; }, 10s));
    ASSERT_TRUE(shown.list->selectRow(0));
    shown.list->focus();
    std::string const id = shown.source->rowId(0);
    settle(300ms);

    // Most changes of the player change no row: nothing is told.
    auto const idle = testing::hearEvents([&] { context.playback.changed.emit(); }, [this] { settle(10ms); });
    ASSERT_EQ(idle.status, 0) << idle.output;
    EXPECT_TRUE(idle.lines.empty()) << idle.output;

    // Space plays the selected pondle: its row changes where it is and its
    // new word is said, once.
    quiet();
    auto const played = testing::hearEvents(
        [&] {
          wxKeyEvent space(wxEVT_CHAR_HOOK);
          space.m_keyCode = WXK_SPACE;
          space.SetEventObject(shown.list->window());
          shown.list->window()->GetEventHandler()->ProcessEvent(space);
          pumpUntil(
              [&] {
                context.playback.tick();
                return context.playback.stateFor(id) == State::Playing;
              },
              10s);
        },
        [this] {
          context.playback.tick();  // as the main window's timer does
          settle(10ms);
        });
    ASSERT_EQ(played.status, 0) << played.output;
    EXPECT_EQ(context.playback.stateFor(id), State::Playing);
    EXPECT_EQ(rowReadAgain(played), 0u) << played.output;
    EXPECT_EQ(saidCount("playing"), 1u) << ::testing::PrintToString(said());
    EXPECT_EQ(shown.list->selectedRow(), std::optional<std::size_t>(0));
  }
}

}  // namespace
}  // namespace talvoro::ui
