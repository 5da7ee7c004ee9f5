// The search view's decisions without widgets: the query, the request of a
// page, and what a finished page writes, says, selects and focuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/endpoint_table.h"

namespace talvoro::ui {

// What is searched; equal to the index of its item in the scope choice.
enum class SearchScope : int { Pondles = 0, People = 1, Bubbles = 2 };

inline constexpr std::int64_t kSearchPageSize = 25;

// The scope of a choice index; no selection or an unknown index is Pondles.
SearchScope searchScopeAt(int index);

// "pondles", "people" or "bubbles".
char const* searchNoun(SearchScope scope);

// The typed text without white space at either end; none when nothing is left.
std::optional<std::string> searchQuery(std::string_view typed);

// The page of each scope from `offset`, 25 rows.
sdk::Call<sdk::models::SearchPondlesResponse> searchPondlesRequest(std::string const& query, std::int64_t offset);
sdk::Call<sdk::models::SearchProfilesResponse> searchPeopleRequest(std::string const& query, std::int64_t offset);
sdk::Call<sdk::models::SearchBubblesResponse> searchBubblesRequest(std::string const& query, std::int64_t offset);

// What finishing a page does to the view.
struct SearchPageEnd {
  std::string status;
  std::string announcement;  // empty: nothing is said
  bool interrupt = false;
  bool selectFirst = false;
  bool focusList = false;

  friend bool operator==(SearchPageEnd const&, SearchPageEnd const&) = default;
};

struct SearchPageState {
  std::size_t listed = 0;    // rows of the scope's list after the page
  std::int64_t total = 0;    // the server's count of hits
  SearchScope scope = SearchScope::Pondles;
  bool more = false;         // a next page rather than a new search
  bool hasSelection = false; // the list has a selected row
  bool scopeHasFocus = false;
};

// A page that failed: `error` holds the error's message.
SearchPageEnd finishSearchPage(std::optional<std::string> const& error, SearchPageState const& state);

}  // namespace talvoro::ui
