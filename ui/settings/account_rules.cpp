/*
 * Decides what the account and blocked pages send and show, leaving requests and controls to the
 * callers. A setting goes through commit(), save() and answered(); an edit made meanwhile waits in
 * `queued`, and closing() settles what is left. A list load calls start(), then loaded() with the
 * offset it was given, or failed(); `loading` holds back wantsNext() until one of those clears it.
 * The address and PIN checks keep no state.
 */
#include "ui/settings/account_rules.h"

#include <algorithm>
#include <utility>

#include "format/people.h"
#include "format/shortcuts.h"
#include "format/time.h"

namespace talvoro::ui {

SettingSaver::SettingSaver(nlohmann::json confirmed, Build build, Send send)
    : confirmedValue(std::move(confirmed)), build(std::move(build)), send(std::move(send)) {}

SettingSaver::Commit SettingSaver::commit(nlohmann::json value) {
  if (sending) {
    // Replaces an earlier queued edit: with 1 in flight, committing 2 and then 3 leaves only 3
    // waiting. It is compared with the confirmed value once the answer is in, since that answer
    // may change it.
    queued = std::move(value);
    return Commit::queued;
  }
  // JSON equality: 42 and 42.0 are the same value.
  if (value == confirmedValue) return Commit::unchanged;
  save(std::move(value));
  return Commit::sent;
}

void SettingSaver::save(nlohmann::json value) {
  sending = std::make_shared<Sending>(Sending{value, std::nullopt});
  send(sending, build(value));
}

SettingSaver::Reply SettingSaver::answered(Result<nlohmann::json> const& stored, nlohmann::json const& shown) {
  std::shared_ptr<Sending> const sent = std::move(sending);
  sending.reset();
  if (!stored.ok()) {
    // A failure drops the queued edit too, as the control goes back to the confirmed value.
    queued.reset();
    return {Reply::Kind::failed, true};
  }
  confirmedValue = stored.value();
  if (queued) {
    nlohmann::json next = std::move(*queued);
    queued.reset();
    // Compared with the value just stored: if 1 was sent, 2 is queued and the service stored 2, no
    // second request goes out.
    if (next != confirmedValue) {
      save(std::move(next));
      return {Reply::Kind::resent, false};
    }
  }
  // A value the service normalised is shown as stored, unless the control
  // holds a newer edit.
  bool const redisplay = sent != nullptr && shown == sent->value;
  return {Reply::Kind::saved, redisplay};
}

std::optional<sdk::Request> SettingSaver::closing(nlohmann::json const& shown) {
  if (!sending) {
    if (shown != confirmedValue) return build(shown);
    return std::nullopt;
  }
  // Judged against the value in flight, not the confirmed one: an edit back to the old value still
  // needs a request, because the one under way would replace it.
  if (shown != sending->value) sending->followUp = build(shown);
  return std::nullopt;
}

bool AccountLoad::answered(std::string const& failure) {
  if (!failure.empty() && error.empty()) error = failure;
  return --pending == 0;
}

std::string accountLoadFailure(std::string const& message) { return "Couldn't load your settings: " + message; }

namespace {

bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> emailRefusal(std::string const& address, std::string const& current) {
  auto const at = address.find('@');
  // The '@' test comes first, so back() is not reached on an empty address.
  bool const valid = at != std::string::npos && at != 0 && address.find('.', at + 1) != std::string::npos &&
                     address.back() != '.' && std::none_of(address.begin(), address.end(), asciiSpace);
  if (!valid) return "Enter a valid email address.";
  if (address == current) return "That's your email already.";
  return std::nullopt;
}

bool validPin(std::string const& pin) {
  return pin.size() == 6 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t BlockedPager::start(bool fromStart) {
  loading = true;
  return fromStart ? 0 : nextOffset;
}

std::size_t BlockedPager::loaded(bool fromStart, std::int64_t offset, std::vector<sdk::models::Profile> items,
                                 std::int64_t answeredTotal) {
  loading = false;
  if (fromStart) rows.clear();
  std::size_t added = 0;
  for (auto& person : items) {
    bool const listed =
        std::any_of(rows.begin(), rows.end(), [&](sdk::models::Profile const& row) { return row.id == person.id; });
    if (listed) continue;
    rows.push_back(std::move(person));
    ++added;
  }
  total = answeredTotal;
  // Moves on by a full page, not by the rows added, as people already listed still take up places
  // on the service. With 120 blocked, pages start at 0, 50 and 100, and 150 ends the paging.
  nextOffset = offset + kBlockedPage;
  return added;
}

bool BlockedPager::wantsNext(std::size_t row) const {
  return !rows.empty() && row + 1 == rows.size() && nextOffset < total && !loading;
}

bool BlockedPager::unblocked(std::string const& id) {
  auto const removed = std::erase_if(rows, [&](sdk::models::Profile const& row) { return row.id == id; });
  if (removed == 0) return false;
  if (total > 0) --total;
  // Those after the removed person move up one place: with 50 loaded, the next page now starts at
  // 49, and asking from 50 would skip someone.
  if (nextOffset >= 1) --nextOffset;
  return true;
}

std::string BlockedPager::countText() const {
  if (total > 0) return format::peopleCount(total) + " blocked.";
  return "You haven't blocked anyone.";
}

std::string blockedLoadFailure(std::string const& message) {
  return "Couldn't load who you've blocked: " + message + ". Press " +
         format::writtenShortcut("Ctrl+R", format::Platform::Other) + " to try again.";
}

}  // namespace talvoro::ui
