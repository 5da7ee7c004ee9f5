// The local API's account: the settings the service defines and each user's
// values (GET /settings/definitions, GET /settings, PUT /settings/{key}), the
// e-mail change with its confirmation links, and account deletion with a PIN
// "e-mailed" to the user. People mode prints what would be e-mailed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/localservice/api_server.h"
#include "tools/localservice/auth_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class AccountRoutes {
 public:
  struct Options {
    bool people = false;  // print the links and PINs on the console
  };
  // What the service "e-mailed" for an e-mail change.
  struct EmailChange {
    std::string userId;
    std::string from;
    std::string to;
    std::string currentLink;
    std::string newLink;
  };

  AccountRoutes(ApiServer& api, World& world, AuthServer& auth, Options options);
  ~AccountRoutes();
  AccountRoutes(AccountRoutes const&) = delete;
  AccountRoutes& operator=(AccountRoutes const&) = delete;

  // The deletion PIN last sent to the user, if any.
  std::optional<std::string> pinFor(std::string const& userId) const;
  std::optional<EmailChange> lastEmailChange() const;
  // A user's stored value of a setting (null when they have none).
  nlohmann::json value(std::string const& userId, std::string const& key) const;

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
