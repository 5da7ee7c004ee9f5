// What the Account and Blocked people pages decide, without the toolkit: the
// sending steps of one account setting, the three-request load, the e-mail
// and PIN checks, and the paging of the blocked list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "sdk/models/Profile.h"
#include "sdk/models/ProfileDetail.h"
#include "sdk/models/SettingDefinition.h"
#include "sdk/models/UserSetting.h"
#include "sdk/request.h"

namespace talvoro::ui {

// One save request, shared by its row and its answer, so it outlives a page
// closed while the request is on its way.
struct Sending {
  nlohmann::json value;
  // Posted once this request is answered after the page went.
  std::optional<sdk::Request> followUp;
};

// The sending rules of one account setting: at most one request in flight,
// edits made meanwhile collapse into one queued value, a value equal to the
// confirmed one is never sent. The page reads and shows the control; this
// decides what to send.
class SettingSaver {
 public:
  // Builds the request storing a value.
  using Build = std::function<sdk::Request(nlohmann::json const& value)>;
  // Sends the request for `sending->value`; its answer comes back to answered().
  using Send = std::function<void(std::shared_ptr<Sending> const& sending, sdk::Request request)>;

  SettingSaver(nlohmann::json confirmed, Build build, Send send);

  // A value the user committed.
  enum class Commit { unchanged, queued, sent };
  Commit commit(nlohmann::json value);

  // What the page does with an answer while it exists.
  struct Reply {
    enum class Kind { failed, resent, saved } kind;
    // Put `confirmed()` back into the control.
    bool redisplay = false;
  };
  // `confirmedValue`: the value the service stored, or its error message;
  // `shown`: what the control shows now.
  Reply answered(Result<nlohmann::json> const& confirmedValue, nlohmann::json const& shown);

  // The page is closing and the control shows `shown`: the request to post
  // now, if any. An edit made while a request is in flight becomes that
  // request's follow-up instead.
  std::optional<sdk::Request> closing(nlohmann::json const& shown);

  nlohmann::json const& confirmed() const { return confirmedValue; }
  std::shared_ptr<Sending> const& inFlight() const { return sending; }
  std::optional<nlohmann::json> const& queuedValue() const { return queued; }

 private:
  void save(nlohmann::json value);

  nlohmann::json confirmedValue;
  std::shared_ptr<Sending> sending;
  std::optional<nlohmann::json> queued;
  Build build;
  Send send;
};

// The three answers one load of the Account page waits for.
struct AccountLoad {
  std::optional<std::vector<sdk::models::SettingDefinition>> definitions;
  std::optional<std::vector<sdk::models::UserSetting>> settings;
  std::optional<sdk::models::ProfileDetail> profile;
  std::string error;  // the message of the first failure to answer
  std::int32_t pending = 3;

  // Counts one answer (`failure` empty on success); true once all three have answered.
  bool answered(std::string const& failure);
  bool complete() const { return definitions && settings && profile; }
};

inline constexpr char const* kAccountSignedOut = "Sign in to change your account settings. Use File, Sign in.";
std::string accountLoadFailure(std::string const& message);

// The refusal of a new e-mail address, or none when it may be sent.
// `address` is already trimmed; `current` is the signed-in account's.
std::optional<std::string> emailRefusal(std::string const& address, std::string const& current);
// Whether a (trimmed) PIN is six ASCII digits.
bool validPin(std::string const& pin);

inline constexpr std::int64_t kBlockedPage = 50;
inline constexpr char const* kBlockedSignedOut = "Sign in to see who you've blocked. Use File, Sign in.";

// The rows of the blocked list as the service pages them.
class BlockedPager {
 public:
  std::vector<sdk::models::Profile> rows;
  std::int64_t total = 0;
  std::int64_t nextOffset = 0;
  bool loading = false;

  // The offset a load asks for; marks a load as running.
  std::int64_t start(bool fromStart);
  // The answer to a load: how many rows it added.
  std::size_t loaded(bool fromStart, std::int64_t offset, std::vector<sdk::models::Profile> items,
                     std::int64_t answeredTotal);
  void failed() { loading = false; }
  // Whether selecting `row` asks for the next page.
  bool wantsNext(std::size_t row) const;
  // A person unblocked here; false when no row had the id.
  bool unblocked(std::string const& id);

  // "120 people blocked." or "You haven't blocked anyone.".
  std::string countText() const;
};

// The blocked list's load failure, naming the refresh key.
std::string blockedLoadFailure(std::string const& message);

}  // namespace talvoro::ui
