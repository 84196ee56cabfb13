/*
 * Decides which proxy a request uses, from an explicit setting or from the environment.
 * FromEnvironment takes one snapshot; Apply hands the setting to libcurl, while For works out the
 * same choice as text without touching a handle. For asks NoProxyMatches first, which tests a host
 * against the list by name or by address bits. ShownProxy cuts the credentials that For leaves in
 * its result.
 */
#include "transfer/ProxyChoice.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "transfer/UrlParts.h"

namespace transfer {

namespace {

// A variable as libcurl reads it: an empty one counts as unset.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FirstSet(const char* lower, const char* upper) {
  std::string value = Variable(lower);
  return value.empty() ? Variable(upper) : value;
}

bool SameText(const char* a, const char* b, std::size_t length) {
  return ::strncasecmp(a, b, length) == 0;
}

// `host` is `pattern` or a subdomain of it; names compare without case and trailing dots.
bool NameMatches(std::string_view host, std::string_view pattern) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
  if (!pattern.empty() && pattern.front() == '.') pattern.remove_prefix(1);
  if (pattern.empty() || pattern.size() > host.size()) return false;
  if (pattern.size() == host.size()) return SameText(host.data(), pattern.data(), host.size());
  const std::size_t at = host.size() - pattern.size();
  return host[at - 1] == '.' && SameText(host.data() + at, pattern.data(), pattern.size());
}

// `host` lies in `pattern`, an address of the same family with an optional "/bits".
bool AddressMatches(int family, const unsigned char* host, std::string pattern) {
  const std::size_t bytes = family == AF_INET ? 4 : 16;
  int bits = static_cast<int>(bytes * 8);
  const std::size_t slash = pattern.find('/');
  if (slash != std::string::npos) {
    const int given = std::atoi(pattern.c_str() + slash + 1);
    // A count outside 1 to the full width less one is ignored, and the whole address must match.
    if (given > 0 && given < bits) bits = given;
    pattern.resize(slash);
  }
  unsigned char network[16] = {};
  // Parsing with the host's family rejects names and addresses of the other family.
  if (::inet_pton(family, pattern.c_str(), network) != 1) return false;
  const int whole = bits / 8;
  if (std::memcmp(host, network, static_cast<std::size_t>(whole)) != 0) return false;
  const int rest = bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (host[whole] & mask) == (network[whole] & mask);
}

}  // namespace

ProxyChoice ProxyChoice::FromEnvironment(std::optional<std::string> setting) {
  ProxyChoice choice;
  choice.setting_ = std::move(setting);
  choice.httpProxy_ = Variable("http_proxy");  // libcurl never reads HTTP_PROXY (CGI's header)
  choice.httpsProxy_ = FirstSet("https_proxy", "HTTPS_PROXY");
  choice.allProxy_ = FirstSet("all_proxy", "ALL_PROXY");
  choice.noProxy_ = FirstSet("no_proxy", "NO_PROXY");
  return choice;
}

void ProxyChoice::Apply(CURL* handle) const {
  if (!setting_) return;
  // An empty proxy switches the variables off; an empty no-proxy list keeps no_proxy from
  // taking hosts past the configured proxy.
  curl_easy_setopt(handle, CURLOPT_PROXY, setting_->c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
}

std::string ProxyChoice::For(const std::string& url) const {
  // Comes before the no_proxy test because Apply empties that list whenever there is a setting.
  if (setting_) return *setting_;
  const UrlParts parts = ParseUrl(url);
  if (!parts.ok || NoProxyMatches(parts.host, noProxy_)) return {};
  const std::string& own = parts.scheme == "https"  ? httpsProxy_
                           : parts.scheme == "http" ? httpProxy_
                                                    : allProxy_;
  return own.empty() ? allProxy_ : own;
}

std::string ShownProxy(const std::string& proxy) {
  const std::size_t scheme = proxy.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = std::min(proxy.find_first_of("/?#", start), proxy.size());
  const std::size_t at = proxy.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return proxy;
  return proxy.substr(0, start) + proxy.substr(at + 1);
}

bool NoProxyMatches(const std::string& host, const std::string& noProxy) {
  if (noProxy.empty() || host.empty()) return false;
  if (noProxy == "*") return true;
  std::string bare = host;
  int family = 0;
  unsigned char address[16] = {};
  // Brackets come off even when no IPv6 address is inside; family then stays 0 and the text is
  // matched as a name.
  if (bare.size() > 1 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
    if (::inet_pton(AF_INET6, bare.c_str(), address) == 1) family = AF_INET6;
  } else if (::inet_pton(AF_INET, bare.c_str(), address) == 1) {
    family = AF_INET;
  }
  // Patterns are separated by commas and blanks.
  constexpr const char* kSeparators = ", \t";
  std::size_t at = noProxy.find_first_not_of(kSeparators);
  while (at != std::string::npos) {
    const std::size_t end = std::min(noProxy.find_first_of(kSeparators, at), noProxy.size());
    const std::string pattern = noProxy.substr(at, end - at);
    if (family ? AddressMatches(family, address, pattern) : NameMatches(bare, pattern)) return true;
    at = noProxy.find_first_not_of(kSeparators, end);
  }
  return false;
}

}  // namespace transfer
