// Page requests kept in flight together on the libcurl multi interface, all on
// the calling thread: transfers progress whenever the caller waits for one.
#pragma once

#include <memory>

#include "fetch/page_source.h"

namespace postkeep::tools {

std::unique_ptr<fetch::PageSource> makeCurlPageSource(int jobs);

}  // namespace postkeep::tools
