// Run state that a long operation changes for its own duration (its running
// flag, the date format, the busy cursor) and that must come back however
// the operation ends: by its end, a stop, or an error thrown through it.
#pragma once

#include <utility>

#include "core/ui.h"

namespace postkeep::core {

// Sets `place` to `value` for the scope and puts the old value back after.
template <typename T>
class ScopedValue {
 public:
  template <typename V>
  ScopedValue(T& place, V&& value) : place_(place), saved_(std::exchange(place, std::forward<V>(value))) {}
  ~ScopedValue() { place_ = std::move(saved_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& place_;
  T saved_;
};
template <typename T, typename V>
ScopedValue(T&, V&&) -> ScopedValue<T>;

// The busy cursor for the scope.
class BusyCursor {
 public:
  BusyCursor() { ui().setCursor("WAIT"); }
  ~BusyCursor() { ui().setCursor("ARROW"); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace postkeep::core
