// Several page requests kept in flight at once. A download asks for the pages
// it will need soon (prefetch) and later fetches them one by one, in its own
// order, through request objects that hand over the prefetched replies. The
// platform binding (tools) installs a factory; without one every fetch is a
// plain request of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fetch/http_request.h"

namespace postkeep::fetch {

class PageSource {
 public:
  virtual ~PageSource() = default;

  // Starts a GET of the URL (with the User-Agent kUserAgent) as soon as one of
  // the source's slots is free; queued requests start in ascending
  // `priority`, those of equal priority in the order they were asked for. A
  // URL already queued, in flight or waiting to be taken is not asked for
  // again.
  virtual void prefetch(const std::string& url, int64_t priority = 0) = 0;

  // Called with the URL and the reply bytes of every prefetched GET as soon
  // as its reply is complete (before it is taken), on the calling thread,
  // from within a wait of the source; it may prefetch further URLs.
  using ArrivalHook = std::function<void(const std::string& url, const std::string& body)>;
  virtual void setArrivalHook(ArrivalHook hook) = 0;

  // A request object bound to the source: send() of a GET waits for and hands
  // over the reply of that URL (its failure raised as HttpError), asking for it
  // before everything queued when it was not prefetched; other methods run on
  // their own.
  virtual std::unique_ptr<HttpRequest> request() = 0;

  // Drops the request of this URL (queued, in flight or not yet taken).
  virtual void drop(const std::string& url) = 0;
  // Drops every request queued, in flight or not yet taken.
  virtual void dropAll() = 0;

  // Requests the source keeps in flight at most.
  virtual int jobs() const = 0;
};

using PageSourceFactory = std::function<std::unique_ptr<PageSource>(int jobs)>;

// Installs the binding (nullptr removes it).
void setPageSourceFactory(PageSourceFactory factory);
// A new source keeping up to `jobs` requests in flight, or nullptr when no
// binding is installed.
std::unique_ptr<PageSource> makePageSource(int jobs);

}  // namespace postkeep::fetch
