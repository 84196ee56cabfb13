// nginx on 127.0.0.1 over HTTPS with HTTP/2, serving a folder, with a certificate signed by a
// test authority made on the spot. Started by the constructor, stopped by the destructor.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace testing_support {

class NginxServer {
 public:
  NginxServer();
  ~NginxServer();

  bool ok() const { return ok_; }
  std::string base() const;        // "https://127.0.0.1:<port>/files/"
  std::string files() const;       // the folder it serves under /files/
  std::string caFile() const;      // the test authority's certificate
  // One line per request: "<connection> <protocol> <start msec> <request time> <status> <uri>"
  std::string AccessLog() const;

 private:
  TempFolder root_;
  int port_ = 0;
  bool ok_ = false;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace testing_support
