/*
 * Runs the main notebook and puts off making its pages and root views until they are needed.
 * create() makes Home alone, page() adds the others once one is wanted, and ensureBuilt() fills a
 * page on its first visit. select() asks the notebook to change; the page events then lead to
 * onTabChanged(), which builds the tab, points ctx.stack at its stack and moves the focus if
 * `refocusPending` was set. Tab values, `pages` indexes and notebook positions are the same
 * numbers, so pages must be added in tab order.
 */
#include "app/window/tab_navigation.h"

#include <wx/notebook.h>

#include <utility>

#include "kit/screen.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

namespace {

// The tab labels without counts, in tab order.
constexpr char const* kTabLabels[] = {"Home", "Messages", "Hangouts", "Notifications"};

}  // namespace

TabNavigation::TabNavigation(AppContext& context, wxWindow& window, MakeRoot rootMaker,
                             std::function<void()> makeContents)
    : ctx(context), frame(window), makeRoot(std::move(rootMaker)), contents(std::move(makeContents)) {}

TabNavigation::~TabNavigation() {
  // ctx.stack is cleared only when it belongs to one of these pages, so a stack set from elsewhere
  // stays. The pages must still exist at this point.
  for (auto* p : pages) {
    if (p != nullptr && p->stack == ctx.stack) ctx.stack = nullptr;
  }
}

wxNotebook* TabNavigation::create(wxWindow* parent) {
  book = new wxNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  pages[0] = new kit::StackPage(book);
  book->AddPage(pages[0], kTabLabels[0], false);
  return book;
}

void TabNavigation::enterHome() {
  book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &TabNavigation::onPageChanging, this);
  book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &TabNavigation::onPageChanged, this);
  // Home is entered by hand, without waiting for a page event, to build its view and set
  // ctx.stack.
  onTabChanged(WindowTab::Home);
}

void TabNavigation::addLaterTabs() {
  for (std::size_t i = 1; i < pages.size(); ++i) {
    // Pages already made are skipped, so a second call adds nothing.
    if (pages[i] != nullptr) continue;
    pages[i] = new kit::StackPage(book);
    book->AddPage(pages[i], kTabLabels[i], false);
  }
}

kit::StackPage* TabNavigation::page(WindowTab tab) const {
  auto const index = static_cast<std::size_t>(tab);
  // contents() has to lead to create(), since callers use `book` right after page().
  if (book == nullptr) contents();
  // A tab wanted before the rest of start-up (its key, a count, an event)
  // is made at once, with the others, in their order.
  if (pages[index] == nullptr) const_cast<TabNavigation*>(this)->addLaterTabs();
  return pages[index];
}

WindowTab TabNavigation::currentTab() const {
  if (book == nullptr) return WindowTab::Home;
  int const selection = book->GetSelection();
  if (selection < 0 || selection > 3) return WindowTab::Home;
  return static_cast<WindowTab>(selection);
}

kit::ViewStack* TabNavigation::currentStack() const { return page(currentTab())->stack; }

void TabNavigation::ensureBuilt(WindowTab tab) {
  auto* p = page(tab);
  if (p->built()) return;
  auto* view = makeRoot(tab, p->stack);
  view->build();
  p->stack->reset(view);
}

void TabNavigation::onPageChanging(wxBookCtrlEvent& event) {
  event.Skip();
  // Events of a notebook nested inside a page travel up to here too, and their indexes mean other
  // pages.
  if (event.GetEventObject() != book) return;
  int const old = event.GetOldSelection();
  if (old < 0 || old > 3) return;
  pages[static_cast<std::size_t>(old)]->stack->rememberFocus();
  // Focus on the tab labels is not inside the page, so arrowing along them leaves it there.
  if (kit::focusInside(pages[static_cast<std::size_t>(old)])) refocusPending = true;
}

void TabNavigation::onPageChanged(wxBookCtrlEvent& event) {
  event.Skip();
  if (event.GetEventObject() != book) return;
  int const selection = event.GetSelection();
  if (selection < 0 || selection > 3) return;
  onTabChanged(static_cast<WindowTab>(selection));
}

