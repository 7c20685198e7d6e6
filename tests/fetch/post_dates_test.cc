/*
 * Tests the readers that turn post-page text into a date and a time of day. Covered are the
 * conversions between seconds and "hh:mm:ss", the reader of a datetime attribute stamp, the reader
 * of a month-name date with a twelve-hour clock, and the reader of a day.month.year date. Each
 * reader returns a date, which is empty when none is formed, and writes the time through its
 * string argument.
 */
#include "fetch/post_dates.h"

#include <gtest/gtest.h>

namespace postkeep::fetch {
namespace {

// Builds an expected date from year, month and day, so the cases read as plain numbers.
xbase::Date ymd(int y, int m, int d) { return xbase::Date::fromYmd(y, m, d); }

TEST(Hms, ConvertsBothWays) {
  // An empty clock text counts as zero seconds; 01:02:03 is 3600 + 120 + 3 = 3723.
  EXPECT_EQ(HMS2SEC(""), 0);
  EXPECT_EQ(HMS2SEC("01:02:03"), 3723);
  EXPECT_EQ(SEC2HMS(61), "00:01:01");
  EXPECT_EQ(SEC2HMS(0), "00:00:00");
  // Fractions of a second are dropped, not rounded: 3723.9 still gives 01:02:03.
  EXPECT_EQ(SEC2HMS(3723.9), "01:02:03");
  // An hour count too wide for two digits, here 100 hours, is shown as two stars.
  EXPECT_EQ(SEC2HMS(100 * 3600), "**:00:00");
  // A round trip over times within one day must give back the same text.
  for (const char* t : {"00:00:00", "23:59:59", "12:00:01", "07:30:45"}) EXPECT_EQ(SEC2HMS(HMS2SEC(t)), t);
}

TEST(DoGetTime, ReadsTheStampAndIgnoresTheOffset) {
  std::string time;
  // Only the attribute value is read; the displayed text after the tag, with its own twelve-hour
  // clock, does not change the date or the time.
  EXPECT_EQ(DOGETTIME("<time datetime=\"2024-11-12T10:43:23+00:00\">Tue Nov 12, 2024 3:43 am", time),
            ymd(2024, 11, 12));
  EXPECT_EQ(time, "10:43:23");
  // The negative offset is not applied: date and time stay as written before the offset.
  EXPECT_EQ(DOGETTIME("<time datetime=\"2024-11-12T22:05:00-08:00\">", time), ymd(2024, 11, 12));
  EXPECT_EQ(time, "22:05:00");
  // An unreadable stamp and a text without a stamp both give an empty date, and after the second
  // one the time is an empty string.
  EXPECT_TRUE(DOGETTIME("<time datetime=\"garbage\">", time).empty());
  EXPECT_TRUE(DOGETTIME("no stamp", time).empty());
  EXPECT_EQ(time, "");
}

// One row of the table-driven cases: input text, expected date (an empty Date for none) and
// expected time text.
struct StringDateCase {
  const char* text;
  xbase::Date date;
  const char* time;
};

class StringDate : public ::testing::TestWithParam<StringDateCase> {};

TEST_P(StringDate, Reads) {
  // The time starts as junk, so each case shows the reader overwrites it, with 00:00:00 when no
  // clock is read.
  std::string time = "junk";
  EXPECT_EQ(STRINGDATE(GetParam().text, time), GetParam().date) << GetParam().text;
  EXPECT_EQ(time, GetParam().time) << GetParam().text;
}

// The cases cover the pm shift (03:54 pm is 15:54), 12 pm staying 12 and 12 am becoming 00,
// one-digit hours, and a 24-hour clock without am/pm giving 00:00:00. They also cover texts
// lacking the leading marker, the month name or the comma after the day, none of which forms a
// date.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringDate,
    ::testing::Values(
        StringDateCase{"&raquo; Fri Aug 21, 2020 03:54 pm ", ymd(2020, 8, 21), "15:54:00"},
        StringDateCase{"&raquo; Fri Aug 21, 2020 12:10 pm", ymd(2020, 8, 21), "12:10:00"},
        StringDateCase{"&raquo; Fri Aug 21, 2020 12:10 am", ymd(2020, 8, 21), "00:10:00"},
        StringDateCase{"&raquo; Fri Aug 21, 2020 11:59 am", ymd(2020, 8, 21), "11:59:00"},
        // A one-digit hour is read as such (not as "9:" and minutes "0 ").
        StringDateCase{"&raquo; Sat Feb 01, 2014 9:30 pm", ymd(2014, 2, 1), "21:30:00"},
        StringDateCase{"&raquo; Sat Feb 01, 2014 9:05 am", ymd(2014, 2, 1), "09:05:00"},
        StringDateCase{"&raquo; Sat Feb 01, 2014 1:52 pm", ymd(2014, 2, 1), "13:52:00"},
        StringDateCase{"&raquo; Fri Aug 21, 2020 15:54", ymd(2020, 8, 21), "00:00:00"},
        // The month comes from the first name in table order found anywhere:
        // "Mar" (in "Mark") before "Aug".
        StringDateCase{"Mark &raquo; Fri Aug 21, 2020 3:54 pm", xbase::Date{}, "00:00:00"},
        StringDateCase{"&raquo; Mon Mar 03, 2014 10:00 am by Aug", ymd(2014, 3, 3), "10:00:00"},
        StringDateCase{"Fri Aug 21, 2020 3:54 pm", xbase::Date{}, "00:00:00"},
        StringDateCase{"&raquo; Fri 21 2020 3:54 pm", xbase::Date{}, "00:00:00"},
        StringDateCase{"&raquo; Fri Aug 21 2020 3:54 pm", xbase::Date{}, "00:00:00"},
        // A one-digit day does not form a date.
        StringDateCase{"&raquo; Fri Aug 1, 2020 10:00 am", xbase::Date{}, "10:00:00"}));

TEST(DoGermanTime, ReadsDayMonthYear) {
  std::string time;
  // The date may follow markup; 21.08.2020 is read as day 21, month 8.
  EXPECT_EQ(DOGERMANTIME("&raquo; </span>21.08.2020 16:50", time), ymd(2020, 8, 21));
  EXPECT_EQ(time, "16:50:00");
  // After "year, comma, blank" the clock columns start one byte late.
  EXPECT_EQ(DOGERMANTIME(" 01.02.2019, 07:05", time), ymd(2019, 2, 1));
  EXPECT_EQ(time, "07:05:00");
  // Seconds are kept when the clock has them.
  EXPECT_EQ(DOGERMANTIME("01.02.2019 07:05:09", time), ymd(2019, 2, 1));
  EXPECT_EQ(time, "07:05:09");
  // A one-digit day and month form no date.
  EXPECT_TRUE(DOGERMANTIME("1.2.2019 07:05", time).empty());
  EXPECT_TRUE(DOGERMANTIME("", time).empty());
  // After the empty text the time is 00:00:00 rather than an empty string.
  EXPECT_EQ(time, "00:00:00");
}

}  // namespace
}  // namespace postkeep::fetch
