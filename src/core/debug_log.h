// The debug log "_LOGIT2.TXT": written only in debug mode (/D).
//
// File format: every entry is written as CR LF followed by the entry, so the
// file begins with an empty line; an entry is its values formatted by
// VAR2CHAR and joined by tab characters. Texts are written as they are
// (control characters included). Each entry is flushed at once.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

#include "xbase/date.h"

namespace postkeep::core {

// One logged value: missing (NIL), text, number, logical or date. Converts
// implicitly from texts, every integer type, double, bool, xbase::Date and
// nullptr (NIL), so that ONDUMMY({"2", count, title}) reads naturally.
struct LogValue {
  std::variant<std::monostate, std::string, double, bool, xbase::Date> value;

  LogValue() = default;
  LogValue(std::nullptr_t) {}
  LogValue(const char* text) : value(std::string(text ? text : "")) {}
  LogValue(std::string_view text) : value(std::string(text)) {}
  LogValue(std::string text) : value(std::move(text)) {}
  LogValue(bool flag) : value(flag) {}
  LogValue(double number) : value(number) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  LogValue(T number) : value(static_cast<double>(number)) {}
  LogValue(const xbase::Date& date) : value(date) {}
};

// A value as the log writes it: texts as they are with every double quote
// removed, numbers in plain decimal (shortest form that reads back, no
// exponent, no blanks), ".T."/".F.", dates "0dYYYYMMDD" ("0d00000000" for the
// empty date), a missing value "NIL".
std::string VAR2CHAR(const LogValue& value);

// Writes one entry when LDEBUG is set and the log is open; else nothing.
//
// An entry that formats to the empty text (no values, or one empty text) is
// replaced by the time, " no Parameter ? ", CR LF, the calling function with
// its line "name(line)", CR LF, and the caller's caller likewise.
//
// Callers: C++ has no portable way to name the caller's caller, so ONDUMMY
// takes it from its caller. The calling function is always known (the default
// argument `caller` is filled at the call site). A function that wants its own
// caller in the entry takes a `std::source_location from =
// std::source_location::current()` parameter and passes it on:
//   ONDUMMY({text}, std::source_location::current(), from);
// When none is passed the caller's caller is written as "(unknown)(0)".
void ONDUMMY(std::initializer_list<LogValue> values,
             std::source_location caller = std::source_location::current(),
             std::source_location callers_caller = {});

// Opens the log file "_LOGIT2.TXT" in the given folder (emptying it) and
// keeps it open; returns false when it cannot be created. closeDebugLog
// closes it (nothing happens when it is not open).
bool openDebugLog(const std::string& folder);
void closeDebugLog();
bool debugLogOpen();

// The name a log entry gives a function: the qualified name as the compiler
// reports it, without return type and parameter list.
std::string logFunctionName(const std::source_location& where);

// Current time of day "hh:mm:ss".
std::string timeOfDay();

}  // namespace postkeep::core
