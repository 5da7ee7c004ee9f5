/*
 * Stateless helpers for a report: reasonsFor narrows the server's reasons to one kind of target,
 * the text functions word them for a list, and reasonNumber and reportRequest turn the chosen
 * reason and the typed details into a call that the caller has to send.
 */
#include "ui/shell/report_rules.h"

#include <algorithm>
#include <charconv>

#include "format/text.h"
#include "sdk/models/CreateReportRequest.h"

namespace talvoro::ui {

std::vector<sdk::models::ReportReason> reasonsFor(std::vector<sdk::models::ReportReason> const& reasons,
                                                  std::string const& kind) {
  std::vector<sdk::models::ReportReason> kept;
  for (auto const& reason : reasons) {
    if (!reason.is_active) continue;
    auto const& types = reason.target_types;
    // A reason with an empty target type list matches no kind, so it is dropped.
    if (std::find(types.begin(), types.end(), kind) != types.end()) kept.push_back(reason);
  }
  return kept;
}

std::string reasonRowText(sdk::models::ReportReason const& reason) {
  if (reason.description && !reason.description->empty()) return reason.label + ". " + *reason.description;
  return reason.label;
}

std::string reasonCellText(sdk::models::ReportReason const& reason, std::size_t column) {
  if (column == 0) return reason.label;
  if (column == 1) return reason.description.value_or("");
  return {};
}

std::optional<std::int64_t> reasonNumber(std::string const& id) {
  std::int64_t value = 0;
  // Parsing stops at the first character that is not a digit and `end` is not looked at, so "12ab"
  // gives 12. "ab" and a number beyond 64 bits set an error and give none.
  auto const [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

sdk::Call<sdk::models::ReportResponse> reportRequest(std::string const& kind, std::string const& id,
                                                    std::int64_t reason, std::string const& details) {
  sdk::models::CreateReportRequest body;
  body.target_type = kind;
  body.target_id = id;
  body.reason_id = reason;
  std::string trimmed = format::detail::trimBlanks(details);
  if (!trimmed.empty()) body.free_text = std::move(trimmed);
  return sdk::endpoints::createReport(body);
}

std::string capCharacters(std::string const& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == limit) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

}  // namespace talvoro::ui
