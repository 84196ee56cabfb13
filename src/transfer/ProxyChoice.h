// Which proxy a request goes through.
//
// Without a `Proxy` setting the standard variables decide, and libcurl reads them itself as it
// always does: https_proxy (or HTTPS_PROXY) for https, http_proxy (lower case only) for http,
// else all_proxy (or ALL_PROXY); hosts that no_proxy (or NO_PROXY) names are reached directly.
// The engine reads the same variables once, when it starts, only to know which proxy a failed
// request went through (its error names it) and which connections end at a proxy.
// With the setting, every request goes through the proxy it names, whatever the variables say
// (no_proxy included), and an empty setting means no proxy at all.
//
// Made when the engine starts; read-only afterwards (worker thread).
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace transfer {

class ProxyChoice {
 public:
  // No setting, and no variables read: libcurl's own choice, which the engine cannot name.
  ProxyChoice() = default;
  // `setting`: the `Proxy` setting; nullopt when the installation has none.
  static ProxyChoice FromEnvironment(std::optional<std::string> setting);

  // The handle's proxy options: the setting's proxy for every host, or nothing, so that
  // libcurl reads the variables.
  void Apply(CURL* handle) const;
  // The proxy a request to `url` goes through, as written (with its credentials, if any);
  // empty: none.
  std::string For(const std::string& url) const;

 private:
  std::optional<std::string> setting_;
  std::string httpProxy_;   // http_proxy
  std::string httpsProxy_;  // https_proxy, else HTTPS_PROXY
  std::string allProxy_;    // all_proxy, else ALL_PROXY
  std::string noProxy_;     // no_proxy, else NO_PROXY
};

// `proxy` as it may be shown to the player: without the user name and password it may carry.
std::string ShownProxy(const std::string& proxy);

// Whether libcurl's no_proxy rules let a request to `host` (a name, an IPv4 address, or an
// IPv6 address in brackets) bypass the proxy: "*" bypasses for every host; otherwise a list,
// separated by commas or blanks, of names, each matching itself and its subdomains (a leading
// dot is ignored), and of addresses (IPv6 without brackets), with an optional "/bits".
bool NoProxyMatches(const std::string& host, const std::string& noProxy);

}  // namespace transfer
