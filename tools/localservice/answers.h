// What the API's areas share to read requests and to answer them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/localservice/router.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

class World;

// The audiences a pondle may have.
inline constexpr std::array<char const*, 5> kPondleAudiences{"public", "authenticated", "followers", "unlisted",
                                                            "private"};

// 401 UNAUTHORIZED.
Reply signInFirst(std::string message = "Sign in first");
// 400 VALIDATION_ERROR.
Reply invalid(std::string message);

// Whether the text is empty or white space only.
bool blank(std::string_view text);
// A whole number written in full ("12", "-3"); none for anything else.
std::optional<std::int64_t> wholeNumber(std::string_view text);
// The query parameter as a whole number; none when absent or not one.
std::optional<std::int64_t> numberParam(RecordedRequest const& request, std::string const& key);
// The same, `fallback` when absent; none when given but not a whole number.
std::optional<std::int64_t> numberParam(RecordedRequest const& request, std::string const& key, std::int64_t fallback);
// The body when it is a JSON object.
std::optional<nlohmann::json> jsonBody(RecordedRequest const& request);
// A text field of a JSON object; none when missing or not text.
std::optional<std::string> textField(nlohmann::json const& object, char const* key);

// A route for signed-in callers: the handler gets the caller's id; a request
// without one gets signInFirst(message).
using CallerHandler =
    std::function<std::optional<Reply>(std::string const& caller, RecordedRequest const& request, PathParams const& params)>;
Router::Handler signedIn(World& world, CallerHandler handler, std::string message = "Sign in first");

}  // namespace talvoro::localservice
