/*
 * Keeps bursts of notices from being spoken one by one. Each kind has its own spell: the first
 * notice is returned for speaking at once and opens a window, and later ones are held until it
 * closes. The caller asks nextDue when to come back and calls due then, which words what was held
 * as one sentence per kind. Raised hands also pass a per-person check that outlasts single
 * windows.
 */
#include "format/notice_merge.h"

#include <algorithm>
#include <utility>

namespace talvoro::format {

namespace {

// More people than this are counted, not named.
constexpr std::size_t kNamedPeople = 3;

std::string namesOf(std::vector<std::string> const& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += (i + 1 == names.size()) ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The name stands in when there is no id, so a person is still recognised.
std::string personKey(SpokenNotice const& notice) { return notice.fromId.empty() ? notice.fromName : notice.fromId; }

}  // namespace

std::optional<std::string> NoticeMerger::add(SpokenNotice notice, TimePoint now) {
  // Runs before the window logic, so a repeated hand neither opens a window nor adds to a count.
  if (notice.kind == NoticeKind::hand && repeatedHand(notice, now)) return std::nullopt;
  auto& spell = spells[static_cast<std::size_t>(notice.kind)];
  // A window that is over but still holds notices is not quiet: the new one joins them and waits
  // for due, so it is not spoken ahead of older ones.
  bool const quiet = !spell.closes || (now >= *spell.closes && spell.held.count == 0);
  if (quiet) {
    spell.closes = now + window;
    // The person just announced is noted, so that their hand is not counted again among those
    // held.
    if (notice.kind == NoticeKind::hand) spell.people = {personKey(notice)};
    return std::move(notice.text);
  }
  hold(spell, std::move(notice));
  return std::nullopt;
}

bool NoticeMerger::repeatedHand(SpokenNotice const& notice, TimePoint now) {
  std::string key = personKey(notice);
  // With neither id nor name there is nothing to compare, so the hand is never taken as a repeat.
  if (key.empty()) return false;
  // try_emplace leaves an existing entry as it was, so the earlier time can still be compared
  // before it is overwritten.
  auto const [found, added] = lastRaised.try_emplace(std::move(key), now);
  if (!added) {
    bool const repeated = now - found->second < repeatQuiet;
    found->second = now;  // raising again keeps the person quiet for longer
    return repeated;
  }
  if (lastRaised.size() > pruneAt) {
    std::erase_if(lastRaised, [&](auto const& entry) { return now - entry.second >= repeatQuiet; });
    // Doubling the limit keeps sweeps rare as the map grows: 100 entries left means the next sweep
    // comes above 200, while 10 left gives the minimum of 64.
    pruneAt = std::max<std::size_t>(64, 2 * lastRaised.size());
  }
  return false;
}

void NoticeMerger::hold(Spell& spell, SpokenNotice notice) {
  HeldNotices& held = spell.held;
  if (notice.kind == NoticeKind::hand) {
    // One person's hand counts once a window.
    if (!spell.people.insert(personKey(notice)).second) return;
    ++held.people;
    // `people` keeps counting after the names stop at three, which tells mergedText that names are
    // missing.
    if (held.names.size() < kNamedPeople) held.names.push_back(notice.fromName.empty() ? "Someone" : notice.fromName);
  }
  if (held.count++ == 0) {
    held.first = notice.text;
    held.from = notice.fromName;
    spell.fromId = notice.fromId;
    // Without an id the sender can't be matched, so the merged text will name nobody.
    spell.oneSender = !notice.fromId.empty();
  } else if (notice.fromId != spell.fromId) {
    spell.oneSender = false;
  }
  if (notice.kind == NoticeKind::turn) {
    // The text is moved away here, so this must stay after the copy into `held.first`.
    spell.sentences.insert(std::move(notice.text));
    held.different = spell.sentences.size();
  }
}

std::vector<MergedNotice> NoticeMerger::due(TimePoint now) {
  std::vector<MergedNotice> told;
  for (std::size_t i = 0; i < spells.size(); ++i) {
    auto& spell = spells[i];
    if (!spell.closes || now < *spell.closes) continue;
    if (spell.held.count == 0) {
      // Nothing came in during the window, so the kind starts afresh and its next notice is spoken
      // at once.
      spell = Spell{};
      continue;
    }
    auto const kind = static_cast<NoticeKind>(i);
    HeldNotices held = std::move(spell.held);
    if (!spell.oneSender) held.from.clear();
    told.push_back({kind, mergedText(kind, held)});
    spell = Spell{};
    // Speaking the merged notice opens a new window, so a steady stream gives one sentence per
    // window.
    spell.closes = now + window;
  }
  return told;
}

std::optional<NoticeMerger::TimePoint> NoticeMerger::nextDue() const {
  std::optional<TimePoint> next;
  for (auto const& spell : spells) {
    // An empty window needs no wake-up, because add treats it as quiet once it has passed.
    if (spell.held.count == 0 || !spell.closes) continue;
    if (!next || *spell.closes < *next) next = spell.closes;
  }
  return next;
}

std::string mergedText(NoticeKind kind, HeldNotices const& held) {
  // A single held notice keeps its own words.
  if (held.count <= 1) return held.first;
  std::string const many = std::to_string(held.count);
  std::string const from = held.from.empty() ? std::string() : " from " + held.from;
  switch (kind) {
    case NoticeKind::notification:
      return many + " new notifications";
    case NoticeKind::message:
      return many + " new messages" + from;
    case NoticeKind::turn:
      // Turns at one table, or at several of one game, read the same.
      if (held.different <= 1) return held.first;
      return "It's your turn in " + std::to_string(held.different) + " games.";
    case NoticeKind::chat:
      return many + " new chat messages" + from;
    case NoticeKind::hand:
      // Two people read "owl42 and finch raised their hands."; four are given as a number.
      if (held.people > kNamedPeople || held.names.size() < held.people)
        return std::to_string(held.people) + " people raised their hands.";
      return namesOf(held.names) + " raised their hands.";
  }
  return held.first;
}

}  // namespace talvoro::format
