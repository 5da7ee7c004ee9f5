// The rows of every list of pondles: one spoken line per row, six columns,
// the author's avatar, the public id as the row id, and the three edits the
// lists need (append a page without repeats, find, replace with a fresher
// copy). Rows are kept in the service's order in `items`; `reversed` shows
// them last first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/time.h"
#include "kit/virtual_list.h"
#include "sdk/models/Pondle.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class PondleListSource : public FaceRows<sdk::models::Pondle> {
 public:
  explicit PondleListSource(app::AppContext& context);

  static std::vector<kit::ListColumn> columns();

  // Adds the pondles not listed yet, in order, at the end of `items`.
  void append(std::vector<sdk::models::Pondle> const& pondles);
  // The first row with that public id; valid until `items` changes.
  sdk::models::Pondle* find(std::string const& publicId);
  // Replaces the listed pondle with the same public id; true when its spoken
  // line changed, false when it did not or none is listed.
  bool update(sdk::models::Pondle const& pondle);

  // The spoken line of one pondle as this list says it now.
  std::string label(sdk::models::Pondle const& pondle) const;

  bool reversed = false;
  app::AppContext& context;
  // The clock of the ages; tests fix it.
  std::function<format::TimePoint()> now;

 protected:
  std::size_t stored(std::size_t row) const override;
  std::string id(sdk::models::Pondle const& pondle) const override { return pondle.public_id; }
  std::string text(sdk::models::Pondle const& pondle) const override { return label(pondle); }
  std::string cell(sdk::models::Pondle const& pondle, std::size_t column) const override;
  std::optional<Face> face(sdk::models::Pondle const& pondle) const override { return faceOf(pondle.author); }
};

}  // namespace talvoro::ui
