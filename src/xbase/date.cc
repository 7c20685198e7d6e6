#include "xbase/date.h"

#include <ctime>

namespace postkeep::xbase {
namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  std::string out(8, '0');
  int parts[3] = {year, month, day};
  int widths[3] = {4, 2, 2};
  size_t at = 8;
  for (int i = 2; i >= 0; --i) {
    int v = parts[i];
    for (int w = 0; w < widths[i]; ++w) {
      out[--at] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
  return out;
}

Date Date::fromYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return Date{};
  return Date{y, m, d};
}

Date Date::fromDtos(std::string_view text) {
  if (text.size() != 8) return Date{};
  int v[3] = {0, 0, 0};
  const size_t ends[3] = {4, 6, 8};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    for (; at < ends[i]; ++at) {
      char c = text[at];
      if (c < '0' || c > '9') return Date{};
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  return fromYmd(v[0], v[1], v[2]);
}

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace postkeep::xbase
