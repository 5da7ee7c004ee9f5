// The program's time source: the system clock and the toolkit's timers.
#pragma once

#include "base/timer.h"

namespace kit {

class WxTime final : public talvoro::TimeSource {
 public:
  talvoro::WallTime now() const override;
  std::unique_ptr<Ticker> ticker(std::function<void()> fire) override;
};

// The one the program lends its windows.
talvoro::TimeSource& toolkitTime();

}  // namespace kit
