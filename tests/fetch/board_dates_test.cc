// Post dates as boards print them: every main language, the formats a board
// or a user can choose, relative days, and the machine stamps.
#include "fetch/board_dates.h"

#include <gtest/gtest.h>

namespace postkeep::fetch {
namespace {

struct DateCase {
  const char* text;
  const char* date;  // "YYYYMMDD", "" for the empty date, nullptr for no date found
  const char* time;  // "hh:mm:ss", or "-" for no time of day
  bool monthFirst = false;
};

void expectDate(const DateCase& c, const DateHints& hints) {
  const std::optional<DateMatch> m = findBoardDate(c.text, hints);
  if (c.date == nullptr) {
    EXPECT_FALSE(m.has_value()) << c.text << " read as " << m->time.date.dtos();
    return;
  }
  ASSERT_TRUE(m.has_value()) << c.text;
  EXPECT_EQ(m->time.date.dtos(), std::string(c.date).empty() ? "        " : c.date) << c.text;
  if (std::string(c.time) == "-") {
    EXPECT_FALSE(m->time.hasTime()) << c.text;
    EXPECT_EQ(m->time.timeText(), "00:00:00");
  } else {
    EXPECT_EQ(m->time.timeText(), c.time) << c.text;
  }
}

TEST(BoardDates, EveryLanguageAndFormat) {
  const DateCase cases[] = {
      // English: D M d, Y g:i a; F jS, Y, g:i a; M jS, 'y, H:i; d M Y H:i; l j F Y, H:i
      {"Fri Aug 21, 2020 3:54 pm", "20200821", "15:54:00"},
      {"by HELENA HAAJANEN \xC2\xBB Fri Aug 21, 2020 3:54 pm ", "20200821", "15:54:00"},
      {"Posted: Mon Jan 01, 2007 12:05 am", "20070101", "00:05:00"},
      {"Wed Jul 01, 2009 12:30 PM", "20090701", "12:30:00"},
      {"August 1st, 2007, 12:30 pm", "20070801", "12:30:00"},
      {"Jan 1st, '07, 13:37", "20070101", "13:37:00"},
      {"24 Aug 2020 04:27", "20200824", "04:27:00"},
      {"Friday 21 August 2020, 16:50", "20200821", "16:50:00"},
      {"Aug 21, 2020 3:54 p.m.", "20200821", "15:54:00"},
      {"on Apr 30, 2020", "20200430", "-"},
      // German: D d. M Y, H:i and numeric
      {"Fr 21. Aug 2020, 15:54", "20200821", "15:54:00"},
      {"Mo 2. M\xC3\xA4rz 2020 9:05", "20200302", "09:05:00"},
      {"21.08.2020, 15:54", "20200821", "15:54:00"},
      {"Di 3. Mrz 2020 um 8:00", "20200303", "08:00:00"},
      // French: weekday "mar." beside the month "oct."
      {"Mer 08 Oct 2014, 19:30", "20141008", "19:30:00"},
      {"mar. 14 oct. 2014 19:38", "20141014", "19:38:00"},
      {"1er f\xC3\xA9vrier 2020 \xC3\xA0 10:15", "20200201", "10:15:00"},
      {"sam. 15 ao\xC3\xBBt 2015, 08:00", "20150815", "08:00:00"},
      // Italian: l j F Y, H:i
      {"venerd\xC3\xAC 21 agosto 2020, 16:50", "20200821", "16:50:00"},
      {"mercoled\xC3\xAC 11 marzo 2020, 1:32", "20200311", "01:32:00"},
      {"mar 3 mar 2020, 9:00", "20200303", "09:00:00"},
      // Spanish
      {"Vie Ago 21, 2020 3:54 pm", "20200821", "15:54:00"},
      {"21 de agosto de 2020, 16:50", "20200821", "16:50:00"},
      {"mi\xC3\xA9 1 Sep 2021 10:00", "20210901", "10:00:00"},
      // Dutch
      {"vr 21 aug 2020, 15:54", "20200821", "15:54:00"},
      {"3 mrt 2020 11:00", "20200303", "11:00:00"},
      {"21-08-2020 15:54", "20200821", "15:54:00"},
      // Portuguese
      {"Sex Ago 21, 2020 3:54 pm", "20200821", "15:54:00"},
      {"21 Set 2020, 09:00", "20200921", "09:00:00"},
      {"qua 4 mar\xC3\xA7o 2020 10:00", "20200304", "10:00:00"},
      // Polish: nominative and genitive months
      {"pt sie 21, 2020 3:54 pm", "20200821", "15:54:00"},
      {"21 sierpnia 2020, 15:54", "20200821", "15:54:00"},
      {"\xC5\x9Br 1 pa\xC5\xBA 2020 7:05", "20201001", "07:05:00"},
      // Russian
      {"\xD0\x9F\xD1\x82 \xD0\xB0\xD0\xB2\xD0\xB3 21, 2020 3:54 pm", "20200821", "15:54:00"},
      {"21 \xD0\xB0\xD0\xB2\xD0\xB3\xD1\x83\xD1\x81\xD1\x82\xD0\xB0 2020, 15:54", "20200821", "15:54:00"},
      {"1 \xD0\x9C\xD0\x90\xD0\xAF 2019 \xD0\xB2 12:00", "20190501", "12:00:00"},
      // Chinese
      {"2020\xE5\xB9\xB4"
       "8\xE6\x9C\x88"
       "21\xE6\x97\xA5 15:54",
       "20200821", "15:54:00"},
      {"2020\xE5\xB9\xB4 8\xE6\x9C\x88 21\xE6\x97\xA5 \xE6\x98\x9F\xE6\x9C\x9F\xE4\xBA\x94 \xE4\xB8\x8B\xE5\x8D\x88"
       "3:54",
       "20200821", "15:54:00"},
      {"\xE6\x98\x9F\xE6\x9C\x9F\xE4\xBA\x94 8\xE6\x9C\x88 21, 2020 3:54 \xE4\xB8\x8B\xE5\x8D\x88", "20200821",
       "15:54:00"},
      {"2020-08-21 15:54", "20200821", "15:54:00"},
      // Serbian, Latin and Cyrillic
      {"21. avgust 2020, 15:54", "20200821", "15:54:00"},
      {"\xD0\xBF\xD0\xB5\xD1\x82 \xD0\xB0\xD0\xB2\xD0\xB3 21, 2020 3:54 pm", "20200821", "15:54:00"},
      {"21 \xD1\x98\xD1\x83\xD0\xBD 2020 10:00", "20200621", "10:00:00"},
      // Machine forms in text
      {"2024-11-12T10:43:23+00:00", "20241112", "10:43:23"},
      {"2020/08/21", "20200821", "-"},
      // Day first unless the page is American English
      {"03/04/2020", "20200403", "-"},
      {"13/04/2020", "20200413", "-"},
      {"04/13/2020", "20200413", "-"},
      {"21.08.20 15:54", "20200821", "15:54:00"},
      // Nothing that is a date
      {"Posts: 123", nullptr, "-"},
      {"#106", nullptr, "-"},
      {"Apache OpenOffice 4.1.7 on Xubuntu 18.04.4", nullptr, "-"},
      {"by Jan Kowalski \xC2\xBB", nullptr, "-"},
      {"31 Feb 2020 10:00", nullptr, "-"},
      {"jui 14, 2020", nullptr, "-"},  // juin or juillet
      {"Wir sind hier seit 2010", nullptr, "-"},
      {"Meeting on May 5", nullptr, "-"},
  };
  for (const auto& c : cases) expectDate(c, {});
}

TEST(BoardDates, AmericanPagesWriteTheMonthFirst) {
  const DateCase cases[] = {
      {"03/04/2020", "20200304", "-"},
      {"13/04/2020", "20200413", "-"},  // no thirteenth month: day first after all
      {"08/21/2020 3:54 PM", "20200821", "15:54:00"},
      {"04.03.2020", "20200304", "-"},  // dots are always day first
  };
  for (const auto& c : cases) expectDate(c, {true, {}});
}

TEST(BoardDates, TodayAndYesterdayAreThePagesDays) {
  const DateHints onFirstOfMarch{false, xbase::Date::fromYmd(2020, 3, 1)};
  const DateCase cases[] = {
      {"Today, 13:37", "20200301", "13:37:00"},
      {"Yesterday, 9:05 pm", "20200229", "21:05:00"},  // a leap year
      {"Heute, 08:00", "20200301", "08:00:00"},
      {"Gestern um 23:59", "20200229", "23:59:00"},
      {"Aujourd\xE2\x80\x99hui, 10:00", "20200301", "10:00:00"},
      {"hier, 10:00", "20200229", "10:00:00"},
      {"Oggi, 16:50", "20200301", "16:50:00"},
      {"Ayer, 10:00", "20200229", "10:00:00"},
      {"Gisteren 11:11", "20200229", "11:11:00"},
      {"Hoje, 12:00", "20200301", "12:00:00"},
      {"Wczoraj, 23:59", "20200229", "23:59:00"},
      {"\xD0\xA1\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F, 10:00", "20200301", "10:00:00"},
      {"\xE6\x98\xA8\xE5\xA4\xA9 15:54", "20200229", "15:54:00"},
      {"Ju\xC4\x8D"
       "e, 10:00",
       "20200229", "10:00:00"},
  };
  for (const auto& c : cases) expectDate(c, onFirstOfMarch);
  expectDate({"Yesterday, 10:00", "20191231", "10:00:00"}, {false, xbase::Date::fromYmd(2020, 1, 1)});
  // Without the page's day the time stays, the date is empty.
  expectDate({"Today, 13:37", "", "13:37:00"}, {});
}

TEST(BoardDates, WhereTheDateStandsInTheText) {
  const std::string text = "by NAME \xC2\xBB Fri Aug 21, 2020 3:54 pm \xC2\xA0 Post subject: Re: x";
  const std::optional<DateMatch> m = findBoardDate(text);
  ASSERT_TRUE(m.has_value());
  // From the month (the weekday before it is passed over) to the clock.
  EXPECT_EQ(text.substr(m->begin, m->end - m->begin), "Aug 21, 2020 3:54 pm");
}

TEST(BoardDates, MachineStamps) {
  struct Case {
    std::optional<BoardTime> (*read)(std::string_view);
    const char* stamp;
    const char* date;  // nullptr: not read
    const char* time;
  } cases[] = {
      {readIsoStamp, "2024-11-12T10:43:23+00:00", "20241112", "10:43:23"},  // the clock as written, offset ignored
      {readIsoStamp, "2024-11-12T23:43:23-07:00", "20241112", "23:43:23"},
      {readIsoStamp, "2020-04-30 11:16:53", "20200430", "11:16:53"},
      {readIsoStamp, " 2020-04-30T11:16", "20200430", "11:16:00"},
      {readIsoStamp, "2020-04-30", "20200430", "00:00:00"},
      {readIsoStamp, "2024-11-12T25:00:00", "20241112", "00:00:00"},
      {readIsoStamp, "2020-13-01", nullptr, ""},
      {readIsoStamp, "30.04.2020", nullptr, ""},
      {readIsoStamp, "", nullptr, ""},
      // Seconds since 1970 in UTC.
      {readUnixTime, "1523022727", "20180406", "13:52:07"},
      {readUnixTime, "0", "19700101", "00:00:00"},
      {readUnixTime, "951782400", "20000229", "00:00:00"},
      {readUnixTime, "-5", nullptr, ""},
      {readUnixTime, "12ab", nullptr, ""},
      {readUnixTime, "", nullptr, ""},
      {readUnixTime, "9999999999999", nullptr, ""},
  };
  for (const auto& c : cases) {
    const std::optional<BoardTime> t = c.read(c.stamp);
    ASSERT_EQ(t.has_value(), c.date != nullptr) << c.stamp;
    if (!t) continue;
    EXPECT_EQ(t->date.dtos(), c.date) << c.stamp;
    EXPECT_EQ(t->timeText(), c.time) << c.stamp;
  }
}

TEST(BoardDates, MonthWords) {
  const std::pair<const char*, int> cases[] = {
      {"Aug", 8},
      {"ao\xC3\xBBt", 8},
      {"AO\xC3\x9BT", 8},
      {"sept.", 9},
      {"Stycznia", 1},
      {"\xD0\xB0\xD0\xB2\xD0\xB3", 8},
      {"\xD0\x98\xD0\xAE\xD0\x9D", 6},
      {"\xD1\x98\xD1\x83\xD0\xBD", 6},
      {"mrt", 3},
      {"M\xC3\xA4rz", 3},
      {"gen", 1},
      {"dez", 12},
      {"jui", 0},
      {"ma", 0},
      {"xyz", 0},
      {"", 0},
  };
  for (const auto& [word, month] : cases) EXPECT_EQ(monthOfWord(word), month) << word;
}

}  // namespace
}  // namespace postkeep::fetch
