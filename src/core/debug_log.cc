/*
 * Keeps one log file for the whole process behind a mutex. ONDUMMY formats each value through
 * VAR2CHAR, joins them with tabs, writes the entry after CR LF and flushes it. openDebugLog must
 * run first, since entries are dropped while no file is open. where and logFunctionName reduce a
 * compiler-reported signature to a qualified name.
 */
#include "core/debug_log.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/settings.h"

namespace postkeep::core {
namespace {

struct Log {
  std::mutex mutex;
  std::FILE* file = nullptr;
};

Log& theLog() {
  static Log log;
  return log;
}

std::string formatNumber(double n) {
  // std::to_chars in fixed form without a precision gives the shortest text that reads back, e.g.
  // 0.1 gives "0.1" and 1e20 gives "100000000000000000000". The 400-byte buffer holds the widest
  // fixed double, which has over 300 digits. The zero test also catches -0.0, so "-0" is never
  // written.
  if (!std::isfinite(n)) return std::isnan(n) ? "NaN" : (n < 0 ? "-Infinity" : "Infinity");
  if (n == 0) return "0";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string formatDate(const xbase::Date& d) {
  if (d.empty()) return "0d00000000";
  char buf[32];
  std::snprintf(buf, sizeof buf, "0d%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

std::string where(const std::source_location& loc) {
  if (loc.line() == 0 && *loc.function_name() == '\0') return "(unknown)(0)";
  return logFunctionName(loc) + "(" + std::to_string(loc.line()) + ")";
}

}  // namespace

std::string VAR2CHAR(const LogValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "NIL"; }
    std::string operator()(const std::string& s) const {
      std::string out;
      out.reserve(s.size());
      for (char c : s)
        if (c != '"') out += c;
      return out;
    }
    std::string operator()(double n) const { return formatNumber(n); }
    std::string operator()(bool b) const { return b ? ".T." : ".F."; }
    std::string operator()(const xbase::Date& d) const { return formatDate(d); }
  };
  return std::visit(Visitor{}, v.value);
}

std::string logFunctionName(const std::source_location& loc) {
  std::string_view f = loc.function_name();
  // Parameter list: the first '(' outside template brackets.
  int depth = 0;
  size_t end = f.size();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '<') ++depth;
    else if (f[i] == '>') --depth;
    else if (f[i] == '(' && depth == 0) {
      end = i;
      break;
    }
  }
  f = f.substr(0, end);
  // Return type: up to the last blank outside template brackets.
  depth = 0;
  size_t begin = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '<') ++depth;
    else if (f[i] == '>') --depth;
    else if (f[i] == ' ' && depth == 0) begin = i + 1;
  }
  return std::string(f.substr(begin));
}

void ONDUMMY(std::initializer_list<LogValue> values, std::source_location caller,
             std::source_location callers_caller) {
  // LDEBUG is tested before the lock, so nothing is formatted while debug mode is off.
  if (!settings().LDEBUG) return;
  Log& log = theLog();
  std::lock_guard lock(log.mutex);
  if (!log.file) return;
  std::string entry;
  bool first = true;
  for (const LogValue& v : values) {
    if (!first) entry += '\t';
    entry += VAR2CHAR(v);
    first = false;
  }
  // Empty only when every value formats to empty text, e.g. {} or {""} or a text made only of
  // double quotes. Two empty texts give a tab, not an empty entry.
  if (entry.empty())
    entry = timeOfDay() + " no Parameter ? " + "\r\n" + where(caller) + "\r\n" + where(callers_caller);
  std::string line = "\r\n" + entry;
  std::fwrite(line.data(), 1, line.size(), log.file);
  std::fflush(log.file);
}

bool openDebugLog(const std::string& folder) {
  Log& log = theLog();
  std::lock_guard lock(log.mutex);
  // Opening again closes any file already open, so only one is ever held.
  if (log.file) std::fclose(log.file);
  std::string path = folder;
  // An empty folder gives the bare name in the working directory; "logs" gives "logs/_LOGIT2.TXT".
  if (!path.empty() && path.back() != '/') path += '/';
  path += "_LOGIT2.TXT";
  // "wb" empties an existing log and keeps CR LF bytes unchanged.
  log.file = std::fopen(path.c_str(), "wb");
  return log.file != nullptr;
}

void closeDebugLog() {
  Log& log = theLog();
  std::lock_guard lock(log.mutex);
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
}

bool debugLogOpen() {
  Log& log = theLog();
  std::lock_guard lock(log.mutex);
  return log.file != nullptr;
}

std::string timeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

}  // namespace postkeep::core
