// Post dates and times: the date readers of the forum dialects and the
// conversions between a time text "hh:mm:ss" and a count of seconds.
#pragma once

#include <string>
#include <string_view>

#include "xbase/date.h"

namespace postkeep::fetch {

// Seconds of a time text: hours from columns 1-2, minutes from column 4 on,
// seconds from column 7 on, each read as a number (unreadable counts 0).
double HMS2SEC(std::string_view hms);

// Whole hours, minutes and seconds of a count as "hh:mm:ss" (fraction
// dropped); an hour count above 99 is written "**".
std::string SEC2HMS(double seconds);

// Default dialect: the machine-readable stamp of `<time datetime="...">`.
// Returns the date and stores the time text (columns 12-19 of the stamp).
xbase::Date DOGETTIME(std::string_view dateText, std::string& time);

// Month names and a twelve-hour clock: "&raquo; Fri Aug 21, 2020 9:30 pm".
xbase::Date STRINGDATE(std::string_view dateText, std::string& time);

// Numeric "dd.mm.yyyy hh:mm" after "&raquo;".
xbase::Date DOGERMANTIME(std::string_view dateText, std::string& time);

}  // namespace postkeep::fetch
