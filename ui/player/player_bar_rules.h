// The player bar's arithmetic: the position slider's range and value in
// whole seconds, and where each seek key goes.
#pragma once

#include <optional>

namespace talvoro::ui {

// The slider's maximum: the duration rounded up, but 1 below 2 seconds (so
// an unknown duration of 0 gives the range 0 to 1).
int positionMax(double duration);
// A position as a slider value: whole seconds, 0 when negative, at most `maximum`.
int positionValue(double seconds, int maximum);

enum class SeekKey { home, end, back5, forward5, back30, forward30, digit };
// The target of a seek key, kept within 0 and (when known) the duration;
// none when the key needs a duration that is not known yet.
std::optional<double> seekTarget(SeekKey key, int digit, double position, double duration);

}  // namespace talvoro::ui
