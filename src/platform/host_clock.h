#pragma once

#include <functional>

#include "platform/platform.h"

namespace tl {

// The machine's clock: local time of day in ticks of 1/18.2 s.
class HostClock : public Clock {
 public:
  double clock_of_day() override;
  CalendarTime now() override;
  // Sleeps one tick; a signal ends the program here.
  void sleep_tick() override;
};

// Tones are silent waits of their length; ring_bell, when set, is called once a tone.
class HostTone : public Tone {
 public:
  explicit HostTone(Clock& clock) : clock_(clock) {}
  void tone(double hz, double ticks) override;
  std::function<void()> ring_bell;

 private:
  Clock& clock_;
};

}  // namespace tl
