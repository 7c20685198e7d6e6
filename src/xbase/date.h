// Calendar dates as xBase tables keep them: eight digits YYYYMMDD, or eight
// blanks for the empty date.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::xbase {

struct Date {
  int year = 0;   // 0 means the empty date
  int month = 0;  // 1..12
  int day = 0;    // 1..31

  bool empty() const { return year == 0; }

  // "YYYYMMDD", or eight blanks for the empty date (the xBase DTOS()).
  std::string dtos() const;

  // Builds a date from year, month and day; an impossible date (31 February,
  // month 13, year 0...) gives the empty date.
  static Date fromYmd(int year, int month, int day);

  // Reads eight characters "YYYYMMDD"; anything else gives the empty date.
  static Date fromDtos(std::string_view text);

  // Today's date on the local clock.
  static Date today();

  // The Julian day number (FoxPro keys and stores dates by it); 0 for the
  // empty date. fromJulianDay gives the empty date for 0 and numbers
  // outside the years 1 to 9999.
  long julianDay() const;
  static Date fromJulianDay(long jdn);

  friend bool operator==(const Date&, const Date&) = default;
};

}  // namespace postkeep::xbase
