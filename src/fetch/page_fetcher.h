// The page fetcher: one topic page over HTTP(S) into a temporary page file,
// byte for byte, for the page parser to read. Failures are reported on the
// status line, in a message box and in the error list.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "fetch/page_source.h"

namespace postkeep::fetch {

// Flags shared by the fetcher and the range download for the program run.
struct FetchFlags {
  // The range download stops before its next topic. Set by the fetcher when
  // a request was sent but did not complete, and by the user; cleared when
  // the range dialog opens.
  bool stopRequest = false;
  // One stop message box may still be shown.
  bool stopBoxPending = true;
  // The post table could not be written (a full disk...): every download
  // and renewal stops before its next topic. Cleared when a run starts.
  bool tableFailed = false;
};

// A failure of the post table while a topic was stored: logged, shown in the
// status line and a message box ("Error write DBF" and the reason, the
// table's path as the title), put in the error list with the topic, and
// tableFailed set.
void tableFailure(const std::exception& e, int64_t topicNo);
FetchFlags& fetchFlags();

// Pages the fetcher did not write because the server answered with another
// status than 200 (no failure in the error list's sense; the page is simply
// not there). Kept for the program run; the command line reports them.
struct SkippedPage {
  std::string url;
  int status = 0;
};
std::vector<SkippedPage>& skippedPages();

// Texts standing for the error description of the failures that have none.
inline constexpr const char* kNoRequestObject = "no HTTP request object could be created";
inline constexpr const char* kOpenTimedOut = "request did not open within 3 seconds";
inline constexpr const char* kNotComplete = "request sent but reply not complete";

// How long a request may still take once the run it belongs to was stopped.
inline constexpr std::chrono::milliseconds kStopGrace{1000};

// While it lives, the fetches belong to a run that the user can stop (the
// range download, the code refresh): once `stopped` has answered true for
// kStopGrace, a request still waiting for its reply is given up.
class StoppableRun {
 public:
  explicit StoppableRun(std::function<bool()> stopped);
  ~StoppableRun();
  StoppableRun(const StoppableRun&) = delete;
  StoppableRun& operator=(const StoppableRun&) = delete;

 private:
  std::function<bool()> previous_;
};

// Fetches the URL into `file` and returns whether the file exists afterwards.
// No request is made for a URL without "http". With a page source the
// request goes through it (a page it prefetched is handed over). While the
// reply is awaited, window events run (core::ui().pumpEvents()) at least
// every kWaitHookIntervalMs. A request given up after a stop (StoppableRun)
// is reported on the status line and in the error list, without a box.
bool DOWNLOADFROMWWW(const std::string& url, const std::string& file, int64_t topicNo,
                     PageSource* source = nullptr);

// The temporary page file "T" + number as seven digits + ".HTML" in the
// folder (one separator between them); an existing file of that name is
// deleted first.
std::string GETTHREADFILENAME(const std::string& folder, int64_t number);

// Today as the number YYMMDD.
int64_t YYMMDD();

}  // namespace postkeep::fetch
