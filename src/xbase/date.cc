/*
 * Converts between Date's three numbers, its eight-digit text and Julian day numbers. fromYmd is
 * the one validity check: fromDtos, fromJulianDay and today all end in it, so each gives the empty
 * date for an impossible result.
 */
#include "xbase/date.h"

#include <ctime>

namespace postkeep::xbase {
namespace {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  // Digits are written from the right end, each part zero-padded to its width: 2024-03-05 gives
  // "20240305".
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

long Date::julianDay() const {
  if (empty()) return 0;
  // Integer Gregorian formula in which `a` moves January and February to the end of the previous
  // year. For 2000-01-01: a 1, yy 6799, mm 10, giving 2451545.
  const int a = (14 - month) / 12;
  const long yy = year + 4800 - a;
  const long mm = month + 12 * a - 3;
  return day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

Date Date::fromJulianDay(long jdn) {
  if (jdn < 1721426 || jdn > 5373484) return Date{};  // 0001-01-01 .. 9999-12-31
  const long a = jdn + 32044;
  const long b = (4 * a + 3) / 146097;
  const long c = a - 146097 * b / 4;
  const long d = (4 * c + 3) / 1461;
  const long e = c - 1461 * d / 4;
  const long m = (5 * e + 2) / 153;
  const int day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  const int month = static_cast<int>(m + 3 - 12 * (m / 10));
  const int year = static_cast<int>(100 * b + d - 4800 + m / 10);
  // The computed parts still pass through fromYmd.
  return fromYmd(year, month, day);
}

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the POSIX form that fills a tm owned by the caller.
  localtime_r(&now, &local);
  return fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace postkeep::xbase
