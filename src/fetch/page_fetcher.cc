/*
 * Downloads one URL into a file through an HTTP request object, taken from a page source or newly
 * created. It pumps window events while the reply is awaited and reports failures to the log, the
 * status line, message boxes and the shared error list. State for the run is held in
 * function-local statics: fetchFlags, skippedPages and the stop predicate. StoppableRun installs
 * that predicate and restores the previous one, so nested runs unwind in order. waitHook reads the
 * predicate, so a waiting request is given up once a stop has lasted kStopGrace. The file also
 * holds helpers for temporary page names, post-table failures and the YYMMDD day number.
 */
#include "fetch/page_fetcher.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/debug_log.h"
#include "core/ui.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/http_request.h"
#include "xbase/error.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

bool fileExists(const std::string& file) {
  // The error_code overload turns filesystem errors into false (or a no-op for remove) instead of
  // exceptions.
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

void removeFile(const std::string& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Writes the reply; a file that cannot be written whole is removed again.
bool writeReply(const std::string& file, const std::string& bytes) {
  {
    // The inner scope closes the stream before removeFile, so a partly written file is not still
    // open when deleted.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      if (out) return true;
    }
  }
  removeFile(file);
  return false;
}

std::function<bool()>& runStopped() {
  // Stays empty while no StoppableRun lives, and the wait hook then never gives a request up.
  static std::function<bool()> stopped;
  return stopped;
}

// Lets window events run while a reply is awaited; answers false (give the
// request up) once the run's stop has held for kStopGrace.
std::function<bool()> waitHook() {
  // Each hook has its own stoppedAt. The first call that sees the stop starts the clock: a call
  // 0.4 s later answers true, and one 1.0 s later answers false.
  return [stoppedAt = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
    core::ui().pumpEvents();
    if (!runStopped() || !runStopped()()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!stoppedAt) stoppedAt = now;
    return now - *stoppedAt < kStopGrace;
  };
}

}  // namespace

// Saves the outer predicate and installs this run's. Copying is deleted, so the destructor
// restores the outer predicate exactly once.
StoppableRun::StoppableRun(std::function<bool()> stopped) : previous_(std::move(runStopped())) {
  runStopped() = std::move(stopped);
}

StoppableRun::~StoppableRun() { runStopped() = std::move(previous_); }

FetchFlags& fetchFlags() {
  static FetchFlags flags;
  return flags;
}

std::vector<SkippedPage>& skippedPages() {
  static std::vector<SkippedPage> pages;
  return pages;
}

