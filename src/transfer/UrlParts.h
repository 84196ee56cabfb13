// The parts of a web address the engine's rules look at, parsed by libcurl's own URL parser so
// that they are the parts libcurl connects to. Any thread.
#pragma once

#include <string>

namespace transfer {

struct UrlParts {
  bool ok = false;     // the address parsed
  std::string scheme;  // lower case: "https", "http"
  std::string host;    // as libcurl holds it: an IPv6 address keeps its brackets
  int port = 0;        // the scheme's default when the address names none
};

UrlParts ParseUrl(const std::string& url);

}  // namespace transfer
