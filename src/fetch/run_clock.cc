/*
 * Measures run time as seconds since local midnight, fraction included, and turns done and
 * remaining counts into the time-left text and the progress bar position.
 */
#include "fetch/run_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "fetch/post_dates.h"

namespace postkeep::fetch {

double secondsSinceMidnight() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  double fraction =
      std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

double secondsSince(double start) {
  double elapsed = secondsSinceMidnight() - start;
  // A negative difference means midnight passed. Example: start 86000 and now 100 give -85900,
  // plus 86400 is 500 seconds.
  return elapsed < 0 ? elapsed + 86400.0 : elapsed;
}

std::string timeLeftText(double start, int64_t done, int64_t left) {
  double average = done > 0 ? secondsSince(start) / static_cast<double>(done) : 0.0;
  return "Time left : " + SEC2HMS(static_cast<double>(std::max<int64_t>(left, 0)) * average);
}

int progressPosition(int64_t done, int64_t total) {
  if (total <= 0) return 100;
  // Example: 3 of 400 gives 0 by integer division, raised to 1; a count past the total is held at
  // 100.
  return static_cast<int>(std::clamp<int64_t>(done * 100 / total, 1, 100));
}

}  // namespace postkeep::fetch
