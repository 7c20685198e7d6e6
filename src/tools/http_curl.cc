#include "tools/http_curl.h"

#include <utility>

#include "fetch/page_source.h"
#include "tools/curl_page_source.h"
#include "tools/curl_transfer.h"

namespace postkeep::tools {
namespace {

// The idle handle of this thread, kept between request objects so that its
// connection cache outlives each of them.
std::unique_ptr<CurlTransfer>& idleTransfer() {
  thread_local std::unique_ptr<CurlTransfer> idle;
  return idle;
}

class CurlHttpRequest : public fetch::HttpRequest {
 public:
  ~CurlHttpRequest() override { release(); }

  void open(std::string_view method, std::string_view url, bool async) override {
    if (async) throw fetch::HttpError("asynchronous requests are not offered", "open", 0);
    method_ = std::string(method);
    url_ = std::string(url);
    headers_.clear();
    status_ = 0;
    state_ = 1;
  }

  void setRequestHeader(std::string_view name, std::string_view value) override {
    if (state_ != 1) throw fetch::HttpError("request not opened", "setRequestHeader", 0);
    headers_.emplace_back(std::string(name), std::string(value));
  }

  int readyState() const override { return state_; }

  void send(std::string_view body) override {
    if (state_ != 1) throw fetch::HttpError("request not opened", "send", 0);
    if (!transfer_) {
      transfer_ = std::move(idleTransfer());
      if (!transfer_) transfer_ = std::make_unique<CurlTransfer>();
    }
    transfer_->prepare(method_, url_, headers_, std::string(body));
    CURLcode result = curl_easy_perform(transfer_->easy());
    if (result != CURLE_OK) {
      fetch::HttpError failure = transfer_->error(result, "send");
      release();
      state_ = 1;
      throw failure;
    }
    status_ = static_cast<int>(transfer_->status());
    reply_ = std::move(transfer_->reply());
    state_ = 4;
  }

  int status() const override { return status_; }
  const std::string& responseBody() const override { return reply_; }
  std::string responseText() const override { return reply_; }

  void abort() override { release(); }

 private:
  void release() {
    if (transfer_ && !idleTransfer()) idleTransfer() = std::move(transfer_);
    transfer_.reset();
  }

  std::unique_ptr<CurlTransfer> transfer_;
  std::string method_;
  std::string url_;
  CurlTransfer::Headers headers_;
  std::string reply_;
  int status_ = 0;
  int state_ = 0;
};

}  // namespace

std::unique_ptr<fetch::HttpRequest> makeCurlRequest() {
  curlGlobalInit();
  return std::make_unique<CurlHttpRequest>();
}

void installCurlHttp() {
  curlGlobalInit();
  fetch::setHttpFactory([](std::string_view progid) -> std::unique_ptr<fetch::HttpRequest> {
    if (progid == fetch::kServerXmlHttp || progid == fetch::kXmlHttp) return makeCurlRequest();
    return nullptr;
  });
  fetch::setPageSourceFactory([](int jobs) { return makeCurlPageSource(jobs); });
}

}  // namespace postkeep::tools
