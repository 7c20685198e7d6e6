/*
 * Readies and runs the libcurl side of one transfer. prepare sets an easy handle up for a request,
 * onData collects the reply up to a limit, and onProgress ends the transfer when the interrupt
 * check answers true. That check is one static shared by every transfer. Handles are reused: each
 * prepare resets options, flags and the previous header list, and error turns a finished result
 * and those flags into an HttpError.
 */
#include "tools/curl_transfer.h"

#include <mutex>
#include <stdexcept>

#include "core/app_config.h"

namespace postkeep::tools {
namespace {

std::function<bool()>& interruptCheck() {
  static std::function<bool()> check;
  return check;
}

}  // namespace

void setTransferInterrupt(std::function<bool()> check) { interruptCheck() = std::move(check); }

void curlGlobalInit() {
  static std::once_flag once;
  // call_once keeps curl_global_init to a single call even when several threads reach it together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer() {
  curlGlobalInit();
  easy_ = curl_easy_init();
  if (!easy_) throw std::runtime_error("libcurl could not make a handle");
}

CurlTransfer::~CurlTransfer() {
  if (headers_) curl_slist_free_all(headers_);
  if (easy_) curl_easy_cleanup(easy_);
}

void CurlTransfer::prepare(const std::string& method, const std::string& url, const Headers& headers,
                           std::string request_body) {
  // curl_easy_reset keeps the handle's connection cache, so the next page of
  // the same host goes over the connection already open.
  curl_easy_reset(easy_);
  if (headers_) {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
  }
  url_ = url;
  // The body is kept in the object because libcurl reads CURLOPT_POSTFIELDS from this buffer
  // during the transfer without copying it.
  request_body_ = std::move(request_body);
  reply_.clear();
  max_reply_ = kMaxReplyBytes;
  too_large_ = false;
  interrupted_ = false;
  errbuf_[0] = '\0';

  const auto& config = core::appConfig();
  curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
  // An empty string asks for every encoding this libcurl build can decode.
  curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config.ConnectTimeout));
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT, static_cast<long>(config.RequestTimeout));
  curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onData);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  // Progress callbacks are off by default; without this, onProgress and the interrupt check never
  // run.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  // Lets the page source get from a finished easy handle back to this object.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);

  for (const auto& [name, value] : headers) {
    // The user agent goes through its own option rather than the header list.
    if (name == "User-Agent") {
      curl_easy_setopt(easy_, CURLOPT_USERAGENT, value.c_str());
    } else {
      headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
    }
  }
  if (method == "POST") {
    // The body goes out with the request, without waiting for a go-ahead.
    headers_ = curl_slist_append(headers_, "Expect:");
  }
  // The list stays alive until the next prepare or the destructor, since libcurl uses it while the
  // transfer runs.
  if (headers_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);

  if (method == "POST") {
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_body_.data());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
  } else {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
}

void CurlTransfer::limitReply(std::size_t bytes) {
  // limitReply(100 MiB) still leaves 64 MiB; limitReply(1000) gives 1000.
  max_reply_ = bytes < kMaxReplyBytes ? bytes : kMaxReplyBytes;
  curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply_));
}

long CurlTransfer::status() const {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

fetch::HttpError CurlTransfer::error(CURLcode result, const std::string& operation) const {
  std::string text;
  // Checked first because a refusal in onData shows only as a write error; an interruption
  // likewise shows only as an aborted callback.
  if (too_large_ || result == CURLE_FILESIZE_EXCEEDED) {
    text = "reply larger than " + std::to_string(max_reply_) + " bytes";
  } else if (interrupted_) {
    text = "transfer interrupted";
  } else {
    text = curl_easy_strerror(result);
    if (errbuf_[0] != '\0') text += std::string(": ") + errbuf_;
  }
  return fetch::HttpError(text, operation, static_cast<long>(result));
}

std::size_t CurlTransfer::onData(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  std::size_t n = size * count;
  // A reply without a Content-Length is only found too large while it comes in.
  if (t->reply_.size() + n > t->max_reply_) {
    // With max_reply_ 1000 and 900 bytes held, a 200-byte chunk is refused whole and the transfer
    // ends.
    t->too_large_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->reply_.append(data, n);
  return n;
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<CurlTransfer*>(self);
  // A nonzero return makes libcurl end the transfer; interrupted_ lets error name the reason.
  if (interruptCheck() && interruptCheck()()) {
    t->interrupted_ = true;
    return 1;
  }
  return 0;
}

}  // namespace postkeep::tools
