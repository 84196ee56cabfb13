// nginx on 127.0.0.1 over HTTPS with HTTP/2, serving a folder, with a certificate signed by a
// test authority made on the spot. Started by the constructor, stopped by the destructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace testing_support {

// A loopback port that was free a moment ago.
int FreeLoopbackPort();

struct NginxOptions {
  // Pass every request on to the HTTP server on that loopback port instead of serving the
  // folder.
  int upstreamPort = 0;
  std::vector<int> moreTlsPorts;  // further HTTPS ports of the same server
  std::vector<int> plainPorts;    // plain HTTP ports of the same server
  std::string locations;          // further location blocks, as nginx.conf text
  int maxStreams = 0;             // http2_max_concurrent_streams; 0: nginx's own (128)
  // Keep connections to the upstream for the next request: many requests at once then do not
  // all connect anew to a server with a short listen queue.
  bool upstreamKeepalive = false;
};

class NginxServer {
 public:
  explicit NginxServer(int upstreamPort = 0);
  explicit NginxServer(const NginxOptions& options);
  ~NginxServer();

  bool ok() const { return ok_; }
  std::string base() const;    // "https://127.0.0.1:<port>/files/"
  std::string origin() const;  // "https://127.0.0.1:<port>/"
  std::string files() const;   // the folder it serves under /files/
  std::string caFile() const;  // the test authority's certificate
  // One line per request: "<connection> <protocol> <start msec> <request time> <status> <uri>"
  std::string AccessLog() const;
  // One line per request: "<server port> <client port> <status> <uri>"
  std::string PortLog() const;
  int port() const { return port_; }

 private:
  TempFolder root_;
  int port_ = 0;
  bool ok_ = false;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace testing_support
