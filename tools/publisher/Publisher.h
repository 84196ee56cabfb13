// A test publisher on loopback: the gate service, the file server of the releases and the
// tracking endpoint, in one HTTP server. Used by the end-to-end tests in process and by the
// demo as the program "test-publisher".
//
// The activity page the gate answer names lies in <root>/activity/ (index.html with what it
// uses). Releases lie below <root>/files/: "game/" (the game and its "version_map.txt"),
// "launcher/" (the launcher's files and "launcher_version_map.txt"), "predownload/" (the next game
// version). The gate answer points at them through the public base address, which is the
// server's own address or the address of a front server (nginx) that passes requests on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
class DataSink;
}  // namespace httplib

namespace publisher {

// Fault switches of one served path.
struct Faults {
  int failFirst = 0;  // answer `failStatus` to the first N requests
  int failStatus = 500;
  std::int64_t dropAfter = -1;      // close the connection after this many body bytes...
  int dropTimes = 0;                // ...on the first N requests
  bool ignoreRange = false;         // answer 200 with the whole file
  bool wrongBytes = false;          // flip the first byte of every answer
  std::int64_t bytesPerSecond = 0;  // pace answers; 0: as fast as possible
  bool neverAnswer = false;         // take the request and send nothing until the server stops
  bool drip = false;                // send the body one byte a second
  bool headersOnly = false;         // with neverAnswer: send the headers, then nothing
  int slowTimes = 0;                // neverAnswer and drip hold the first N requests; 0: all
  bool rangeFromStart = false;      // a range past byte 0 gets 206 with the file's first bytes
};

// What the gate answers.
enum class GateScenario {
  kNormal,         // "DlcAddr", and "Others" with the launcher and pre-download addresses
  kCdn,            // as normal, with the game map in "CDN"
  kForceLauncher,  // as normal, with "ForceUpdateLauncher"
  kNoDlcAddr,      // JSON without "DlcAddr"
  kGarbage,        // a long answer that is not JSON
  kServerError,    // status 500
  kFile,           // "<root>/gate.json" as it is, "{base}" replaced by the public base
  kHugeBody,       // 50 MiB that is not JSON
  kControlText,    // JSON without "DlcAddr" whose text holds terminal escapes and line breaks
  kNeverAnswer,    // takes the request and answers nothing until the server stops or the
                   // scenario changes (then it answers as the new scenario says)
};
bool ParseGateScenario(const std::string& name, GateScenario& scenario);

struct FileStats {
  std::int64_t bytes = 0;
  int requests = 0;
};

class Publisher {
 public:
  // Serves `root`; `port` 0 picks a free one. Listens on 127.0.0.1 only.
  // `handlerThreads`: requests answered at once (0: the server library's own pool, about a
  // dozen); a test behind an HTTP/2 proxy with a request delay needs one per stream.
  explicit Publisher(std::string root, int port = 0, int handlerThreads = 0);
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string ownBase() const;
  // The base the gate answer names; the server's own by default.
  void SetPublicBase(const std::string& base);
  std::string PublicBase();

  void SetScenario(GateScenario scenario);
  // Also starts the request count of `path` anew.
  void SetFaults(const std::string& path, const Faults& faults);
  void ClearFaults();
  // Every request for a file waits this long before its answer starts (a server far away or
  // busy); 0: none. Each waits on its own thread, so requests that overlap wait together.
  void SetRequestDelay(std::chrono::milliseconds delay);

  // Counters since the start or the last reset.
  std::map<std::string, FileStats> Stats();
  std::int64_t TotalBytes();
  void ResetStats();
  void ResetStats(const std::string& path);
  std::vector<std::string> GateQueries();
  std::vector<std::string> TrackedBodies();

 private:
  std::string GateAnswer(int& status);
  // Holds a handler thread until the server stops, without answering.
  void WaitForStop();
  // Holds a gate request while the gate is silent; false when the server stopped meanwhile.
  bool WaitWhileSilent();
  // Holds a body provider without sending until the server stops or the client goes.
  void WaitForStopOrHangUp(const httplib::DataSink& sink);
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  const std::string root_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopping_;  // with mutex_: wakes handlers that never answer
  bool stopped_ = false;
  std::string publicBase_;
  GateScenario scenario_ = GateScenario::kNormal;
  std::map<std::string, Faults> faults_;
  std::chrono::milliseconds requestDelay_{0};
  std::map<std::string, int> faultRequests_;
  std::map<std::string, FileStats> stats_;
  std::vector<std::string> gateQueries_;
  std::vector<std::string> tracked_;
};

}  // namespace publisher
