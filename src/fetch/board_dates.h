// Post dates as boards print them, in the languages of phpBB's main language
// packs (English, German, French, Italian, Spanish, Dutch, Portuguese,
// Polish, Russian, Serbian in both scripts, Chinese) and in the formats a
// board or a user can choose: "Fri Aug 21, 2020 3:54 pm" (D M d, Y g:i a),
// "24 Aug 2020 04:27" (d M Y H:i), "venerdì 21 agosto 2020, 16:50"
// (l j F Y, H:i), "Jan 1st, '07, 13:37", "21.08.2020, 15:54", "2020-08-21",
// "2020年8月21日 15:54", "Today, 13:37" ... and the machine stamps pages
// carry beside them (<time datetime>, data-posttime, data-date).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/date.h"

namespace postkeep::fetch {

// A date read from a page and the time of day when the page gives one.
struct BoardTime {
  xbase::Date date;
  int hour = -1;  // -1: no time of day
  int minute = 0;
  int second = 0;

  bool hasTime() const { return hour >= 0; }
  // "hh:mm:ss"; "00:00:00" without a time of day.
  std::string timeText() const;
};

struct DateHints {
  // Numeric dates with slashes or hyphens whose day and month could be
  // either: month first (American English pages), else day first.
  bool monthFirst = false;
  // The page's own day, for "Today" and "Yesterday"; empty when unknown (the
  // words then give an empty date with the time).
  xbase::Date today;
};

struct DateMatch {
  BoardTime time;
  size_t begin = 0;  // where the date starts in the text
  size_t end = 0;    // past the date and its time of day
};

// The first date in a text (UTF-8, entities already decoded), with the time
// of day that follows it. Words around it (weekdays, "by NAME »", "Posted:")
// are passed over; a month name must stand with a day and a year.
std::optional<DateMatch> findBoardDate(std::string_view text, const DateHints& hints = {});

// An ISO 8601 stamp as <time datetime> and data-date carry it:
// "2024-11-12T10:43:23+00:00", "2020-04-30 11:16:53", "2020-04-30". Date and
// clock are taken as written; a zone offset is ignored.
std::optional<BoardTime> readIsoStamp(std::string_view stamp);

// Seconds since 1970-01-01 00:00 UTC (data-posttime), as a UTC date and clock.
std::optional<BoardTime> readUnixTime(std::string_view seconds);

// The month (1-12) a word names in one of the languages, any case, with or
// without accents, written out or shortened to at least three letters
// ("Aug", "août", "sept.", "stycznia", "авг", "јун"); 0 for none or a word
// that could be two months.
int monthOfWord(std::string_view word);

}  // namespace postkeep::fetch
