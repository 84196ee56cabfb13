// Judges where each step of one request ends, its redirects included. A server must not lead
// the launcher from https to plain http, nor from the internet into the player's own machine or
// network (a publisher's server redirecting to 127.0.0.1:<another port>/internal):
//  - after a step over https, no step goes over http;
//  - a request whose first step connected to a public address never connects to a loopback,
//    private (RFC 1918, IPv6 unique local) or link-local one. A request that starts at such an
//    address (the demo, the tests, a publisher on the player's network) may stay there.
// The address judged is the one libcurl actually connects to (before it connects, and again
// before each request on a connection it reuses), never the text of the redirect, so a name
// that resolves elsewhere the second time is caught too.
//
// Through a proxy, libcurl connects to the proxy, which the player configured and which may well
// sit on the player's machine or network: its address is never judged. The proxy resolves the
// step's host itself, so that host is judged by its text instead: an address literal, or
// "localhost" (a name counts as public). The https rule holds through a proxy as well.
//
// One guard per transfer, begun anew before each; libcurl calls it on the thread that runs the
// transfer (the worker thread).
#pragma once

#include <curl/curl.h>

#include <string>

namespace transfer {

class RequestSetup;

// What an address is, for the rules above.
enum class AddressKind {
  kPublic,        // none of the below
  kLoopback,      // 127.0.0.0/8, ::1, and 0.0.0.0/8 or :: (which reach this machine)
  kPrivate,       // 10/8, 172.16/12, 192.168/16, fc00::/7 (and fec0::/10, the old site-local)
  kLinkLocal,     // 169.254/16, fe80::/10
  kNotAnAddress,  // text that is no IPv4 or IPv6 address
};

// `ip` is an address in text form, IPv6 with or without brackets; an IPv4 address mapped into
// IPv6 (::ffff:a.b.c.d) is what it maps.
AddressKind ClassifyAddress(const std::string& ip);

class ConnectionGuard {
 public:
  ConnectionGuard() = default;
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Points the handle's open-socket and before-request callbacks at this guard and starts a
  // transfer afresh. The guard stays at its address until the transfer ends.
  void Begin(CURL* handle, const RequestSetup& setup);
  // Why the transfer was ended; empty: it was not.
  const std::string& refusal() const { return refusal_; }

 private:
  static curl_socket_t OpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address);
  static int BeforeRequest(void* user, char* primaryIp, char* localIp, int primaryPort,
                           int localPort);
  // Judges the step under way at the address it connects to; false (with the refusal noted):
  // it must not go on. The first step only sets what the later ones are judged against.
  bool Judge(const std::string& ip, int port, bool first);

  CURL* handle_ = nullptr;
  const RequestSetup* setup_ = nullptr;
  int steps_ = 0;               // requests sent on this transfer (one per redirect step)
  bool startedPublic_ = false;  // the first step ended at a public address
  bool sawHttps_ = false;       // a step went over https
  std::string refusal_;
};

}  // namespace transfer
