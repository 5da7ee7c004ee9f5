/*
 * Shows one feed at a time under a choice control and saves the chosen index. initUi reads that
 * index and calls show, which later runs again for each new choice and builds a fresh FeedView
 * instead of changing the old one.
 */
#include "ui/feed/feeds_view.h"

#include <wx/config.h>
#include <wx/sizer.h>

#include <algorithm>
#include <vector>

namespace talvoro::ui {

// With four feeds, -1 becomes 0 and 7 becomes 3, so a damaged setting still selects a feed.
int homeFeedIndex(long stored) {
  return static_cast<int>(std::clamp<long>(stored, 0, static_cast<long>(kFeeds.size()) - 1));
}

FeedsView::FeedsView(wxWindow* parent, app::AppContext& context) : kit::ViewPanel(parent), ctx(context) {
  setTitle("Home");
}

FeedsView::~FeedsView() = default;

wxWindow* FeedsView::initialFocus() { return feed != nullptr ? feed->initialFocus() : kit::ViewPanel::initialFocus(); }

void FeedsView::reload() {
  if (feed != nullptr) feed->reload();
}

void FeedsView::initUi() {
  std::vector<wxString> labels;
  for (auto const& entry : kFeeds) labels.emplace_back(entry.label);
  long stored = 2;
  if (auto* config = wxConfigBase::Get()) config->Read(kHomeFeedKey, &stored, 2L);
  int const index = homeFeedIndex(stored);
  addChoice({"Feed", labels, index,
             [this](int chosen) {
               if (auto* config = wxConfigBase::Get()) config->Write(kHomeFeedKey, static_cast<long>(chosen));
               show(chosen);
             },
             {"feed", "feed", 0}});
  show(index);
}

void FeedsView::show(int index) {
  auto const& entry = kFeeds[static_cast<std::size_t>(homeFeedIndex(index))];
  auto* made = new FeedView(this, ctx, entry.kind, entry.label, {}, timing);
  made->build();
  if (feed != nullptr) {
    // The new feed takes over the old one's sizer slot first; destroying the old window earlier
    // would remove that slot.
    layout.sizer("main", wxVERTICAL)->Replace(feed, made);
    feed->Destroy();
  } else {
    layout.add("main", made, 1, wxEXPAND, 0);
  }
  feed = made;
  Layout();
}

}  // namespace talvoro::ui
