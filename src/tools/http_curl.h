// The HTTP request object on libcurl, and the program's HTTP binding.
#pragma once

#include <memory>

#include "fetch/http_request.h"

namespace postkeep::tools {

// A request object on libcurl. Objects made one after the other on the same
// thread reuse one handle, and with it the open connection to the host.
std::unique_ptr<fetch::HttpRequest> makeCurlRequest();

// Installs the libcurl request objects (for both identifiers) and the libcurl
// page source as the program's HTTP binding.
void installCurlHttp();

}  // namespace postkeep::tools
