// A screen reader's view of the search results and the notifications: the
// probe finds each list by its name over the accessibility bus and reads the
// selected row as the list's source speaks it.
#include <gtest/gtest.h>

#include "tests/support/atspi_probe.h"
#include "tests/ui/search/search_views_fixture.h"
#include "ui/notifications/notifications_view.h"
#include "ui/search/search_view.h"

namespace talvoro::ui {
namespace {

using testing::ViewsTest;
using namespace std::chrono_literals;

class ScreenReaderTest : public ViewsTest {
 protected:
  // The probe reads `name` with `rows` rows and `line` selected.
  void expectRead(std::string const& name, std::size_t rows, wxString const& line) {
    auto const result = talvoro::testing::runProbe({name, std::to_string(rows), line.utf8_string()}, [&] {
      services.queue.drain();
      kit::testing::pump(10ms);
    });
    EXPECT_EQ(result.status, 0) << name << ": " << result.output;
  }
};

TEST_F(ScreenReaderTest, ReadsTheSelectedResultOfEachKind) {
  auto* view = new SearchView(frame.get(), context);
  view->build();
  frame->Layout();
  view->textboxes["query"]->ChangeValue("a");
  struct Case {
    int scope;
    char const* name;
    kit::VirtualList* list;
    kit::ListSource const* source;
  } const cases[] = {
      {0, "Pondles found", view->pondleList, &view->pondleSource},
      {1, "People found", view->peopleList, &view->peopleSource},
      {2, "Bubbles found", view->bubbleList, &view->bubbleSource},
  };
  for (auto const& c : cases) {
    view->choices["scope"]->SetSelection(c.scope);
    view->showScope();
    view->search(false);
    ASSERT_TRUE(waitFor([&] { return !view->loading && c.list->selectedRow().has_value(); })) << c.name;
    std::size_t const row = *c.list->selectedRow();
    expectRead(c.name, c.source->rowCount(), c.source->rowText(row));
  }
}

TEST_F(ScreenReaderTest, ReadsTheNewestNotificationSelected) {
  auto* view = new NotificationsView(frame.get(), context);
  view->build();
  frame->Layout();
  ASSERT_TRUE(waitFor([&] { return !view->loading && view->list->selectedRow().has_value(); }));
  ASSERT_EQ(*view->list->selectedRow(), 0u);
  expectRead("Notifications", view->source.rowCount(), view->source.rowText(0));
}

}  // namespace
}  // namespace talvoro::ui
