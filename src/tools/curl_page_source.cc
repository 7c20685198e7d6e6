#include "tools/curl_page_source.h"

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/curl_transfer.h"
#include "tools/http_curl.h"

namespace postkeep::tools {
namespace {

class CurlPageSource;

// The reply of one finished GET, as the request object hands it over.
struct Reply {
  std::optional<fetch::HttpError> failure;
  int status = 0;
  std::string body;
};

class CurlPageSource : public fetch::PageSource {
 public:
  explicit CurlPageSource(int jobs) : jobs_(jobs < 1 ? 1 : jobs) {
    curlGlobalInit();
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("libcurl could not make a multi handle");
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(jobs_));
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(jobs_));
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(jobs_));
  }

  ~CurlPageSource() override {
    dropAll();
    idle_.clear();  // easy handles go before the multi handle
    curl_multi_cleanup(multi_);
  }

  void prefetch(const std::string& url, int64_t priority) override {
    if (entries_.count(url)) return;
    Entry& entry = entries_[url];
    entry.headers = {{"User-Agent", std::string(fetch::kUserAgent)}};
    enqueue(url, priority);
    startQueued();
  }

  void setArrivalHook(ArrivalHook hook) override { hook_ = std::move(hook); }

  std::unique_ptr<fetch::HttpRequest> request() override;

  void drop(const std::string& url) override {
    auto found = entries_.find(url);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.transfer) {
      if (entry.started && !entry.done) {
        curl_multi_remove_handle(multi_, entry.transfer->easy());
        --running_;
      }
      idle_.push_back(std::move(entry.transfer));
    } else {
      queue_.erase(entry.queued);
    }
    entries_.erase(found);
    startQueued();
  }

  void dropAll() override {
    for (auto& [url, entry] : entries_) {
      if (entry.transfer) {
        if (entry.started && !entry.done) curl_multi_remove_handle(multi_, entry.transfer->easy());
        idle_.push_back(std::move(entry.transfer));
      }
    }
    entries_.clear();
    queue_.clear();
    running_ = 0;
  }

  int jobs() const override { return jobs_; }

  // Waits for the GET of this URL, asking for it before everything queued
  // (with these headers) when it was not prefetched. A wait hook is called
  // between the waits on the sockets, at least every kWaitHookIntervalMs;
  // when it answers false the request is dropped and the reply is the
  // failure kTransferCancelled.
  Reply take(const std::string& url, const CurlTransfer::Headers& headers, const std::function<bool()>& hook) {
    auto found = entries_.find(url);
    if (found == entries_.end()) {
      Entry& entry = entries_[url];
      entry.headers = headers;
      enqueue(url, kNow);
    } else if (!found->second.started) {
      // Still queued: it is needed now, so it goes first.
      queue_.erase(found->second.queued);
      enqueue(url, kNow);
    }
    for (;;) {
      startQueued();
      int still = 0;
      curl_multi_perform(multi_, &still);
      collectFinished();
      Entry& entry = entries_.at(url);
      if (entry.done) break;
      if (hook && !hook()) {
        drop(url);
        Reply cancelled;
        cancelled.failure = fetch::HttpError(std::string(fetch::kTransferCancelled), "send", CURLE_ABORTED_BY_CALLBACK);
        return cancelled;
      }
      // Half the hook's interval, so that it keeps its promise on a busy machine too.
      curl_multi_poll(multi_, nullptr, 0, hook ? fetch::kWaitHookIntervalMs / 2 : 100, nullptr);
    }
    Entry entry = std::move(entries_.at(url));
    entries_.erase(url);
    Reply reply;
    if (entry.result != CURLE_OK) {
      reply.failure = entry.transfer->error(entry.result, "send");
    } else {
      reply.status = static_cast<int>(entry.transfer->status());
      reply.body = std::move(entry.transfer->reply());
    }
    idle_.push_back(std::move(entry.transfer));
    startQueued();
    return reply;
  }

 private:
  // Queue order: priority, then the order of asking.
  using QueueKey = std::pair<int64_t, uint64_t>;
  static constexpr int64_t kNow = std::numeric_limits<int64_t>::min();

  struct Entry {
    CurlTransfer::Headers headers;
    std::unique_ptr<CurlTransfer> transfer;
    std::map<QueueKey, std::string>::iterator queued;  // while not started
    bool started = false;
    bool done = false;
    bool prefetched = true;
    CURLcode result = CURLE_OK;
  };

  void enqueue(const std::string& url, int64_t priority) {
    Entry& entry = entries_.at(url);
    if (priority == kNow) entry.prefetched = false;
    entry.queued = queue_.emplace(QueueKey{priority, next_seq_++}, url).first;
  }

  // Starts queued requests while slots are free. A request added to the
  // multi handle goes out only when the handle is driven, so it is driven
  // once at once: the server works on it while the caller parses.
  void startQueued() {
    bool added = false;
    while (running_ < jobs_ && !queue_.empty()) {
      added = true;
      std::string url = queue_.begin()->second;
      queue_.erase(queue_.begin());
      Entry& entry = entries_.at(url);
      if (!idle_.empty()) {
        entry.transfer = std::move(idle_.back());
        idle_.pop_back();
      } else {
        entry.transfer = std::make_unique<CurlTransfer>();
      }
      entry.transfer->prepare("GET", url, entry.headers, {});
      curl_multi_add_handle(multi_, entry.transfer->easy());
      entry.started = true;
      ++running_;
    }
    if (added) {
      int still = 0;
      curl_multi_perform(multi_, &still);
    }
  }

  void collectFinished() {
    std::vector<CurlTransfer*> arrived;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CurlTransfer* transfer = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &transfer);
      CURLcode result = msg->data.result;
      curl_multi_remove_handle(multi_, msg->easy_handle);
      --running_;
      auto found = entries_.find(transfer->url());
      if (found == entries_.end()) continue;
      found->second.done = true;
      found->second.result = result;
      if (result == CURLE_OK && found->second.prefetched) arrived.push_back(transfer);
    }
    // The hook may ask for more; the transfers stay put until taken.
    if (hook_) {
      for (CurlTransfer* t : arrived) hook_(t->url(), t->reply());
    }
  }

  int jobs_;
  CURLM* multi_ = nullptr;
  int running_ = 0;
  std::map<QueueKey, std::string> queue_;
  uint64_t next_seq_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  ArrivalHook hook_;
  std::vector<std::unique_ptr<CurlTransfer>> idle_;
};

