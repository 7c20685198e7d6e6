/*
 * Opens tables, locks records and appends records through one retry loop that repeats an attempt
 * while the table engine reports it busy. The last operation's attempt count and failure reason
 * live in function-local statics shared by all three operations and read back through
 * netLastAttempts and netLastReason. The wait between attempts can be swapped through setNetWait.
 */
#include "core/net.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/debug_log.h"
#include "core/ui.h"
#include "xbase/error.h"
#include "xbase/work_areas.h"

namespace postkeep::core {
namespace {

std::function<void()>& waitHook() {
  static std::function<void()> hook;
  return hook;
}

int& lastAttempts() {
  static int n = 0;
  return n;
}

std::string& lastReason() {
  static std::string reason;
  return reason;
}

// An empty hook means the default 100 ms blocking sleep; setNetWait(nullptr) empties it again.
void wait() {
  if (waitHook())
    waitHook()();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

enum class Outcome { Done, Busy, Failed };

// Runs `attempt` until it is done, fails for good, or the budget is spent;
// `afterBusy` runs before each wait. The budget is counted in whole tenths
// of a second, so that it gives exactly 30 attempts.
template <typename Attempt, typename AfterBusy>
bool withRetry(Attempt attempt, AfterBusy afterBusy) {
  lastAttempts() = 0;
  // A busy attempt waits even after the thirtieth try, so a table that stays busy costs 30 waits,
  // about 3 s, before false.
  for (int tenths = kNetAttempts; tenths > 0; --tenths) {
    ++lastAttempts();
    Outcome outcome = attempt();
    // Done gives true and Failed gives false at once, leaving the loop without a wait.
    if (outcome != Outcome::Busy) return outcome == Outcome::Done;
    afterBusy();
    wait();
  }
  return false;
}

// Lock and append report only success or failure, so every false counts as busy and is retried.
Outcome outcomeOf(bool ok) { return ok ? Outcome::Done : Outcome::Busy; }

xbase::Table* tableOf(std::string_view alias) {
  auto& areas = xbase::workAreas();
  // An empty alias means the selected work area.
  return alias.empty() ? areas.current() : areas.byAlias(alias);
}

}  // namespace

void setNetWait(std::function<void()> hook) { waitHook() = std::move(hook); }

int netLastAttempts() { return lastAttempts(); }

const std::string& netLastReason() { return lastReason(); }

bool NET_USE(const std::string& file, bool exclusive, std::string alias) {
  (void)exclusive;  // the default mode is exclusive as well
  lastAttempts() = 0;
  lastReason().clear();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // When exists itself failed, its error is the reason; otherwise the plain no-such-file text
    // is.
    lastReason() = ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
    ui().msgBox(file + " not found", "", MsgIcon::Stop);
    return false;
  }
  return withRetry(
      [&] {
        try {
          xbase::workAreas().use(file, xbase::OpenMode::Exclusive, alias);
          lastReason().clear();
          return Outcome::Done;
        } catch (const xbase::Error& e) {
          lastReason() = e.reason();
          // Only Busy is retried; the reason stays set, so netLastReason still reports it when the
          // attempts run out.
          if (e.code() == xbase::Error::Code::Busy) return Outcome::Busy;
          ONDUMMY({"NET_USE", file, e.what()});
          return Outcome::Failed;
        } catch (const std::exception& e) {
          lastReason() = e.what();
          ONDUMMY({"NET_USE", file, e.what()});
          return Outcome::Failed;
        }
      },
      [] {});
}

bool NET_LOCK(uint32_t recno, std::string_view alias) {
  xbase::Table* table = tableOf(alias);
  if (!table) return false;
  return withRetry([&] { return outcomeOf(table->lockRecord(recno)); },
                   [&] {
                     if (xbase::Table* current = xbase::workAreas().current()) current->unlockRecord(recno);
                   });
}

bool NET_APPEND(std::string_view alias) {
  xbase::Table* table = tableOf(alias);
  if (!table) return false;
  return withRetry([&] { return outcomeOf(table->appendBlank()); }, [] {});
}

}  // namespace postkeep::core
