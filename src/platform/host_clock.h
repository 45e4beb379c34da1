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

// The clock of a stream console: nobody reads a stream as it scrolls, so a pause
// returns at once. The clock itself reads the real time, so run times stay true.
class StreamClock : public HostClock {
 public:
  void pause(double seconds) override;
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

// The tone of a stream console: there is nobody to hear it, so it returns at once.
class StreamTone : public Tone {
 public:
  void tone(double hz, double ticks) override;
};

}  // namespace tl
