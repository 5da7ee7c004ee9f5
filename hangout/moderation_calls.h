// The requests that moderate another person in a hangout, each with the
// sentence that starts its failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/request.h"

namespace talvoro::hangout {

struct ModerationCall {
  std::string failText;
  sdk::Request request;
};
ModerationCall bringToStageCall(std::string const& hangoutId, std::string const& identity);
ModerationCall lowerHandCall(std::string const& hangoutId, std::string const& identity);
ModerationCall moveToAudienceCall(std::string const& hangoutId, std::string const& identity);
ModerationCall setRoleCall(std::string const& hangoutId, std::string const& identity, std::string const& role);
ModerationCall kickCall(std::string const& hangoutId, std::string const& identity);
ModerationCall banCall(std::string const& hangoutId, std::string const& identity, std::optional<std::int64_t> minutes);

}  // namespace talvoro::hangout
