// An HTTP server on 127.0.0.1 for the transfer tests: the test publisher serving files that
// the test puts, with its fault switches per path, and its tracking endpoint. Started and
// stopped with the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "publisher/Publisher.h"
#include "support/TempFolder.h"

namespace testing_support {

using Faults = publisher::Faults;

class FaultServer {
 public:
  FaultServer();

  std::string base() const;  // "http://127.0.0.1:<port>/files/"
  int port() const { return publisher_->port(); }

  // Serves `bytes` under `path` from now on; its counters start anew.
  void Put(const std::string& path, const std::string& bytes, Faults faults = {});
  // Its request count starts anew too.
  void SetFaults(const std::string& path, Faults faults);
  std::int64_t BytesServed(const std::string& path);
  int Requests(const std::string& path);
  std::int64_t TotalBytesServed();
  std::vector<std::string> TrackedBodies();

 private:
  TempFolder root_;
  std::unique_ptr<publisher::Publisher> publisher_;
};

}  // namespace testing_support
