// A small HTTP/1.1 server of our own on the loopback address that serves the
// generated topic pages of sample_pages.h at /viewtopic.php?...&t=N&start=M
// (the query's parameters in any order), with keep-alive, and with faults that
// can be set for every request, for one topic or for one request target.
// Started and stopped by tests in-process; the postkeep-sample-forum program
// runs one from the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/sample_pages.h"

namespace postkeep::tools {

enum class SampleFault {
  None,
  NotFound,       // 404
  ServerError,    // 500
  CutConnection,  // half of the reply, then the connection is closed
  StallBody,      // half of the reply, then nothing until the server stops
  NeverAnswer,    // the request is read and never answered
  RedirectLoop,   // 302 to the same target, again and again
  Huge,           // a 200 reply of `huge_bytes` bytes of filler
  NotPhpbb,       // a 200 reply that is no topic page
};

// "none", "404", "500", "cut", "stall", "silent", "redirect", "huge", "foreign".
const char* sampleFaultName(SampleFault fault);
// The fault of that name; false when there is none.
bool sampleFaultByName(const std::string& name, SampleFault& fault);

struct SampleForumOptions {
  uint16_t port = 0;  // 0: any free port
  int latency_ms = 0;  // added before every reply
  std::size_t huge_bytes = 30u * 1024u * 1024u;
  SampleBoard board;
};

class SampleForum {
 public:
  explicit SampleForum(SampleForumOptions options = {});
  ~SampleForum();  // stops
  SampleForum(const SampleForum&) = delete;
  SampleForum& operator=(const SampleForum&) = delete;

  // Listens on 127.0.0.1; throws std::runtime_error when it cannot.
  void start();
  // Closes every connection (also those held by a fault) and waits for them.
  void stop();

  uint16_t port() const;
  // "http://127.0.0.1:PORT/viewtopic.php"
  std::string topicUrl() const;

  void setLatency(int ms);
  // The board the pages are made for from now on.
  void setBoard(const SampleBoard& board);
  void setFault(SampleFault fault);                             // every request
  void setTopicFault(int topic, SampleFault fault, int start = -1);  // -1: every page of the topic
  void setTargetFault(const std::string& target, SampleFault fault);  // one exact request target
  void clearFaults();

  // Request targets served so far, in the order they came in.
  std::vector<std::string> requests() const;
  std::size_t requestCount() const;
  // How often the topic's page starting at `start` was asked for (-1: any page).
  std::size_t requestsFor(int topic, int start = -1) const;
  std::size_t connectionsAccepted() const;
  // The most requests that were being answered at the same time.
  int maxConcurrent() const;
  // Empties the request log and the counters.
  void clearLog();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace postkeep::tools
