/*
 * Holds the decisions of the search screen apart from its controls: which scope is chosen, what is
 * sent, and what happens when a page of results ends. finishSearchPage only describes the outcome
 * in a PageEnd value; the caller has to carry it out.
 */
#include "ui/search/search_rules.h"

#include "format/search.h"
#include "sdk/endpoints.h"

namespace talvoro::ui {

SearchScope searchScopeAt(int index) {
  switch (index) {
    case 1:
      return SearchScope::People;
    case 2:
      return SearchScope::Bubbles;
    // Index 0 and any index outside the list, such as -1 for no selection, mean pondles.
    default:
      return SearchScope::Pondles;
  }
}

char const* searchNoun(SearchScope scope) {
  switch (scope) {
    case SearchScope::People:
      return "people";
    case SearchScope::Bubbles:
      return "bubbles";
    case SearchScope::Pondles:
      break;
  }
  return "pondles";
}

std::optional<std::string> searchQuery(std::string_view typed) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  auto const first = typed.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  auto const last = typed.find_last_not_of(kBlanks);
  // For " jazz " first is 1 and last is 4, so 4 characters are kept. Blanks inside the query stay,
  // and a query of blanks alone has returned above.
  return std::string(typed.substr(first, last - first + 1));
}

sdk::Call<sdk::models::SearchPondlesResponse> searchPondlesRequest(std::string const& query, std::int64_t offset) {
  return sdk::endpoints::Search::searchPondles(
      {.q = query, .limit = kSearchPageSize, .offset = offset, .zone = {}, .sort = {}});
}

sdk::Call<sdk::models::SearchProfilesResponse> searchPeopleRequest(std::string const& query, std::int64_t offset) {
  return sdk::endpoints::Search::searchProfiles({.q = query, .limit = kSearchPageSize, .offset = offset});
}

sdk::Call<sdk::models::SearchBubblesResponse> searchBubblesRequest(std::string const& query, std::int64_t offset) {
  return sdk::endpoints::Search::searchBubbles({.q = query, .limit = kSearchPageSize, .offset = offset, .sort = {}});
}

SearchPageEnd finishSearchPage(std::optional<std::string> const& error, SearchPageState const& state) {
  SearchPageEnd end;
  if (error) {
    end.status = "Search failed: " + *error;
    end.announcement = end.status;
    end.interrupt = true;
    return end;
  }
  // A selection the user already has is kept when a further page arrives.
  end.selectFirst = state.listed != 0 && !state.hasSelection;
  if (state.listed == 0) {
    end.status = "No results";
    // While more pages may follow, an empty list is shown in the status but not spoken.
    if (!state.more) end.announcement = "No results";
    return end;
  }
  end.status = format::searchPageStatus(state.listed, state.total, searchNoun(state.scope));
  // Only the last page announces the total and may move the focus, and it leaves the focus alone
  // while the user is still on the scope control.
  if (state.more) return end;
  end.announcement = format::searchResultCount(state.total);
  end.focusList = !state.scopeHasFocus;
  return end;
}

}  // namespace talvoro::ui
