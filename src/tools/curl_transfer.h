// One libcurl transfer: an easy handle set up the way every request of the
// program is made, and the reply it collects. Shared by the single request
// object and the page source.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fetch/http_request.h"

namespace postkeep::tools {

// Replies above this size end the transfer with an error, unless a transfer
// sets a smaller limit of its own.
inline constexpr std::size_t kMaxReplyBytes = 64u * 1024u * 1024u;

// A check run while transfers are under way; when it answers true, the running
// transfers end with an error ("transfer interrupted"). nullptr removes it.
void setTransferInterrupt(std::function<bool()> check);

// libcurl's process-wide set-up, once.
void curlGlobalInit();

class CurlTransfer {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Sets the handle up for one request: time-outs from the program's
  // configuration, at most 10 redirects, any content encoding, verified TLS,
  // HTTP and HTTPS only, a POST body sent at once (no "Expect: 100-continue"),
  // replies up to kMaxReplyBytes. Keeps the handle's open connections.
  void prepare(const std::string& method, const std::string& url, const Headers& headers,
               std::string request_body);
  // After prepare: replies above `bytes` (at most kMaxReplyBytes) end the transfer.
  void limitReply(std::size_t bytes);

  CURL* easy() const { return easy_; }
  const std::string& url() const { return url_; }
  std::string& reply() { return reply_; }
  long status() const;
  // The failure a finished transfer's result stands for.
  fetch::HttpError error(CURLcode result, const std::string& operation) const;

 private:
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string request_body_;
  std::string reply_;
  std::size_t max_reply_ = kMaxReplyBytes;
  bool too_large_ = false;
  bool interrupted_ = false;
  char errbuf_[CURL_ERROR_SIZE] = {};
};

}  // namespace postkeep::tools
