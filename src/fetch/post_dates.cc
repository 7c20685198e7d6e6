/*
 * Reads post dates and times out of the date markup of three forum layouts, and converts between
 * "hh:mm:ss" texts and second counts. Each reader cuts year, month and day texts out of its layout
 * and joins them in dateFrom as "yyyymmdd". The time reaches the caller through the `time`
 * out-parameter. STRINGDATE turns a twelve-hour clock into seconds with HMS2SEC, shifts it by
 * twelve hours where needed, and writes it back with SEC2HMS.
 */
#include "fetch/post_dates.h"

#include <array>
#include <cmath>

#include "core/debug_log.h"
#include "core/settings.h"
#include "fetch/text_functions.h"

namespace postkeep::fetch {
namespace {

// A date from year, month and day texts as the table keeps it: the eight
// characters must form a valid date, else the date is empty.
xbase::Date dateFrom(std::string_view year, std::string_view month, std::string_view day) {
  std::string dtos;
  dtos.reserve(8);
  dtos.append(year).append(month).append(day);
  // A one-digit day such as "5" makes only seven characters, so the date comes back empty.
  if (dtos.size() != 8) return {};
  return xbase::Date::fromDtos(dtos);
}

// A clock text whose hour has one digit ("9:30") gets its leading zero, so
// that the hour and minute columns line up.
std::string padHour(std::string_view clock) {
  std::string out;
  // Example: "9:30" becomes "09:30"; "10:30" is left as it is because its second character is a
  // digit.
  if (clock.size() >= 2 && clock[0] >= '0' && clock[0] <= '9' && clock[1] == ':') out.push_back('0');
  out.append(clock);
  return out;
}

}  // namespace

double HMS2SEC(std::string_view hms) {
  // Columns are 1-based: for "12:05:07" the hours are read from "12", the minutes text starts at
  // "05" and the seconds text at "07".
  const double hours = VAL(columns(hms, 1, 2));
  const double minutes = VAL(columns(hms, 4, std::string_view::npos));
  const double seconds = VAL(columns(hms, 7, std::string_view::npos));
  return hours * 3600 + minutes * 60 + seconds;
}

std::string SEC2HMS(double seconds) {
  // A NaN or infinite count is written as 00:00:00 instead of reaching the integer conversion.
  if (!std::isfinite(seconds)) seconds = 0;
  // The fraction is cut toward zero: 3725.9 gives 3725, which is 1 hour, 2 minutes and 5 seconds,
  // "01:02:05".
  const long long whole = static_cast<long long>(std::trunc(seconds));
  const long long hours = whole / 3600;
  const long long minutes = (whole % 3600) / 60;
  const long long secs = whole % 60;
  return STRZERO(hours, 2) + ":" + STRZERO(minutes, 2) + ":" + STRZERO(secs, 2);
}

xbase::Date DOGETTIME(std::string_view dateText, std::string& time) {
  // For a stamp "2020-08-21T21:30:00+00:00" the year is columns 1-4, the month 6-7, the day 9-10
  // and the time columns 12-19.
  std::string_view stamp = between(dateText, "datetime=\"", "\">");
  time.assign(ltrimWhite(columns(stamp, 12, 8)));
  return dateFrom(columns(stamp, 1, 4), columns(stamp, 6, 2), columns(stamp, 9, 2));
}

xbase::Date STRINGDATE(std::string_view dateText, std::string& time) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time = "00:00:00";
  int month = 0;
  // The first month name found anywhere in the text wins, with names tried in calendar order.
  for (size_t i = 0; i < kMonths.size() && month == 0; ++i)
    if (contains(dateText, kMonths[i])) month = static_cast<int>(i) + 1;
  if (month == 0) return {};
  const std::string_view monthName = kMonths[static_cast<size_t>(month) - 1];

  size_t at = findFrom(dateText, "&raquo;");
  if (at == std::string_view::npos) return {};
  std::string_view text = dateText.substr(at + 7);
  at = findFrom(text, monthName);
  if (at == std::string_view::npos) return {};
  // at + 3 skips the three-letter month name. For "&raquo; Fri Aug 21, 2020 9:30 pm" this leaves
  // day "21", year "2020" and clock "9:30 pm".
  std::string_view rest = trimBoth(text.substr(at + 3));
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return {};
  std::string_view day = ltrimWhite(rest.substr(0, comma));
  std::string_view afterComma = ltrimWhite(rest.substr(comma + 1));
  std::string_view year = afterComma.substr(0, 4);
  std::string_view clock = trimBoth(afterComma.substr(year.size()));

  double secs = 0;
  size_t pm = findFrom(clock, "pm");
  // Without "pm" or "am" in the clock text the time stays 00:00:00.
  if (pm != std::string_view::npos) {
    std::string hms = padHour(clock.substr(0, pm));
    secs = HMS2SEC(hms);
    // 12 pm stays at noon. Any other pm hour gets twelve hours added: "09:30" gives 34200 + 43200
    // = 77400 seconds, "21:30:00".
    if (VAL(columns(hms, 1, 2)) != 12) secs += 43200;
    time = SEC2HMS(secs);
  } else if (size_t am = findFrom(clock, "am"); am != std::string_view::npos) {
    std::string hms = padHour(clock.substr(0, am));
    secs = HMS2SEC(hms);
    // 12 am moves back to the midnight hour: 12:15 am gives 44100 - 43200 = 900 seconds,
    // "00:15:00".
    if (VAL(columns(hms, 1, 2)) == 12) secs -= 43200;
    time = SEC2HMS(secs);
  }
  // The month as two digits: 8 becomes "08".
  char mm[3] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), 0};
  return dateFrom(year, mm, day);
}

xbase::Date DOGERMANTIME(std::string_view dateText, std::string& time) {
  // Removing the marker and the closing span leaves "dd.mm.yyyy hh:mm" at the start once leading
  // blanks are trimmed.
  std::string cleaned(dateText);
  replaceAll(cleaned, "&raquo;", "");
  replaceAll(cleaned, "</span>", "");
  std::string_view text = ltrimWhite(cleaned);
  if (core::settings().LDEBUG)
    core::ONDUMMY({core::timeOfDay(), std::string(text), std::string(dateText)});
  // For "21.08.2020 21:30", columns 12 onward hold "21:30". The round trip through HMS2SEC and
  // SEC2HMS writes it as "21:30:00".
  time = SEC2HMS(HMS2SEC(ltrimWhite(columns(text, 12, 8))));
  return dateFrom(columns(text, 7, 4), columns(text, 4, 2), columns(text, 1, 2));
}

}  // namespace postkeep::fetch
