// The rows of every list of pondles: one spoken line per row, six columns,
// the author's avatar, the public id as the row id, and the three edits the
// lists need (append a page without repeats, find, replace with a fresher
// copy). Rows are kept in the service's order; `reversed` shows them last
// first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "format/time.h"
#include "kit/virtual_list.h"
#include "sdk/models/Pondle.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class PondleListSource : public kit::ListSource {
 public:
  explicit PondleListSource(app::AppContext& context);

  std::size_t rowCount() const override;
  std::string rowId(std::size_t row) const override;
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;

  static std::vector<kit::ListColumn> columns();

  // Adds the pondles not listed yet, in order, at the end of `rows`.
  void append(std::vector<sdk::models::Pondle> const& pondles);
  // The first row with that public id; valid until `rows` changes.
  sdk::models::Pondle* find(std::string const& publicId);
  // Replaces the listed pondle with the same public id; true when its spoken
  // line changed, false when it did not or none is listed.
  bool update(sdk::models::Pondle const& pondle);

  // The spoken line of one pondle as this list says it now.
  std::string label(sdk::models::Pondle const& pondle) const;

  std::vector<sdk::models::Pondle> rows;
  bool reversed = false;
  app::AppContext& context;
  // The clock of the ages; tests fix it.
  std::function<format::TimePoint()> now;

 private:
  sdk::models::Pondle const& shown(std::size_t row) const;
};

}  // namespace talvoro::ui
