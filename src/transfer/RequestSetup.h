// What every request of the engine carries, whatever its kind (the gate, maps, signatures,
// files, telemetry), set up in one place: web addresses only, TLS checked against the
// configured authorities, the proxy, and the guard that judges where its connections end.
// Through a CONNECT proxy TLS runs end to end: the authorities and the host name checked are
// the origin's, and the proxy sees only the tunnel.
//
// Made when the engine starts (InitializeDownloader); read-only afterwards, on the worker thread.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

#include "transfer/ConnectionGuard.h"
#include "transfer/ProxyChoice.h"

namespace transfer {

class RequestSetup {
 public:
  RequestSetup() = default;
  // `caFile`: the trusted authorities, empty for the system's store. `proxy`: the `Proxy`
  // setting, nullopt when there is none. Reads the proxy variables and the test-only switch
  // below, once.
  RequestSetup(std::string caFile, std::optional<std::string> proxy);

  // The options every handle shares. Once per handle; a pooled handle keeps them.
  void Apply(CURL* handle) const;
  // What a failed transfer's error says beyond libcurl's text for `result`: why the guard
  // ended it, or which proxy failed (without its credentials). Empty: nothing to add.
  std::string Explain(CURL* handle, CURLcode result, const ConnectionGuard& guard) const;

  const ProxyChoice& proxy() const { return proxy_; }
  // A connection to `ip` stays on the player's machine or network (see ConnectionGuard).
  bool IsLocal(const std::string& ip, int port) const;

 private:
  std::string caFile_;
  ProxyChoice proxy_;
  // Tests only: the loopback port that counts as a public address, so that tests on loopback
  // can play a server on the internet. From the variable
  // LAUNCHER_TEST_ONLY_PUBLIC_LOOPBACK_PORT, read once when the engine starts; 0: none.
  // Nothing but the test suite sets it.
  int publicLoopbackPort_ = 0;
};

}  // namespace transfer
