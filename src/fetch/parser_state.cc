/*
 * Owns the single program-wide StoreState; resetting replaces it with default-constructed values.
 */
#include "fetch/parser_state.h"

namespace postkeep::fetch {

StoreState& storeState() {
  static StoreState state;
  return state;
}

void resetStoreState() { storeState() = StoreState{}; }

}  // namespace postkeep::fetch
