/*
 * Keeps the installed factory in one function-local static; makePageSource returns nullptr without
 * it and never passes a job count below 1.
 */
#include "fetch/page_source.h"

#include <utility>

namespace postkeep::fetch {
namespace {

PageSourceFactory& factory() {
  static PageSourceFactory installed;
  return installed;
}

}  // namespace

void setPageSourceFactory(PageSourceFactory f) { factory() = std::move(f); }

std::unique_ptr<PageSource> makePageSource(int jobs) {
  if (!factory()) return nullptr;
  return factory()(jobs < 1 ? 1 : jobs);
}

}  // namespace postkeep::fetch
