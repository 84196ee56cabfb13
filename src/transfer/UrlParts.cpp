/*
 * Splits an address with libcurl's URL parser, copying each part into a string of its own before
 * the parser's handle is freed.
 */
#include "transfer/UrlParts.h"

#include <curl/curl.h>

#include <cstdlib>

namespace transfer {

namespace {

std::string TakePart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string value = text;
  curl_free(text);
  return value;
}

}  // namespace

UrlParts ParseUrl(const std::string& text) {
  UrlParts parts;
  CURLU* url = curl_url();
  if (!url) return parts;
  // With no flags an address lacking a scheme fails here, so ok stays false.
  if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    parts.scheme = TakePart(url, CURLUPART_SCHEME, 0);
    parts.host = TakePart(url, CURLUPART_HOST, 0);
    parts.port = std::atoi(TakePart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    parts.ok = !parts.scheme.empty() && !parts.host.empty();
  }
  curl_url_cleanup(url);
  return parts;
}

}  // namespace transfer