void TabNavigation::onTabChanged(WindowTab tab) {
  ensureBuilt(tab);
  ctx.stack = page(tab)->stack;
  // Read and cleared in one step, so a request moves the focus for one change only.
  bool const refocus = std::exchange(refocusPending, false);
  if (!refocus) return;
  frame.CallAfter([this, tab] {
    // Another tab may have been selected before this runs; the check keeps the focus off a page no
    // longer shown.
    if (currentTab() == tab) page(tab)->stack->focusCurrent();
  });
}

void TabNavigation::select(WindowTab tab) {
  page(tab);
  if (book->GetSelection() == static_cast<int>(tab)) {
    page(tab)->stack->focusCurrent();
    return;
  }
  // Set before SetSelection(), which sends the page events before it returns.
  refocusPending = true;
  book->SetSelection(static_cast<std::size_t>(tab));
}

void TabNavigation::rebuild() {
  // Contents not built yet are built for the state they find.
  if (book == nullptr) return;
  // Noted before the views are replaced, as the focus cannot stay in a view that is gone.
  bool const focusWas = kit::focusInside(currentStack());
  for (int i = 0; i < 4; ++i) {
    auto const tab = static_cast<WindowTab>(i);
    bool const selected = book->GetSelection() == i || (tab == WindowTab::Home && book->GetSelection() < 0);
    // A tab not made yet has nothing built to make again.
    bool const built = pages[static_cast<std::size_t>(i)] != nullptr && page(tab)->built();
    // `built` tests the pointer before calling page(), which would make the missing tabs. The
    // selected tab is built even if it had nothing yet; the others wait for ensureBuilt().
    if (!built && !selected) continue;
    auto* view = makeRoot(tab, page(tab)->stack);
    view->build();
    page(tab)->stack->reset(view);
  }
  if (focusWas) currentStack()->focusCurrent();
}

void TabNavigation::reset(WindowTab tab) {
  // Remembered so that resetting a tab in the background does not pull the focus to it.
  bool const focusWas = kit::focusInside(page(tab));
  auto* view = makeRoot(tab, page(tab)->stack);
  view->build();
  page(tab)->stack->reset(view);
  if (focusWas) page(tab)->stack->focusCurrent();
}

void TabNavigation::setText(WindowTab tab, std::string const& text) {
  auto const index = static_cast<std::size_t>(tab);
  // A tab not made yet gets its plain label when it is made.
  if (pages[index] == nullptr && text == kTabLabels[index]) return;
  page(tab);
  wxString const label = wxString::FromUTF8(text);
  if (book->GetPageText(index) != label) book->SetPageText(index, label);
}

void TabNavigation::open(kit::ViewPanel* view) {
  view->build();
  currentStack()->push(view);
}

bool TabNavigation::openScreen(std::function<bool(kit::ViewPanel*)> const& is,
                               std::function<kit::ViewPanel*(wxWindow*)> const& make) {
  // Only the view on top is asked; a match deeper in the stack does not keep a second one from
  // being made.
  kit::ViewPanel* current = currentStack()->current();
  if (is && current != nullptr && is(current)) {
    if (wxWindow* focus = current->initialFocus()) focus->SetFocus();
    return true;
  }
  kit::ViewPanel* view = make ? make(currentStack()) : nullptr;
  if (view == nullptr) return false;
  open(view);
  return true;
}

void TabNavigation::reloadCurrent() {
  if (auto* view = currentStack()->current()) view->reload();
}

wxWindow* TabNavigation::currentFeed() const {
  // A named std::function lets the lambda call itself. The search goes depth first, so the first
  // feed in child order wins.
  std::function<wxWindow*(wxWindow*)> feedIn = [&feedIn](wxWindow* window) -> wxWindow* {
    if (window == nullptr || !views().isFeed) return nullptr;
    if (views().isFeed(window)) return window;
    for (wxWindow* child : window->GetChildren()) {
      if (wxWindow* found = feedIn(child)) return found;
    }
    return nullptr;
  };
  return feedIn(currentStack()->current());
}

}  // namespace talvoro::app
