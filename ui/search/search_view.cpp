/*
 * Runs one text query against pondles, people or bubbles and lists the hits page by page. search()
 * fixes the query and kind in searchedQuery and searchedScope, requestPage() picks the matching
 * request, send() makes the call and moves nextOffset and total, and finishPage() applies what
 * finishSearchPage() decides about status, speech, selection and focus. Selecting a row can lead
 * through nextPageCheck() back to search(true) for the next page. The pondle menu edits or removes
 * rows of the same list, so it has to keep total and nextOffset in step. The lists are null until
 * initUi() has made them.
 */
#include "ui/search/search_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/playback_controller.h"
#include "format/notification.h"
#include "kit/form_dialog.h"
#include "sdk/models/SearchBubblesResponse.h"
#include "sdk/models/SearchPondlesResponse.h"
#include "sdk/models/SearchProfilesResponse.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/shell/more_actions.h"
#include "ui/shell/paging_rules.h"
#include "ui/pondle/pondle_actions.h"
#include "ui/pondle/pondle_view.h"
#include "ui/people/profile_view.h"
#include "ui/shell/app_context.h"
#include "ui/pondle/transcript_view.h"

namespace talvoro::ui {

namespace {

// The order must match the values of SearchScope, because scope() turns the selected index
// straight into one: index 1 is "People" and SearchScope::People.
constexpr char const* kScopeItems[] = {"Pondles", "People", "Bubbles"};

}  // namespace

SearchView::SearchView(wxWindow* parent, app::AppContext& context)
    : kit::ViewPanel(parent), ctx(context), pondleSource(context), bubbleSource(context.time) {
  setTitle("Search");
}

wxWindow* SearchView::initialFocus() { return textboxes["query"]; }

void SearchView::initUi() {
  addTextbox({.label = "Search", .value = {}, .onEnter = [this] { search(false); }, .placement = {"query", "query", 1}});
  addChoice({.label = "Look for",
             .items = {kScopeItems[0], kScopeItems[1], kScopeItems[2]},
             .selection = 0,
             .onChange =
                 [this](int) {
                   showScope();
                   // Changing the scope repeats the search at once, but only with text in the box.
                   // Without this test, browsing the choice with an empty box would announce "Type
                   // what to look for first" at every step.
                   if (searchQuery(textboxes["query"]->GetValue().utf8_string())) search(false);
                 },
             .placement = {"scope", "query", 0}});
  addButton({.label = "Search", .onClick = [this] { search(false); }, .placement = {"go", "query", 0}});

  pondleList = addList({.label = "Pondles found",
                        .source = &pondleSource,
                        .columns = PondleListSource::columns(),
                        .placement = {"pondles", "main", 1}});
  pondleList->onActivate = [this](std::size_t row) {
    if (auto const* pondle = pondleAt(row)) PondleView::open(ctx, *pondle);
  };
  pondleList->onSelect = [this](std::size_t row) { nextPageCheck(pondleList, row); };
  pondleList->onContextMenu = [this](std::optional<std::size_t> row) { showPondleMenu(row); };
  pondleList->onKey = [this](wxKeyEvent& event) { return pondleKey(event); };

  peopleSource.avatars = &ctx.avatars;
  peopleList = addList({.label = "People found",
                        .source = &peopleSource,
                        .columns = PeopleListSource::columns(),
                        .placement = {"people", "main", 1}});
  peopleList->onActivate = [this](std::size_t row) {
    if (row < peopleSource.items.size()) ProfileView::open(ctx, peopleSource.items[row].id);
  };
  peopleList->onSelect = [this](std::size_t row) { nextPageCheck(peopleList, row); };

  bubbleList = addList({.label = "Bubbles found",
                        .source = &bubbleSource,
                        .columns = BubbleListSource::columns(),
                        .placement = {"bubbles", "main", 1}});
  bubbleList->onActivate = [this](std::size_t row) {
    if (row < bubbleSource.items.size()) BubbleView::open(ctx, bubbleSource.items[row].public_id);
  };
  bubbleList->onSelect = [this](std::size_t row) { nextPageCheck(bubbleList, row); };

  addText({"Type what to look for and press Enter.", {"status", "main", 0}});
  // An optional filled here rather than a plain member, because it needs the pondle list, which
  // does not exist when the constructor runs.
  playStates.emplace(ctx, *pondleList, pondleSource);
  // Comes last, since it needs the choice and all three lists: until now none of them has been
  // hidden.
  showScope();
}

// The kind chosen at this moment. It can differ from searchedScope, the kind the listed rows and
// the paging numbers belong to. Without a choice control the index is -1, which gives Pondles.
SearchView::Scope SearchView::scope() const {
  auto const found = choices.find("scope");
  return searchScopeAt(found == choices.end() ? -1 : found->second->GetSelection());
}

kit::VirtualList* SearchView::scopeList(Scope which) const {
  switch (which) {
    case Scope::People:
      return peopleList;
    case Scope::Bubbles:
      return bubbleList;
    case Scope::Pondles:
      break;
  }
  return pondleList;
}

void SearchView::showScope() {
  Scope const shown = scope();
  // Each name is the placement key its list was added under, so a list and its label are shown or
  // hidden together.
  for (auto [which, name] : {std::pair{Scope::Pondles, "pondles"}, std::pair{Scope::People, "people"},
                             std::pair{Scope::Bubbles, "bubbles"}}) {
    bool const show = which == shown;
    if (auto* label = labels[name]) label->Show(show);
    if (auto* list = scopeList(which)) list->window()->Show(show);
  }
  Layout();
}

void SearchView::setStatus(wxString const& text) {
  auto* status = texts["status"];
  if (status != nullptr && status->GetLabel() != text) status->SetLabel(text);
}

// Counts the rows actually listed, which can be fewer than nextOffset: 25 rows sent with 2 already
// listed add 23 here but move nextOffset by 25.
std::size_t SearchView::listedIn(Scope which) const {
  switch (which) {
    case Scope::People:
      return peopleSource.items.size();
    case Scope::Bubbles:
      return bubbleSource.items.size();
    case Scope::Pondles:
      break;
  }
  return pondleSource.items.size();
}

// With `more` the running search goes on with its stored query and scope, whatever the text box
// and the choice hold by now. Otherwise a new search starts from the controls.
void SearchView::search(bool more) {
  if (more) {
    setStatus(wxString::FromUTF8("Loading more\u2026"));
    // Set before the request goes out, so that nextPageCheck() knows about it when further rows
    // are selected while the page is on its way.
    loading = true;
    requestPage(true);
    return;
  }
  auto const query = searchQuery(textboxes["query"]->GetValue().utf8_string());
  // Returns before anything is reset: a blank query leaves the earlier results and their paging as
  // they were.
  if (!query) {
    setStatus("Type what to look for first");
    ctx.announcer.announce("Type what to look for first", a11y::Priority::normal);
    return;
  }
  // Must come before requestPage() takes its token, so that answers to the old search are dropped
  // while the new one gets through.
  searching.renew();
  searchedQuery = *query;
  searchedScope = scope();
  // All three lists are emptied, not just the searched one, so that switching the scope cannot
  // show hits of an earlier query.
  pondleSource.items.clear();
  peopleSource.items.clear();
  bubbleSource.items.clear();
  nextOffset = 0;
  for (auto* list : {pondleList, peopleList, bubbleList}) list->refresh(false);
  setStatus(wxString::FromUTF8("Searching\u2026"));
  loading = true;
  requestPage(false);
}

// Asks for the page at nextOffset, which moves only when an answer succeeds. After a failed page,
// the next request for more therefore asks for the same offset again.
void SearchView::requestPage(bool more) {
  std::int64_t const offset = nextOffset;
  auto const idOfProfile = [](sdk::models::Profile const& p) -> std::string const& { return p.id; };
  auto const idOfBubble = [](sdk::models::Bubble const& b) -> std::string const& { return b.public_id; };
  switch (searchedScope) {
    case Scope::Pondles:
      send(searchPondlesRequest(searchedQuery, offset), more, offset, [this](auto items) {
        pondleSource.append(items);
      });
      return;
    case Scope::People:
      send(searchPeopleRequest(searchedQuery, offset), more, offset, [this, idOfProfile](auto items) {
        appendUnlisted(peopleSource.items, std::move(items), idOfProfile);
      });
      return;
    case Scope::Bubbles:
      send(searchBubblesRequest(searchedQuery, offset), more, offset, [this, idOfBubble](auto items) {
        appendUnlisted(bubbleSource.items, std::move(items), idOfBubble);
      });
      return;
  }
}

// The three responses differ only in their item type, so the caller passes `append` to store the
// items while the paging is handled once here.
template <typename Response, typename Append>
void SearchView::send(sdk::Call<Response> request, bool more, std::int64_t offset, Append append) {
  ctx.api.call(std::move(request), searching.token(),
                         [this, more, offset, append = std::move(append)](Result<Response> answer) {
                           if (!answer) return finishPage(answer.error().message, more);
                           auto& data = answer.value().data;
                           // Counts the rows sent, not the ones listed: offset 25 with 20 items
                           // gives 45. It has to be read before the items are moved into `append`.
                           nextOffset = offset + static_cast<std::int64_t>(data.items.size());
                           total = data.pagination.total_hits;
                           append(std::move(data.items));
                           finishPage(std::nullopt, more);
                         });
}

void SearchView::finishPage(std::optional<std::string> const& error, bool more) {
  // Cleared on failure as well as on success, or no later row selection could ask for a page
  // again.
  loading = false;
  kit::VirtualList* list = scopeList(searchedScope);
  if (!error) list->refresh(true);
  wxWindow* focus = wxWindow::FindFocus();
  // The selection is read after the refresh, so it describes the list with the new page in it.
  auto const end = finishSearchPage(error, {.listed = error ? 0 : listedIn(searchedScope),
                                            .total = total,
                                            .scope = searchedScope,
                                            .more = more,
                                            .hasSelection = list->selectedRow().has_value(),
                                            .scopeHasFocus = focus != nullptr && focus == choices["scope"]});
  // The first row is selected before the list may take the focus, so the focus arrives on a
  // selected row.
  if (end.selectFirst) list->selectRow(0);
  setStatus(wxString::FromUTF8(end.status));
  if (!end.announcement.empty()) {
    ctx.announcer.announce(end.announcement, end.interrupt ? a11y::Priority::interrupt : a11y::Priority::normal);
  }
  if (end.focusList) list->focus();
}

void SearchView::nextPageCheck(kit::VirtualList* list, std::size_t row) {
  // total and nextOffset describe the searched kind only. A row selected in another list must not
  // page this search.
  if (list != scopeList(searchedScope)) return;
  if (wantsNextPage(row, listedIn(searchedScope), nextOffset, total, loading)) search(true);
}

// Null for no row or one past the end. The pointer goes into the vector and is valid only until
// the items change, so anything kept for later needs a copy.
sdk::models::Pondle const* SearchView::pondleAt(std::optional<std::size_t> row) const {
  // The search keeps the server's order: row r is the r-th pondle.
  if (!row || *row >= pondleSource.items.size()) return nullptr;
  return &pondleSource.items[*row];
}

// True means the key was handled. With no row selected, the key is left to the list. Space plays
// or pauses only without modifiers.
bool SearchView::pondleKey(wxKeyEvent& event) {
  auto const* pondle = pondleAt(pondleList->selectedRow());
  if (pondle == nullptr) return false;
  if (TranscriptView::openOnKey(ctx, event, *pondle)) return true;
  if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_NONE) {
    ctx.playback.toggle(*pondle);
    return true;
  }
  return false;
}

