// Elapsed and remaining time of a long run, counted in seconds since
// midnight; a run that passes midnight keeps counting on.
#pragma once

#include <cstdint>
#include <string>

namespace postkeep::fetch {

double secondsSinceMidnight();
// Seconds from `start` (seconds since midnight) to now.
double secondsSince(double start);
// "Time left : " and the remaining time of `left` units at the average so
// far of `done` units since `start`.
std::string timeLeftText(double start, int64_t done, int64_t left);
// The progress bar position (1..100) of `done` out of `total`.
int progressPosition(int64_t done, int64_t total);

}  // namespace postkeep::fetch
