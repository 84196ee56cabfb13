// An HTTP server on 127.0.0.1 for the transfer tests: serves files from memory with ranges,
// records tracking posts, and injects faults per path on request. Started and stopped with
// the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testing_support {

struct Faults {
  int failFirst = 0;            // answer `failStatus` to the first N requests
  int failStatus = 500;
  std::int64_t dropAfter = -1;  // close the connection after this many body bytes...
  int dropTimes = 0;            // ...on the first N requests
  bool ignoreRange = false;     // answer 200 with the whole file
  bool wrongBytes = false;      // flip the first byte of every answer
};

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::string base() const;  // "http://127.0.0.1:<port>/files/"
  int port() const { return port_; }

  void Put(const std::string& path, std::string bytes, Faults faults = {});
  void SetFaults(const std::string& path, Faults faults);
  std::int64_t BytesServed(const std::string& path);
  int Requests(const std::string& path);
  std::int64_t TotalBytesServed();
  std::vector<std::string> TrackedBodies();

 private:
  struct File {
    std::string bytes;
    Faults faults;
    int requests = 0;
    std::int64_t served = 0;
  };
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::vector<std::string> tracked_;
};

}  // namespace testing_support
