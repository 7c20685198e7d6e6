#include "tools/http_curl.h"

#include <optional>
#include <utility>
#include <vector>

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

// Multi handles of this thread for the waits in steps, kept between requests
// so that their connection caches outlive each of them too. A wait hook may
// wait for a request of its own meanwhile: that one takes another handle.
class MultiHandles {
 public:
  ~MultiHandles() {
    for (CURLM* multi : idle_) curl_multi_cleanup(multi);
  }
  CURLM* take() {
    if (idle_.empty()) return curl_multi_init();
    CURLM* multi = idle_.back();
    idle_.pop_back();
    return multi;
  }
  void giveBack(CURLM* multi) { idle_.push_back(multi); }

 private:
  std::vector<CURLM*> idle_;
};

MultiHandles& multiHandles() {
  thread_local MultiHandles handles;
  return handles;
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
    if (max_reply_) transfer_->limitReply(max_reply_);
    bool cancelled = false;
    CURLcode result = wait_hook_ ? performInSteps(cancelled) : curl_easy_perform(transfer_->easy());
    if (result != CURLE_OK) {
      fetch::HttpError failure = cancelled ? fetch::HttpError(std::string(fetch::kTransferCancelled), "send", result)
                                           : transfer_->error(result, "send");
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

  void setWaitHook(std::function<bool()> hook) override { wait_hook_ = std::move(hook); }
  void setMaxReplyBytes(std::size_t bytes) override { max_reply_ = bytes; }

 private:
  // Runs the transfer on a multi handle of its own, calling the wait hook
  // between waits on its sockets. The hook may run window events that make
  // requests of their own: those use other handles.
  CURLcode performInSteps(bool& cancelled) {
    CURLM* multi = multiHandles().take();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    CURL* easy = transfer_->easy();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      multiHandles().giveBack(multi);
      return CURLE_FAILED_INIT;
    }
    std::optional<CURLcode> result;
    while (!result) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
      if (result) break;
      if (!wait_hook_()) {
        cancelled = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Half the interval, so that the hook keeps its promise on a busy machine too.
      curl_multi_poll(multi, nullptr, 0, fetch::kWaitHookIntervalMs / 2, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    multiHandles().giveBack(multi);
    return *result;
  }

  void release() {
    if (transfer_ && !idleTransfer()) idleTransfer() = std::move(transfer_);
    transfer_.reset();
  }

  std::unique_ptr<CurlTransfer> transfer_;
  std::string method_;
  std::string url_;
  CurlTransfer::Headers headers_;
  std::string reply_;
  std::function<bool()> wait_hook_;
  std::size_t max_reply_ = 0;  // 0: the binding's own limit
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
