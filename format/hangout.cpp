/*
 * Turns room, roster, mixer and level values into finished wording, and tests blocks of samples
 * for sound. Results depend on the arguments alone, so calls need no order and share no state. Row
 * builders append comma-separated parts in a fixed order, and a part with nothing to tell is
 * mostly left out. Both sample overloads run one template and differ only in what counts as full
 * scale.
 */
#include "format/hangout.h"

#include <cmath>

#include "format/numbers.h"
#include "format/text.h"

namespace talvoro::format {

namespace {

std::string cleanedAndTrimmed(const std::string& text) {
  return detail::trimBlanks(cleanDisplayText(text));
}

template <typename Sample>
bool loudEnough(const Sample* samples, std::size_t count, double fullScale) {
  // Returning here also keeps the mean below from dividing by zero.
  if (samples == nullptr || count == 0) return false;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s = static_cast<double>(samples[i]);
    sum += s * s;
  }
  const double threshold = static_cast<double>(0.01f) * fullScale;
  // Comparing the mean square with the squared threshold gives the RMS test without a square root.
  // For 16-bit samples the threshold is about 327.68, so a block of constant 328 passes and one of
  // 327 does not. A not-a-number sample makes the comparison false.
  return sum / static_cast<double>(count) > threshold * threshold;
}

}  // namespace

std::string hangoutTitle(const std::string& topic) {
  std::string title = cleanedAndTrimmed(topic);
  return title.empty() ? "Hangout" : title;
}

std::string rosterRole(const RosterEntry& entry) {
  // The order is the precedence: an admin who also hosts and is on stage reads "Admin", and "Host"
  // wins over "Speaker".
  if (entry.role == "admin") return "Admin";
  if (entry.role == "mod") return "Moderator";
  if (entry.host) return "Host";
  if (entry.onStage) return "Speaker";
  return "Listener";
}

std::string rosterLabel(const RosterEntry& entry) {
  std::string row = entry.name + ", " + rosterRole(entry);
  // A host counts as able to speak even off stage, so a raised hand is told only for someone who
  // is neither host nor on stage.
  const bool canSpeak = entry.onStage || entry.host;
  if (entry.handRaised && !canSpeak) row += ", Hand raised";
  row += canSpeak && entry.muted ? ", Muted" : ", Unmuted";
  if (entry.speaking) row += ", Currently speaking";
  if (entry.volume != 100) row += ", volume " + std::to_string(entry.volume) + "%";
  if (entry.centred) row += ", centred";
  return row;
}

std::string chatLabel(const std::string& name, const std::string& text, bool mine) {
  return (mine ? std::string("You") : name) + ", " + text;
}

std::string mixerLabel(const MixerEntry& entry) {
  std::string source;
  if (entry.kind == 0) {
    source = "Microphone";
  } else if (entry.kind == 2) {
    source = entry.name + ", app";
  } else {
    source = entry.name + ", device";
  }
  std::string word;
  switch (entry.state) {
    case 0: word = "on"; break;
    case 1: word = "muted"; break;
    case 2: word = "not on stage"; break;
    case 3: word = "off"; break;
    case 4: word = "ready"; break;
    case 5: word = "opening"; break;
    case 6: word = "sending"; break;
    // The source's own error replaces the stock words, so the row can end in the actual reason.
    case 7: word = entry.error.empty() ? std::string("didn't open") : entry.error; break;
    default: break;
  }
  return source + ", " + std::to_string(entry.percent) + "%, " + word;
}

std::string levelDescription(float level) {
  // Not-a-number compares false everywhere: worded as no input.
  if (!(level >= 0.01f)) return "Very quiet or no input";
  if (level > 0.9f) return "Very loud, may be clipping";
  // The checks above leave only 0.01 to 0.9 here, so the logarithm never sees zero or a negative
  // level. A level of 0.5 gives about -6.02 and reads "Level -6 decibels"; 0.01 gives -40.
  const std::int64_t db = detail::roundCount(20.0 * std::log10(static_cast<double>(level)));
  return "Level " + std::to_string(db) + " decibels";
}

std::string percentText(float fraction) {
  return std::to_string(detail::roundCount(static_cast<double>(fraction) * 100.0)) + "%";
}

std::string deviceText(const std::string& name) { return name.empty() ? "system default" : name; }

bool audible(const float* samples, std::size_t count) { return loudEnough(samples, count, 1.0); }

bool audible(const std::int16_t* samples, std::size_t count) {
  // 32768 is the magnitude of the lowest 16-bit sample, which puts both overloads on the same
  // relative scale.
  return loudEnough(samples, count, 32768.0);
}

std::string hangoutAudioFailureText(HangoutAudioFailure failure) {
  switch (failure) {
    case HangoutAudioFailure::outputDevice:
      return "Couldn't start hangout audio: the output device didn't open. Check that your headphones or speakers "
             "are connected, or choose another output in Hangout, Audio settings, then join again.";
    case HangoutAudioFailure::memory:
      return "Couldn't start hangout audio: the computer is low on memory. Close some programs, then join again.";
    case HangoutAudioFailure::spatialSound:
      return "Couldn't start hangout audio: the 3-D sound didn't start. Join again; if it keeps failing, send a "
             "report from the Help menu.";
    case HangoutAudioFailure::internal:
      // Leaves the switch for the general sentence below, which also serves a value outside the
      // enum.
      break;
  }
  return "Couldn't start hangout audio. Join again; if it keeps failing, send a report from the Help menu.";
}

}  // namespace talvoro::format
