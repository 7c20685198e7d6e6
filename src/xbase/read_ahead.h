// Read-ahead of fixed-length records for walks in record order: a record
// read right after its neighbour brings the next 64 KB of records (or the
// previous ones, walking backwards) in one read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace postkeep::xbase::detail {

class ReadAhead {
 public:
  // Copies record r (1..count) of `length` bytes into out; fetch(first, n,
  // dst) reads records first .. first+n-1 from the file.
  template <typename Fetch>
  void read(uint32_t r, uint8_t* out, size_t length, uint32_t count, Fetch&& fetch) {
    const bool sequential = last_read_ != 0 && (r == last_read_ + 1 || r + 1 == last_read_);
    last_read_ = r;
    if (holds(r)) {
      std::memcpy(out, window_.data() + size_t{r - first_} * length, length);
      return;
    }
    if (!sequential) {
      fetch(r, 1u, out);
      return;
    }
    const uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, kWindowBytes / length));
    uint32_t first = r;
    if (r + 1 == first_) first = r >= per ? r - per + 1 : 1;  // walking backwards
    const uint32_t n = std::min(per, count - first + 1);
    window_.resize(size_t{n} * length);
    held_ = 0;
    fetch(first, n, window_.data());
    first_ = first;
    held_ = n;
    std::memcpy(out, window_.data() + size_t{r - first} * length, length);
  }

  // A record was written: the window keeps its new bytes.
  void note(uint32_t r, const uint8_t* bytes, size_t length) {
    if (holds(r)) std::memcpy(window_.data() + size_t{r - first_} * length, bytes, length);
  }

  void forget() { held_ = 0; }

 private:
  static constexpr size_t kWindowBytes = 64 * 1024;
  bool holds(uint32_t r) const { return held_ > 0 && r >= first_ && r < first_ + held_; }

  std::vector<uint8_t> window_;
  uint32_t first_ = 0;
  uint32_t held_ = 0;
  uint32_t last_read_ = 0;
};

}  // namespace postkeep::xbase::detail
