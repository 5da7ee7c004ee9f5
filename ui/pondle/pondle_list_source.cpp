#include "ui/pondle/pondle_list_source.h"

#include <chrono>
#include <unordered_set>

#include "audio/playback_controller.h"
#include "format/pondle.h"
#include "format/text.h"
#include "format/time.h"
#include "kit/utf8.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"
#include "ui/pondle/row_order.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

format::PlayState playState(app::AppContext& context, std::string const& publicId) {
  return static_cast<format::PlayState>(context.playback.stateFor(publicId));
}

}  // namespace

PondleListSource::PondleListSource(app::AppContext& ctx)
    : context(ctx), now([&time = ctx.time] { return time.now(); }) {}

std::size_t PondleListSource::rowCount() const { return rows.size(); }

sdk::models::Pondle const& PondleListSource::shown(std::size_t row) const {
  return rows[storedIndex(row, rows.size(), reversed)];
}

std::string PondleListSource::rowId(std::size_t row) const { return shown(row).public_id; }

std::string PondleListSource::label(sdk::models::Pondle const& pondle) const {
  format::PondleLabelContext labelContext;
  labelContext.now = now();
  labelContext.reactionTypes = &context.reactionTypes;
  labelContext.state = playState(context, pondle.public_id);
  return format::pondleLabel(pondle, labelContext);
}

wxString PondleListSource::rowText(std::size_t row) const { return kit::fromUtf8(label(shown(row))); }

wxString PondleListSource::cellText(std::size_t row, std::size_t column) const {
  auto const& pondle = shown(row);
  switch (column) {
    case 0:
      return kit::fromUtf8(format::authorName(pondle.author));
    case 1: {
      std::string title = format::cleanDisplayText(pondle.title);
      auto const state = playState(context, pondle.public_id);
      if (state == format::PlayState::Paused) title += " (paused)";
      if (state == format::PlayState::Playing) title += " (playing)";
      return kit::fromUtf8(title);
    }
    case 2:
      return pondle.duration_seconds ? kit::fromUtf8(format::playbackTime(static_cast<double>(*pondle.duration_seconds)))
                                     : wxString();
    case 3: {
      auto const posted = format::parseTimestamp(pondle.created_at);
      return posted ? kit::fromUtf8(format::relativeTime(*posted, now())) : wxString();
    }
    case 4:
      return kit::fromUtf8(format::countDigits(pondle.comment_count.value_or(0)));
    case 5:
      return kit::fromUtf8(format::countDigits(pondle.reaction_counts ? format::reactionTotal(*pondle.reaction_counts) : 0));
    default:
      return {};
  }
}

kit::ListImages* PondleListSource::images() const { return &context.avatars; }

int PondleListSource::rowImage(std::size_t row) const {
  return faceImage(&context.avatars, faceOf(shown(row).author));
}

std::vector<kit::ListColumn> PondleListSource::columns() {
  return {{"Author", 140}, {"Title", 320}, {"Length", 70}, {"Posted", 130}, {"Comments", 80}, {"Reactions", 80}};
}

void PondleListSource::append(std::vector<sdk::models::Pondle> const& pondles) {
  std::unordered_set<std::string> listed;
  listed.reserve(rows.size() + pondles.size());
  for (auto const& row : rows) listed.insert(row.public_id);
  for (auto const& pondle : pondles) {
    if (listed.insert(pondle.public_id).second) rows.push_back(pondle);
  }
}

sdk::models::Pondle* PondleListSource::find(std::string const& publicId) {
  for (auto& row : rows) {
    if (row.public_id == publicId) return &row;
  }
  return nullptr;
}

bool PondleListSource::update(sdk::models::Pondle const& pondle) {
  auto* row = find(pondle.public_id);
  if (row == nullptr) return false;
  std::string const before = label(*row);
  *row = pondle;
  return label(*row) != before;
}

}  // namespace talvoro::ui