// A request object of the source: GETs go through the source, anything else
// is a plain request of its own.
class SourceRequest : public fetch::HttpRequest {
 public:
  explicit SourceRequest(CurlPageSource& source) : source_(source) {}

  void open(std::string_view method, std::string_view url, bool async) override {
    if (async) throw fetch::HttpError("asynchronous requests are not offered", "open", 0);
    plain_.reset();
    if (method != "GET") {
      plain_ = makeCurlRequest();
      plain_->open(method, url, async);
      if (wait_hook_) plain_->setWaitHook(wait_hook_);
      return;
    }
    url_ = std::string(url);
    headers_.clear();
    status_ = 0;
    state_ = 1;
  }

  void setRequestHeader(std::string_view name, std::string_view value) override {
    if (plain_) return plain_->setRequestHeader(name, value);
    if (state_ != 1) throw fetch::HttpError("request not opened", "setRequestHeader", 0);
    headers_.emplace_back(std::string(name), std::string(value));
  }

  int readyState() const override { return plain_ ? plain_->readyState() : state_; }

  void send(std::string_view body) override {
    if (plain_) return plain_->send(body);
    if (state_ != 1) throw fetch::HttpError("request not opened", "send", 0);
    Reply reply = source_.take(url_, headers_, wait_hook_);
    if (reply.failure) throw *reply.failure;
    status_ = reply.status;
    reply_ = std::move(reply.body);
    state_ = 4;
  }

  int status() const override { return plain_ ? plain_->status() : status_; }
  const std::string& responseBody() const override { return plain_ ? plain_->responseBody() : reply_; }
  std::string responseText() const override { return plain_ ? plain_->responseText() : reply_; }
  void abort() override {
    if (plain_) plain_->abort();
  }
  void setWaitHook(std::function<bool()> hook) override {
    if (plain_) plain_->setWaitHook(hook);
    wait_hook_ = std::move(hook);
  }

 private:
  CurlPageSource& source_;
  std::unique_ptr<fetch::HttpRequest> plain_;
  std::string url_;
  CurlTransfer::Headers headers_;
  std::string reply_;
  std::function<bool()> wait_hook_;
  int status_ = 0;
  int state_ = 0;
};

std::unique_ptr<fetch::HttpRequest> CurlPageSource::request() { return std::make_unique<SourceRequest>(*this); }

}  // namespace

std::unique_ptr<fetch::PageSource> makeCurlPageSource(int jobs) { return std::make_unique<CurlPageSource>(jobs); }

}  // namespace postkeep::tools
