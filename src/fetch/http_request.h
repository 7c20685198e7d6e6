// The HTTP request object every fetch goes through, in the shape of the
// Windows XMLHTTP objects the forums were first read with: create by
// programmatic identifier, open, set headers, send synchronously, read the
// status and the reply, abort. The platform binding (libcurl, in tools)
// installs a factory; without one no object can be created.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace postkeep::fetch {

// Identifiers callers create objects by.
inline constexpr std::string_view kServerXmlHttp = "MSXML2.ServerXMLHTTP";
inline constexpr std::string_view kXmlHttp = "MSXML2.XMLHTTP";

// The browser identity every topic page is asked for with.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:68.0) Gecko/20100101 Firefox/68.0";

// How often, at the longest, a waiting send() calls its wait hook.
inline constexpr int kWaitHookIntervalMs = 50;

// The description of the failure send() raises when its wait hook ended it.
inline constexpr std::string_view kTransferCancelled = "transfer cancelled";

// A failure inside the request object (host not found, refused connection,
// TLS failure, time-out, ...): a description, the operation that raised it
// and a numeric code of the binding.
class HttpError : public std::runtime_error {
 public:
  HttpError(std::string description, std::string operation, long code)
      : std::runtime_error(description), description_(std::move(description)),
        operation_(std::move(operation)), code_(code) {}
  const std::string& description() const { return description_; }
  const std::string& operation() const { return operation_; }
  long code() const { return code_; }

 private:
  std::string description_;
  std::string operation_;
  long code_;
};

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;

  // Prepares a request. Afterwards readyState() is 1.
  // REQUIRES: async is false (only synchronous requests are offered).
  virtual void open(std::string_view method, std::string_view url, bool async = false) = 0;
  virtual void setRequestHeader(std::string_view name, std::string_view value) = 0;
  // 0 not opened, 1 opened, 2 headers in, 3 loading, 4 reply complete.
  virtual int readyState() const = 0;
  // Sends and returns when the whole reply is in; throws HttpError.
  virtual void send(std::string_view body = {}) = 0;
  virtual int status() const = 0;                     // HTTP status (0 before a reply)
  virtual const std::string& responseBody() const = 0;  // reply bytes unchanged
  virtual std::string responseText() const = 0;         // reply as text
  // Ends the exchange; harmless when nothing is under way.
  virtual void abort() = 0;

  // Optional, set before send(). While send() waits for the reply it calls
  // `hook` at least every kWaitHookIntervalMs on the calling thread (callers
  // let window events run there); when the hook answers false the exchange
  // ends and send() throws HttpError(kTransferCancelled). A binding that
  // cannot wait in steps ignores the hook and blocks until the reply is in.
  virtual void setWaitHook(std::function<bool()> hook) { (void)hook; }
  // Optional, set before send(): a reply above `bytes` ends the exchange with
  // an HttpError instead of the binding's own, larger limit.
  virtual void setMaxReplyBytes(std::size_t bytes) { (void)bytes; }
};

using HttpFactory = std::function<std::unique_ptr<HttpRequest>(std::string_view progid)>;

// Installs the binding (nullptr removes it).
void setHttpFactory(HttpFactory factory);
// A new request object, or nullptr when no binding serves that identifier.
std::unique_ptr<HttpRequest> createHttpRequest(std::string_view progid);

}  // namespace postkeep::fetch
