// The main window's four tabs, each a stack of views: which tab is in front,
// the root view each starts from, moving between tabs with the focus kept,
// and the screens opened over the current view. The Home tab comes first; the
// others once start-up finishes, or at once when one is asked for.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "app/window/window_host.h"

class wxBookCtrlEvent;
class wxNotebook;
class wxWindow;

namespace kit {
class StackPage;
class ViewPanel;
class ViewStack;
}  // namespace kit

namespace talvoro::app {

struct AppContext;

class TabNavigation {
 public:
  // A tab's root view, made in `parent`; never null.
  using MakeRoot = std::function<kit::ViewPanel*(WindowTab tab, wxWindow* parent)>;

  // `contents` builds the window's contents, which make the notebook, when a
  // tab is asked for before they are there; `frame` is the window the tabs
  // are in.
  TabNavigation(AppContext& ctx, wxWindow& frame, MakeRoot makeRoot, std::function<void()> contents);
  // The stacks go with the window: no view may push onto one afterwards.
  ~TabNavigation();
  TabNavigation(TabNavigation const&) = delete;
  TabNavigation& operator=(TabNavigation const&) = delete;

  // The notebook in `parent` with the Home tab alone, its view not built yet.
  wxNotebook* create(wxWindow* parent);
  // The Home tab's view, built: the stack views open onto from now on.
  void enterHome();
  // The tabs after Home, in their order; those made already stay.
  void addLaterTabs();

  // The notebook once the contents are made, else null.
  wxNotebook* notebook() const { return book; }
  // The tab's page, made (with the contents) when it is not yet.
  kit::StackPage* page(WindowTab tab) const;
  WindowTab currentTab() const;
  kit::ViewStack* currentStack() const;
  // Brings the tab forward, its current view focused.
  void select(WindowTab tab);
  // Replaces the tab's views with a fresh root, the focus kept inside.
  void reset(WindowTab tab);
  // Every tab built so far, and the one in front, starts again from its root.
  void rebuild();
  void setText(WindowTab tab, std::string const& text);

  // Builds the view and puts it over the current one.
  void open(kit::ViewPanel* view);
  // The screen `make` makes, over the current view; when `is` says the
  // current view is that screen already, it is focused instead. False when
  // there is no such screen to make.
  bool openScreen(std::function<bool(kit::ViewPanel*)> const& is,
                  std::function<kit::ViewPanel*(wxWindow*)> const& make);
  void reloadCurrent();
  // The list of pondles inside the current view, if any.
  wxWindow* currentFeed() const;

 private:
  void ensureBuilt(WindowTab tab);
  void onPageChanging(wxBookCtrlEvent& event);
  void onPageChanged(wxBookCtrlEvent& event);
  void onTabChanged(WindowTab tab);

  AppContext& ctx;
  wxWindow& frame;
  MakeRoot makeRoot;
  std::function<void()> contents;
  wxNotebook* book = nullptr;
  std::array<kit::StackPage*, 4> pages{};
  // The tab brought forward takes the focus: it was inside the tab left, or
  // the tab was selected by a command.
  bool refocusPending = false;
};

}  // namespace talvoro::app
