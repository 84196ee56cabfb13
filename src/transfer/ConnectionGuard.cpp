/*
 * Sorts IP addresses into kinds and stops a transfer whose later steps break the redirect rules.
 * Begin clears what the last transfer left and hooks both callbacks to this guard. For steps after
 * the first, OpenSocket puts the address to Judge before a socket exists; BeforeRequest asks Judge
 * again once a connection is there, which also covers a reused connection that opens no socket.
 * Judge holds later steps against what earlier ones showed and leaves the reason for a refusal in
 * refusal_.
 */
#include "transfer/ConnectionGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "transfer/RequestSetup.h"
#include "transfer/UrlParts.h"

namespace transfer {

namespace {

AddressKind ClassifyIpv4(const unsigned char* a) {
  if (a[0] == 127 || a[0] == 0) return AddressKind::kLoopback;
  // The mask keeps the high four bits of the second byte: 172.31 gives 16 and is private, 172.32
  // gives 32 and is not.
  if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168))
    return AddressKind::kPrivate;
  if (a[0] == 169 && a[1] == 254) return AddressKind::kLinkLocal;
  return AddressKind::kPublic;
}

AddressKind ClassifyIpv6(const unsigned char* a) {
  static constexpr unsigned char kZeros[16] = {};
  if (std::memcmp(a, kZeros, 15) == 0 && (a[15] == 0 || a[15] == 1)) return AddressKind::kLoopback;
  if (std::memcmp(a, kZeros, 10) == 0 && a[10] == 0xff && a[11] == 0xff)
    return ClassifyIpv4(a + 12);  // ::ffff:a.b.c.d
  if ((a[0] & 0xfe) == 0xfc) return AddressKind::kPrivate;
  // The top two bits of the second byte tell fe80 to febf, link-local, from fec0 to feff, which
  // the next test takes.
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return AddressKind::kLinkLocal;
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return AddressKind::kPrivate;
  return AddressKind::kPublic;
}

const char* KindText(AddressKind kind) {
  switch (kind) {
    case AddressKind::kLoopback:
      return "loopback";
    case AddressKind::kPrivate:
      return "private";
    case AddressKind::kLinkLocal:
      return "link-local";
    case AddressKind::kPublic:
    case AddressKind::kNotAnAddress:
      break;
  }
  return "public";
}

// "localhost" and its subdomains are this machine wherever they are resolved.
bool IsLocalhostName(std::string host) {
  // The trailing dot of a fully qualified name goes first, so "LOCALHOST." matches as well.
  if (!host.empty() && host.back() == '.') host.pop_back();
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  constexpr std::string_view kName = "localhost";
  // The dot in the suffix keeps "notlocalhost" out while "a.localhost" matches.
  return host == kName || (host.size() > kName.size() && host.ends_with(".localhost"));
}

// A server's address can be long: the refusal names only its start.
std::string Cut(const std::string& url) { return url.size() > 200 ? url.substr(0, 200) : url; }

}  // namespace

AddressKind ClassifyAddress(const std::string& ip) {
  std::string bare = ip;
  if (bare.size() > 1 && bare.front() == '[' && bare.back() == ']')
    bare = bare.substr(1, bare.size() - 2);
  bare = bare.substr(0, bare.find('%'));  // the zone of a link-local address
  unsigned char bytes[16] = {};
  if (::inet_pton(AF_INET, bare.c_str(), bytes) == 1) return ClassifyIpv4(bytes);
  if (::inet_pton(AF_INET6, bare.c_str(), bytes) == 1) return ClassifyIpv6(bytes);
  return AddressKind::kNotAnAddress;
}

void ConnectionGuard::Begin(CURL* handle, const RequestSetup& setup) {
  handle_ = handle;
  setup_ = &setup;
  steps_ = 0;
  startedPublic_ = false;
  sawHttps_ = false;
  refusal_.clear();
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, BeforeRequest);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);
}

curl_socket_t ConnectionGuard::OpenSocket(void* user, curlsocktype purpose,
                                          curl_sockaddr* address) {
  auto* guard = static_cast<ConnectionGuard*>(user);
  // The first step is judged once it is connected (BeforeRequest); the later ones before.
  if (purpose == CURLSOCKTYPE_IPCXN && guard->steps_ > 0) {
    char ip[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address->family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
      ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
      port = ntohs(in->sin_port);
    } else if (address->family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(&address->addr);
      ::inet_ntop(AF_INET6, &in->sin6_addr, ip, sizeof ip);
      port = ntohs(in->sin6_port);
    }
    // CURL_SOCKET_BAD fails the connection to this address before anything is sent to it.
    if (!guard->Judge(ip, port, false)) return CURL_SOCKET_BAD;
  }
  // Never inherited by the game or another program the launcher starts.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int ConnectionGuard::BeforeRequest(void* user, char* primaryIp, char*, int primaryPort, int) {
  auto* guard = static_cast<ConnectionGuard*>(user);
  const bool first = guard->steps_++ == 0;
  if (!guard->Judge(primaryIp ? primaryIp : "", primaryPort, first)) return CURL_PREREQFUNC_ABORT;
  // An address of the step refused before (one of several its name has) did not end it.
  guard->refusal_.clear();
  return CURL_PREREQFUNC_OK;
}

bool ConnectionGuard::Judge(const std::string& ip, int port, bool first) {
  const char* effective = nullptr;
  curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &effective);
  const std::string url = effective ? effective : "";
  const UrlParts step = ParseUrl(url);
  const bool https = step.scheme == "https";
  std::string endIp = ip;
  int endPort = port;
  if (!setup_->proxy().For(url).empty()) {
    endIp = IsLocalhostName(step.host) ? "127.0.0.1" : step.host;
    endPort = step.port;
  }
  const bool local = setup_->IsLocal(endIp, endPort);
  // Returns ahead of both checks: a first step over http to a loopback address passes and only
  // sets the baseline.
  if (first) {
    startedPublic_ = !local;
    sawHttps_ = https;
    return true;
  }
  if (sawHttps_ && !https) {
    refusal_ = "refused: a redirect from https to http (" + Cut(url) + ")";
    return false;
  }
  // Stays set once true, so http, then https, then http again is refused at the third step.
  sawHttps_ = sawHttps_ || https;
  if (startedPublic_ && local) {
    refusal_ = std::string("refused: a redirect from a public address to the ") +
               KindText(ClassifyAddress(endIp)) + " address " + endIp + " (" + Cut(url) + ")";
    return false;
  }
  return true;
}

}  // namespace transfer
