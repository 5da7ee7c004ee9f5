/*
 * Maps a transcript's status to the text, polling and playback offer of the screen, and a caret
 * position to a start time. The functions keep no state: the caller passes the earlier status in
 * to learn whether a change is worth speaking.
 */
#include "ui/pondle/transcript_rules.h"

#include <algorithm>

#include "format/text.h"

namespace talvoro::ui {

namespace {

bool waiting(const std::string& status) { return status == "pending" || status == "processing"; }

}  // namespace

TranscriptShown transcriptShown(const sdk::models::TranscriptData& transcript) {
  const std::string& status = transcript.status;
  if (status == "done") {
    // The display text wins whenever it is present, even if empty; the plain text is only the
    // fallback.
    std::string text = transcript.text_display ? *transcript.text_display : transcript.text.value_or("");
    const bool words = transcript.words && !transcript.words->empty();
    return {format::cleanDisplayText(std::move(text)), false, words};
  }
  if (waiting(status)) return {"The transcript is being made. Checking every 10 seconds.", true, false};
  if (status == "failed") return {"The transcript couldn't be made.", false, false};
  if (status == "skipped") {
    if (transcript.skip_reason == "low_speech") return {"No transcript: this pondle has too little speech.", false, false};
    return {"No transcript for this pondle.", false, false};
  }
  return {"This pondle has no transcript.", false, false};
}

std::optional<std::string> transcriptAnnouncement(const std::string& statusBefore, const std::string& statusNow) {
  // Speaks only on leaving the waiting states: "pending" to "processing" is silent, "processing"
  // to "failed" is not.
  if (!waiting(statusBefore) || waiting(statusNow)) return std::nullopt;
  return statusNow == "done" ? "Transcript ready" : "Transcript unavailable";
}

std::optional<double> transcriptStart(std::string_view text, std::size_t caret,
                                      const std::vector<sdk::models::TranscriptDataWordsItem>& words) {
  if (words.empty()) return std::nullopt;
  // A caret past the last word uses that word: with 5 words, index 7 becomes 4. A word starting at
  // 12.5 then gives 11.5, and one at 0.5 gives 0.
  const std::size_t index = std::min(format::wordIndexAt(text, caret), words.size() - 1);
  return std::max(words[index].start - 1.0, 0.0);
}

}  // namespace talvoro::ui
