// A stand-in for an outside web service on the loopback address: answers
// every request with what the test's handler says, records what it received,
// and can stall or flood. One thread per connection, one request per
// connection ("Connection: close").
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../fetch/download_support.h"
#include "core/app_config.h"
#include "fetch/page_source.h"
#include "tools/http_curl.h"

namespace postkeep::tools::test {

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string head;    // the request line and headers as sent
  std::string body;
  // The value of a header (name in any case), "" when absent.
  std::string header(std::string_view name) const;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json; charset=UTF-8";
  // Reads the request, then answers nothing until the client leaves or the
  // service stops.
  bool stall = false;
  // A body of this many filler bytes instead of `body`; announced with a
  // Content-Length unless `unannounced`, then ended by closing.
  std::size_t filler_bytes = 0;
  bool unannounced = false;
};

// A reply that never comes.
FakeReply stalledReply();
// A 200 reply of `bytes` filler bytes, announced by its length or not.
FakeReply fillerReply(std::size_t bytes, bool announced = true);

class FakeService {
 public:
  using Handler = std::function<FakeReply(const ReceivedRequest&)>;

  // Listens on 127.0.0.1 on a free port; answers FakeReply{} until told.
  FakeService();
  ~FakeService();  // stops: every connection is closed and joined
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  void answer(FakeReply reply);  // every request from now on
  void setHandler(Handler handler);
  void stop();  // closes the port and every connection; url() then refuses

  // "http://127.0.0.1:PORT" + path.
  std::string url(std::string_view path = "/") const;
  std::vector<ReceivedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The libcurl binding with short time-outs and a screen that counts its event
// pumps (and runs ui_.onPump in each).
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::appConfig();
    core::appConfig().ConnectTimeout = 3;
    core::appConfig().RequestTimeout = 3;
    installCurlHttp();
  }
  void TearDown() override {
    fetch::setHttpFactory(nullptr);
    fetch::setPageSourceFactory(nullptr);
    core::appConfig() = saved_;
  }

  fetch::testing::RecordingUi ui_;
  core::AppConfig saved_;
};

// Decodes a form value: "+" is a blank, "%XX" a byte.
std::string formDecode(std::string_view text);

}  // namespace postkeep::tools::test
