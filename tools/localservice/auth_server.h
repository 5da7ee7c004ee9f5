// The stand-in for the hosted auth service ("/auth/v1") on 127.0.0.1: e-mailed
// links bound to a PKCE challenge, six-digit e-mail codes, sessions with
// refresh-token rotation, the user and sign-out calls. Tests read the link
// and code it "e-mailed" and script failures per method and path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/localservice/wire.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

// What the service "e-mailed" for one link request.
struct SentLink {
  std::string email;
  std::string redirectTo;
  std::string authCode;   // the code the link's redirect carries
  std::string emailCode;  // the six digits in the same e-mail
  std::string challenge;
  std::string link;  // the address in the e-mail: following it redirects the browser

  // The address the browser lands on after following the link: the
  // redirect address with the code added to its query, which is kept as it
  // was (a client's state token comes back in it).
  std::string callbackUrl() const;
};

class AuthServer : public Scripted {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;         // 0 picks a free port
    bool people = false;  // the fixed code works for any address
    std::string publishableKey;  // empty: any "apikey" is accepted
    int expiresIn = 3600;        // access-token lifetime in seconds
  };

  explicit AuthServer(Options options);
  AuthServer() : AuthServer(Options{}) {}

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>", without "/auth/v1"

  std::optional<SentLink> lastLink() const;
  // The user a live access token was issued to.
  std::optional<Identity> identify(std::string const& accessToken) const;
  // Whether the address has signed in or asked for a code.
  bool knows(std::string const& email) const;
  // The account of this address was deleted: its sessions end at once and
  // the next sign-in makes a new account.
  void endAccount(std::string const& email);
  // Access tokens issued from now on last this many seconds.
  void setExpiresIn(int seconds);

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
