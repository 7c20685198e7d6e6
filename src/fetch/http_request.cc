/*
 * Keeps one process-wide request factory; setHttpFactory replaces it, and createHttpRequest gives
 * nullptr while none is installed.
 */
#include "fetch/http_request.h"

#include <utility>

namespace postkeep::fetch {
namespace {

HttpFactory& factory() {
  static HttpFactory installed;
  return installed;
}

}  // namespace

void setHttpFactory(HttpFactory f) { factory() = std::move(f); }

std::unique_ptr<HttpRequest> createHttpRequest(std::string_view progid) {
  if (!factory()) return nullptr;
  return factory()(progid);
}

}  // namespace postkeep::fetch
