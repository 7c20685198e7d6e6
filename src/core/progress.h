// The progress value of the long runs (code refresh, body cleaning).
#pragma once

#include <cstdint>

namespace postkeep::core {

// CALCPOS: for a total below 100, current * (100 / total); from 100 on,
// current / (whole part of total / 100), so that a total of 150 reaches 100
// at the 100th item and 150 at the end (bars show values above their maximum
// as full). Rounded to the nearest integer, halves away from zero. A total
// of 0 or less gives 0.
int CALCPOS(int64_t current, int64_t total);

}  // namespace postkeep::core
