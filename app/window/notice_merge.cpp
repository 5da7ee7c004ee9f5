/*
 * Keeps one window for each kind of notice: add() tells a notice or holds it, and due() tells the
 * held ones once their window has ended. The caller is expected to call due() at the time
 * nextDue() gives. With a 10 s window, a notice at 0 is told, those at 2 and 5 are held, and due()
 * at 10 tells them as one and opens a window to 20.
 */
#include "app/window/notice_merge.h"

namespace talvoro::app {

std::optional<std::string> NoticeMerger::add(NoticeKind kind, std::string single, TimePoint now) {
  auto& spell = spells[static_cast<std::size_t>(kind)];
  // A window that has ended with notices still held is not quiet: a new one joins them until due()
  // runs, so it is not told ahead of older ones.
  bool const quiet = !spell.closes || (now >= *spell.closes && spell.held == 0);
  if (quiet) {
    spell.closes = now + window;
    return single;
  }
  // This copy must come before the move below, which empties `single` into the set.
  if (spell.held++ == 0) spell.first = single;
  if (kind == NoticeKind::turn) spell.sentences.insert(std::move(single));
  return std::nullopt;
}

std::vector<MergedNotice> NoticeMerger::due(TimePoint now) {
  std::vector<MergedNotice> told;
  for (std::size_t i = 0; i < spells.size(); ++i) {
    auto& spell = spells[i];
    if (!spell.closes || now < *spell.closes) continue;
    if (spell.held == 0) {
      spell.closes.reset();
      continue;
    }
    auto const kind = static_cast<NoticeKind>(i);
    told.push_back({kind, mergedText(kind, spell.held, spell.first, spell.sentences.size())});
    spell = Spell{now + window, 0, {}, {}};
  }
  return told;
}

std::optional<NoticeMerger::TimePoint> NoticeMerger::nextDue() const {
  std::optional<TimePoint> next;
  for (auto const& spell : spells) {
    if (spell.held == 0 || !spell.closes) continue;
    if (!next || *spell.closes < *next) next = spell.closes;
  }
  return next;
}

std::string mergedText(NoticeKind kind, std::size_t count, std::string const& first, std::size_t different) {
  if (count <= 1) return first;
  std::string const many = std::to_string(count);
  switch (kind) {
    case NoticeKind::notification:
      return many + " new notifications";
    case NoticeKind::message:
      return many + " new messages";
    case NoticeKind::turn:
      // Turns at one table, or at several of one game, read the same.
      if (different <= 1) return first;
      return "It's your turn in " + std::to_string(different) + " games.";
  }
  return first;
}

}  // namespace talvoro::app
