/*
 * Gives curl handles their shared options and turns a failed transfer into an error text that
 * names the proxy. The proxy choice is made once in the constructor, and Apply and Explain both
 * use it, so the text agrees with the options set. IsLocal sorts addresses into local and public
 * ones.
 */
#include "transfer/RequestSetup.h"

#include <cstdlib>

namespace transfer {

namespace {

int PublicLoopbackPortForTests() {
  const char* value = std::getenv("LAUNCHER_TEST_ONLY_PUBLIC_LOOPBACK_PORT");
  const int port = value ? std::atoi(value) : 0;
  // Unset, non-numeric and out-of-range values all give 0, which turns the exception in IsLocal
  // off.
  return port > 0 && port < 65536 ? port : 0;
}

}  // namespace

RequestSetup::RequestSetup(std::string caFile, std::optional<std::string> proxy)
    : caFile_(std::move(caFile)),
      proxy_(ProxyChoice::FromEnvironment(std::move(proxy))),
      publicLoopbackPort_(PublicLoopbackPortForTests()) {}

void RequestSetup::Apply(CURL* handle) const {
  // Transfers follow only web addresses, whatever a server or a gate answer names.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Verification stays on (libcurl's default); only the authorities may be chosen.
  if (!caFile_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile_.c_str());
  proxy_.Apply(handle);
}

std::string RequestSetup::Explain(CURL* handle, CURLcode result,
                                  const ConnectionGuard& guard) const {
  // A refusal by the guard is the real cause, so it goes before curl's own code. An empty result
  // leaves the wording to the caller.
  if (!guard.refusal().empty()) return guard.refusal();
  const char* url = nullptr;
  // The last address after redirects, whose scheme and host may select another proxy than the
  // first. The handle must still be open.
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
  const std::string proxy = proxy_.For(url ? url : "");
  if (proxy.empty()) return {};
  const std::string named = "proxy " + ShownProxy(proxy);
  long tunnel = 0;  // the proxy's answer to CONNECT
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnel);
  // 0 means no CONNECT was answered; a 407, say, is reported as a refusal with its number.
  if (tunnel != 0 && (tunnel < 200 || tunnel > 299))
    return named + " refused the connection (" + std::to_string(tunnel) + ")";
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Couldn't resolve " + named;
    case CURLE_COULDNT_CONNECT:
      return "Couldn't connect to " + named;
    default:
      return std::string(curl_easy_strerror(result)) + " (through " + named + ")";
  }
}

bool RequestSetup::IsLocal(const std::string& ip, int port) const {
  const AddressKind kind = ClassifyAddress(ip);
  if (kind == AddressKind::kLoopback && publicLoopbackPort_ != 0 && port == publicLoopbackPort_)
    return false;
  return kind == AddressKind::kLoopback || kind == AddressKind::kPrivate ||
         kind == AddressKind::kLinkLocal;
}

}  // namespace transfer
