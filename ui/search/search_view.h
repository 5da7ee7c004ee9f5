// The search screen: pondles, people or bubbles found by a text query, 25
// rows at a time, one list per kind; every row opens what it shows.
#pragma once

#include <wx/menu.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/Pondle.h"
#include "ui/bubbles/bubble_list_source.h"
#include "ui/people/people_list_source.h"
#include "ui/pondle/play_state_rows.h"
#include "ui/pondle/pondle_list_source.h"
#include "ui/search/search_rules.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class SearchView : public kit::ViewPanel {
 public:
  using Scope = SearchScope;

  SearchView(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void initUi() override;

  Scope scope() const;
  kit::VirtualList* scopeList(Scope scope) const;
  void showScope();
  void search(bool more);
  void setStatus(wxString const& text);
  // The menu of a pondle row, unshown.
  std::unique_ptr<wxMenu> pondleMenu(sdk::models::Pondle const& pondle);

  app::AppContext& ctx;
  PondleListSource pondleSource;
  PeopleListSource peopleSource;
  BubbleListSource bubbleSource;
  kit::VirtualList* pondleList = nullptr;
  kit::VirtualList* peopleList = nullptr;
  kit::VirtualList* bubbleList = nullptr;
  // The search and what is done to its rows: a new search drops every answer
  // about the old rows.
  CancelScope searching;
  std::string searchedQuery;
  Scope searchedScope = Scope::Pondles;
  std::int64_t total = 0;
  // Where the next page starts: past every row the server sent, listed or
  // skipped as a repeat, less the rows deleted since.
  std::int64_t nextOffset = 0;
  bool loading = false;
  std::optional<PlayStateRows> playStates;

 private:
  void requestPage(bool more);
  template <typename Response, typename Append>
  void send(sdk::Call<Response> request, bool more, std::int64_t offset, Append append);
  void finishPage(std::optional<std::string> const& error, bool more);
  std::size_t listedIn(Scope scope) const;
  void nextPageCheck(kit::VirtualList* list, std::size_t row);
  bool pondleKey(wxKeyEvent& event);
  void showPondleMenu(std::optional<std::size_t> row);
  sdk::models::Pondle const* pondleAt(std::optional<std::size_t> row) const;
};

}  // namespace talvoro::ui
