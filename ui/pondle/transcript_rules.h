#pragma once
// What the transcript screen shows for each answer, when it speaks, and where
// "Play from here" starts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/models/TranscriptData.h"

namespace talvoro::ui {

struct TranscriptShown {
  std::string text;
  bool polling = false;  // ask again every 10 seconds
  bool playable = false;  // "Play from here" is offered
};

TranscriptShown transcriptShown(const sdk::models::TranscriptData& transcript);

// "Transcript ready" or "Transcript unavailable" when a transcript that was
// being made turns final; nothing otherwise.
std::optional<std::string> transcriptAnnouncement(const std::string& statusBefore, const std::string& statusNow);

// Where playback starts for a caret after `caret` characters of `text`: one
// second before the word the caret is in or after, never below 0. Nothing
// without words.
std::optional<double> transcriptStart(std::string_view text, std::size_t caret,
                                      const std::vector<sdk::models::TranscriptDataWordsItem>& words);

}  // namespace talvoro::ui