std::unique_ptr<wxMenu> SearchView::pondleMenu(sdk::models::Pondle const& shown) {
  auto menu = std::make_unique<wxMenu>();
  // The handlers can run after the list has changed, so each holds a copy instead of a reference
  // to the row.
  sdk::models::Pondle const pondle = shown;
  bool const playing = ctx.playback.stateFor(pondle.public_id) == audio::ContentPlayer::State::Playing;
  kit::appendMenuItem(*menu, playing ? "&Pause\tSpace" : "&Play\tSpace", [this, pondle] { ctx.playback.toggle(pondle); });
  kit::appendMenuItem(*menu, "&Open\tEnter", [this, pondle] { PondleView::open(ctx, pondle); });
  kit::appendMenuItem(*menu, "&Transcript\tCtrl+T", [this, pondle] { TranscriptView::open(ctx, pondle); });
  pondleActions::appendReactMenu(*menu, ctx, pondle, searching.token(),
                                 [this, id = pondle.public_id](std::optional<std::string> const& reaction) {
                                   // The row is looked up again by id, because it may have moved
                                   // or gone by the time the reaction comes back.
                                   if (auto* listed = pondleSource.find(id)) format::applyMyReaction(*listed, reaction);
                                   pondleList->refresh(true);
                                 });
  kit::appendMenuItem(*menu, "&View profile", [this, author = pondle.author.id] { ProfileView::open(ctx, author); });
  PondleMenuOptions options;
  options.onEdited = [this](sdk::models::Pondle const& edited) {
    if (auto* listed = pondleSource.find(edited.public_id)) *listed = edited;
    pondleList->refresh(true);
  };
  options.onRemoved = [this](std::string const& id) {
    auto const removed = std::erase_if(pondleSource.items, [&](sdk::models::Pondle const& p) { return p.public_id == id; });
    // The server's later rows moved up: the next page starts that much earlier.
    PageCursor const cursor = afterRemoval({total, nextOffset}, removed);
    // With nextOffset at 25 and one listed row deleted, the next page starts at 24. Starting at 25
    // would skip the row that moved up into place 24.
    total = cursor.total;
    nextOffset = cursor.nextOffset;
    pondleList->refresh(true);
    // The status line belongs to the searched kind, so it is rewritten only if that is pondles and
    // a row really went. Only the status of the result is used: nothing is announced or selected.
    if (removed != 0 && searchedScope == Scope::Pondles) {
      auto const end = finishSearchPage(
          std::nullopt, {.listed = pondleSource.items.size(), .total = total, .scope = Scope::Pondles, .more = true});
      setStatus(wxString::FromUTF8(end.status));
    }
    pondleList->focus();
  };
  options.managesBubble = false;
  appendMoreActions(*menu, this, ctx, pondle, searching.token(), std::move(options));
  return menu;
}

void SearchView::showPondleMenu(std::optional<std::size_t> row) {
  auto const* pondle = pondleAt(row);
  if (pondle == nullptr) return;
  auto menu = pondleMenu(*pondle);
  // PopupMenu returns once the menu has closed, so the local owner keeps it alive for as long as
  // it is on screen.
  pondleList->window()->PopupMenu(menu.get());
}

}  // namespace talvoro::ui
