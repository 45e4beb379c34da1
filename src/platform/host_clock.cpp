/*
 * Gives the local time of day in whole ticks and waits tick by tick, checking for a signal around
 * each sleep. The stream variants check once and return without sleeping.
 */
#include "platform/host_clock.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/signals.h"

namespace tl {

namespace {

struct Reading {
  tm local{};
  double seconds = 0;  // since local midnight, in whole ticks
};

Reading read_clock() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  Reading r;
  const time_t whole = ts.tv_sec;
  ::localtime_r(&whole, &r.local);
  // A leap second (tm_sec 60) counts as 59, so 23:59:60 stays below 86400.
  const double exact = r.local.tm_hour * 3600.0 + r.local.tm_min * 60.0 +
                       std::min(r.local.tm_sec, 59) + ts.tv_nsec / 1e9;
  // Rounds down: at 18.2 ticks a second, 1.0 s becomes 18 ticks, about 0.989 s.
  r.seconds = std::floor(exact * kTicksPerSecond) / kTicksPerSecond;
  return r;
}

}  // namespace

double HostClock::clock_of_day() {
  return read_clock().seconds;
}

CalendarTime HostClock::now() {
  const Reading r = read_clock();
  return CalendarTime{r.local.tm_year + 1900, r.local.tm_mon + 1, r.local.tm_mday,
                      r.local.tm_hour,        r.local.tm_min,     std::min(r.local.tm_sec, 59)};
}

void HostClock::sleep_tick() {
  end_if_signalled();
  const auto ns = static_cast<long>(1e9 / kTicksPerSecond);
  const timespec pause{0, ns};
  ::nanosleep(&pause, nullptr);
  // A signal can cut the sleep short, so it is acted on here.
  end_if_signalled();
}

void StreamClock::pause(double /*seconds*/) {
  end_if_signalled();
}

void HostTone::tone(double /*hz*/, double ticks) {
  if (ring_bell) ring_bell();
  for (double t = 0; t < ticks; t += 1) clock_.sleep_tick();
}

void StreamTone::tone(double /*hz*/, double /*ticks*/) {
  end_if_signalled();
}

}  // namespace tl
