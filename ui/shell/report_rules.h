// What the report dialog lists and sends: the reasons that apply to the kind
// of thing reported, each reason's spoken line, and the report itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/ReportReason.h"
#include "sdk/endpoint_table.h"

namespace talvoro::ui {

// The longest details text a report carries, in characters.
inline constexpr std::size_t kReportDetailsLimit = 1000;

// Active reasons whose target types hold the kind exactly, in the server's order.
std::vector<sdk::models::ReportReason> reasonsFor(std::vector<sdk::models::ReportReason> const& reasons,
                                                  std::string const& kind);

// The label, then ". " and the description when there is one.
std::string reasonRowText(sdk::models::ReportReason const& reason);
// Column 0 the label, column 1 the description.
std::string reasonCellText(sdk::models::ReportReason const& reason, std::size_t column);

// The decimal number at the start of the id; none when there is none or it
// does not fit in 64 bits.
std::optional<std::int64_t> reasonNumber(std::string const& id);

// POST /reports; the details are trimmed and left out when blank.
sdk::Call<sdk::models::ReportResponse> reportRequest(std::string const& kind, std::string const& id,
                                                    std::int64_t reason, std::string const& details);

// At most `limit` characters of UTF-8 text, never cutting a character.
std::string capCharacters(std::string const& text, std::size_t limit);

}  // namespace talvoro::ui
