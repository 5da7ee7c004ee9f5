/*
 * Turns stored pondles into the spoken lines and column texts a list shows. Both are built on
 * request from the record, the clock and the player's state, so a new play state or a growing age
 * appears when the row is asked for again. The edits work on `items` in stored order, and the
 * reversed display comes in through stored().
 */
#include "ui/pondle/pondle_list_source.h"

#include <chrono>
#include <unordered_set>

#include "audio/playback_controller.h"
#include "format/pondle.h"
#include "format/text.h"
#include "format/time.h"
#include "ui/pondle/row_order.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

format::PlayState playState(app::AppContext& context, std::string const& publicId) {
  return static_cast<format::PlayState>(context.playback.stateFor(publicId));
}

}  // namespace

PondleListSource::PondleListSource(app::AppContext& ctx)
    : context(ctx), now([&time = ctx.time] { return time.now(); }) {
  avatars = &ctx.avatars;
}

// The row must be below items.size(), because the subtraction is unsigned. With 5 items reversed,
// row 0 gives 5 - 1 - 0 = 4 and row 4 gives 0.
std::size_t PondleListSource::stored(std::size_t row) const { return storedIndex(row, items.size(), reversed); }

std::string PondleListSource::label(sdk::models::Pondle const& pondle) const {
  format::PondleLabelContext labelContext;
  labelContext.now = now();
  labelContext.reactionTypes = &context.reactionTypes;
  labelContext.state = playState(context, pondle.public_id);
  return format::pondleLabel(pondle, labelContext);
}

// The case numbers follow the order of columns(), so the two must change together. A missing
// length or an unreadable date gives an empty cell, while missing comment or reaction counts are
// shown as 0.
std::string PondleListSource::cell(sdk::models::Pondle const& pondle, std::size_t column) const {
  switch (column) {
    case 0:
      return format::authorName(pondle.author);
    case 1: {
      std::string title = format::cleanDisplayText(pondle.title);
      auto const state = playState(context, pondle.public_id);
      if (state == format::PlayState::Paused) title += " (paused)";
      if (state == format::PlayState::Playing) title += " (playing)";
      return title;
    }
    case 2:
      return pondle.duration_seconds ? format::playbackTime(static_cast<double>(*pondle.duration_seconds)) : std::string();
    case 3: {
      auto const posted = format::parseTimestamp(pondle.created_at);
      return posted ? format::relativeTime(*posted, now()) : std::string();
    }
    case 4:
      return format::countDigits(pondle.comment_count.value_or(0));
    case 5:
      return format::countDigits(pondle.reaction_counts ? format::reactionTotal(*pondle.reaction_counts) : 0);
    default:
      return {};
  }
}

std::vector<kit::ListColumn> PondleListSource::columns() {
  return {{"Author", 140}, {"Title", 320}, {"Length", 70}, {"Posted", 130}, {"Comments", 80}, {"Reactions", 80}};
}

void PondleListSource::append(std::vector<sdk::models::Pondle> const& pondles) {
  std::unordered_set<std::string> listed;
  listed.reserve(items.size() + pondles.size());
  for (auto const& row : items) listed.insert(row.public_id);
  for (auto const& pondle : pondles) {
    // The set also takes in what this call adds, so repeats within one page are dropped too: A, B
    // plus the page B, C, C gives A, B, C.
    if (listed.insert(pondle.public_id).second) items.push_back(pondle);
  }
}

sdk::models::Pondle* PondleListSource::find(std::string const& publicId) {
  for (auto& row : items) {
    if (row.public_id == publicId) return &row;
  }
  return nullptr;
}

bool PondleListSource::update(sdk::models::Pondle const& pondle) {
  auto* row = find(pondle.public_id);
  if (row == nullptr) return false;
  // Taken before the assignment, which overwrites the record `row` points at. The copy is stored
  // even when the line stays the same and the result is false.
  std::string const before = label(*row);
  *row = pondle;
  return label(*row) != before;
}

}  // namespace talvoro::ui
