#include "platform/platform.h"

namespace tl {

void Clock::pause(double seconds) {
  const double t0 = clock_of_day();
  for (;;) {
    const double d = clock_of_day() - t0;
    // d < 0: the clock passed midnight and started again from 0.
    if (d > seconds || d < 0) return;
    sleep_tick();
  }
}

}  // namespace tl
