#include "ui/player/player_bar_rules.h"

#include <algorithm>
#include <cmath>

namespace talvoro::ui {

int positionMax(double duration) {
  double const top = std::ceil(duration);
  if (!(top >= 2)) return 1;
  return static_cast<int>(std::min(top, 2147483647.0));
}

int positionValue(double seconds, int maximum) {
  if (!(seconds > 0)) return 0;
  return static_cast<int>(std::min(std::trunc(seconds), static_cast<double>(maximum)));
}

std::optional<double> seekTarget(SeekKey key, int digit, double position, double duration) {
  bool const known = duration > 0;
  double target = 0;
  switch (key) {
    case SeekKey::home:
      target = 0;
      break;
    case SeekKey::end:
      if (!known) return std::nullopt;
      target = duration;
      break;
    case SeekKey::back5:
      target = position - 5;
      break;
    case SeekKey::forward5:
      target = position + 5;
      break;
    case SeekKey::back30:
      target = position - 30;
      break;
    case SeekKey::forward30:
      target = position + 30;
      break;
    case SeekKey::digit:
      if (!known) return std::nullopt;
      target = digit / 10.0 * duration;
      break;
  }
  if (target < 0) target = 0;
  if (known && target > duration) target = duration;
  return target;
}

}  // namespace talvoro::ui
