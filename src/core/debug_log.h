// The debug log "_LOGIT2.TXT": written only in debug mode (/D).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

#include "xbase/date.h"

namespace postkeep::core {

// One logged value: missing (NIL), text, number, logical or date.
using LogValue = std::variant<std::monostate, std::string, double, bool, xbase::Date>;

// A value as the log writes it: texts as they are with every double quote
// removed, numbers in plain decimal, ".T."/".F.", dates "0dYYYYMMDD"
// ("0d00000000" for the empty date), a missing value "NIL".
std::string VAR2CHAR(const LogValue& value);

// Writes one entry (values joined by tabs, preceded by CR LF) when LDEBUG is
// set. An entry that formats to the empty text is replaced by the time,
// " no Parameter ? " and the calling function and its caller with line numbers.
void ONDUMMY(std::initializer_list<LogValue> values,
             std::source_location caller = std::source_location::current(),
             std::source_location callers_caller = std::source_location::current());

// Opens (emptying) the log file in the given folder; closes it.
void openDebugLog(const std::string& folder);
void closeDebugLog();

// Current time of day "hh:mm:ss".
std::string timeOfDay();

}  // namespace postkeep::core