bool DOWNLOADFROMWWW(const std::string& url, const std::string& file, int64_t topicNo, PageSource* source) {
  std::unique_ptr<HttpRequest> request = source ? source->request() : createHttpRequest(kServerXmlHttp);
  // An old file is removed first, so the final fileExists reports only this download.
  if (fileExists(file)) removeFile(file);
  if (url.find("http") == std::string::npos) return false;

  std::optional<int> sentState;
  std::optional<HttpError> failure;
  try {
    if (!request) throw HttpError(kNoRequestObject, "create", 0);
    request->open("GET", url, false);
    request->setRequestHeader("User-Agent", kUserAgent);
    request->setWaitHook(waitHook());
    int waits = 0;
    // Polls every 500 ms. After the sixth wait, about three seconds, it throws kOpenTimedOut.
    while (request->readyState() == 0) {
      ++waits;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      core::ui().pumpEvents();
      if (waits > 5) throw HttpError(kOpenTimedOut, "open", 0);
    }
    request->send();
    // Set only once send returns. Failures before send (no request object, open timeout) leave it
    // empty, and then stopRequest is not set and the title reads "readyState NIL".
    sentState = request->readyState();
    if (*sentState != 4) throw HttpError(kNotComplete, "send", 0);
    int status = request->status();
    // Any other status is not an error-list failure: it is logged and kept in skippedPages, no
    // file is written, and the call returns false.
    if (status == 200) {
      if (!writeReply(file, request->responseBody())) throw HttpError("cannot write " + file, "write", errno);
    } else {
      core::ONDUMMY({core::timeOfDay(), "Status", status, "Error download " + url});
      skippedPages().push_back({url, status});
    }
  } catch (const HttpError& e) {
    failure = e;
  }

  if (failure && failure->description() == kTransferCancelled) {
    // The user stopped the run and the reply did not come in time: no box
    // (the stop was asked for), the topic listed for a later re-read.
    const std::string text = "Error Thread No. : " + std::to_string(topicNo) + " : stopped before the reply came";
    core::ONDUMMY({core::timeOfDay(), text, "Error download " + url});
    core::SAYBARTEXT(text, "ICOERROR");
    errorList().push_back({text, forumRecNo(), topicNo});
  } else if (failure) {
    auto& flags = fetchFlags();
    // Only a request that was sent but did not complete stops the range download.
    if (sentState) {
      flags.stopRequest = true;
      flags.stopBoxPending = true;
    }
    core::ONDUMMY({core::timeOfDay(), failure->description(), failure->operation(),
                   std::to_string(failure->code()), "Error download " + url});
    // The descriptions of our binding are already in the program's own text
    // encoding (UTF-8), so no code page conversion applies.
    std::string message = failure->description();
    std::string title = "readyState " + (sentState ? std::to_string(*sentState) : std::string("NIL"));
    core::SAYBARTEXT(message, "ICOERROR");
    // Both branches clear stopBoxPending. Once a box has been shown, later sent-but-incomplete
    // failures show no stop box until something sets the flag again.
    if (!flags.stopRequest) {
      message = "Error Thread No. : " + std::to_string(topicNo) + "\r\n" + message;
      core::ui().msgBoxTimed(message, title, core::MsgIcon::Error, 3000);
      flags.stopBoxPending = false;
    }
    if (flags.stopBoxPending) {
      flags.stopBoxPending = false;
      core::ui().msgBox("Error : " + message, title, core::MsgIcon::Stop);
    }
    errorList().push_back({"Error Thread No. : " + std::to_string(topicNo), forumRecNo(), topicNo});
  }

  // The request is aborted and released on every path. The result is true only after a 200 reply
  // was written whole.
  if (request) request->abort();
  request.reset();
  return fileExists(file);
}

void tableFailure(const std::exception& e, int64_t topicNo) {
  const auto* table_error = dynamic_cast<const xbase::Error*>(&e);
  // An xbase::Error gives its own reason; other exceptions give what(). The box title falls back
  // to "FORUM.DBF" when no table is open in kForumArea.
  const std::string reason = table_error ? table_error->reason() : e.what();
  const xbase::Table* table = xbase::workAreas().at(kForumArea);
  const std::string title = table ? table->path().string() : std::string("FORUM.DBF");
  core::ONDUMMY({core::timeOfDay(), "Error write DBF", title, e.what()});
  core::SAYBARTEXT("Error write DBF : " + reason, "ICOERROR");
  core::ui().msgBox("Error write DBF\r\n" + reason, title, core::MsgIcon::Stop);
  errorList().push_back({"Error write DBF : " + std::string(e.what()), forumRecNo(), topicNo});
  fetchFlags().tableFailed = true;
}

std::string GETTHREADFILENAME(const std::string& folder, int64_t number) {
  char name[32];
  // Zero-pads to seven digits, so 42 gives "T0000042.HTML". A number outside 0..9999999 gives the
  // fixed name with asterisks.
  if (number >= 0 && number <= 9999999) {
    std::snprintf(name, sizeof name, "T%07lld.HTML", static_cast<long long>(number));
  } else {
    std::snprintf(name, sizeof name, "T*******.HTML");
  }
  std::string path = folder;
  // The separator is added only to a non-empty folder that does not already end in '/' or '\'; an
  // empty folder gives the bare name.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  if (fileExists(path)) removeFile(path);
  return path;
}

int64_t YYMMDD() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The year is taken modulo 100, so a year ending in 00 gives a number of at most four digits,
  // for example 105 for month 1, day 5.
  return static_cast<int64_t>(local.tm_year % 100) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace postkeep::fetch
