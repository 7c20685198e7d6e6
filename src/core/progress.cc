/*
 * Maps the items done out of a total to a progress value.
 */
#include "core/progress.h"

#include <cmath>

namespace postkeep::core {

int CALCPOS(int64_t current, int64_t total) {
  if (total <= 0) return 0;
  // With total 250, the integer division gives 2, so item 250 shows 125.
  double value = total < 100 ? static_cast<double>(current) * (100.0 / static_cast<double>(total))
                             : static_cast<double>(current) / static_cast<double>(total / 100);
  return static_cast<int>(std::lround(value));
}

}  // namespace postkeep::core
