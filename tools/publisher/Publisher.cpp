#include "publisher/Publisher.h"

#include <fcntl.h>
#include <httplib.h>
#include <json/json.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace publisher {

namespace {

using Clock = std::chrono::steady_clock;

// The result of the read is dropped: a file that cannot be read raises no error, and the caller
// sends on whatever the text holds.
std::string ReadText(const std::string& path) {
  std::string text;
  util::ReadWholeFile(path, text);
  return text;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty text is found at each position and the loop
// would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// An open file shared by the answer's provider calls.
struct OpenFile {
  // A failed open leaves fd at -1; the provider's pread then fails and ends the body.
  explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// std::stoll throws on text that does not begin with a number or does not fit; the /control/fault
// handler catches that. Trailing text passes: "12abc" gives 12.
std::int64_t Number(const httplib::Request& request, const char* name, std::int64_t fallback) {
  return request.has_param(name) ? std::stoll(request.get_param_value(name)) : fallback;
}

// For the rangeFromStart fault: the length of the one range asked for when it starts past
// byte 0, else 0.
std::size_t RangeLengthPastStart(const httplib::Request& request, std::size_t size) {
  // The library marks a suffix range such as "bytes=-500" with a negative first, so it gives 0
  // here, as several ranges in one request do.
  if (request.ranges.size() != 1 || request.ranges[0].first <= 0) return 0;
  const auto first = static_cast<std::size_t>(request.ranges[0].first);
  if (first >= size) return 0;
  // The end is inclusive and cut to the file; a negative second means an open end. With 1000
  // bytes, "200-499" gives 299 - ... no: last is 499 and the length 300, while "200-" and
  // "200-5000" both end at 999 and give 800.
  const std::size_t last =
      request.ranges[0].second < 0
          ? size - 1
          : std::min(size - 1, static_cast<std::size_t>(request.ranges[0].second));
  return last - first + 1;
}

// Answers `length` bytes from byte 0 as a chunked body, whatever range was asked for.
template <typename Provide>
void ServeFromStart(httplib::Response& response, std::size_t length, Provide provide) {
  // The library keeps the provider after this function has returned, so the position lives on the
  // heap, shared by the provider's copies.
  auto offset = std::make_shared<std::size_t>(0);
  response.set_chunked_content_provider(
      "application/octet-stream", [provide, offset, length](std::size_t, httplib::DataSink& sink) {
        // A chunked body carries no total length, so the end has to be told with done(); returning
        // true alone would have the library call again.
        if (*offset >= length) {
          sink.done();
          return true;
        }
        const std::size_t before = *offset;
        if (!provide(before, length - before, sink)) return false;
        *offset = before + std::min<std::size_t>(length - before, 65536);
        return true;
      });
}

// The content types of the activity page's files.
std::string ContentType(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".js", "text/javascript"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ending, type] : types) {
    const std::string end = ending;
    // The size is compared first: for a name shorter than the ending the subtraction would wrap
    // round, and compare would throw on a position past the end.
    if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
      return type;
  }
  return "application/octet-stream";
}

}  // namespace

// An unknown name returns false and leaves `scenario` untouched, so a caller must not use the
// value without checking the result.
bool ParseGateScenario(const std::string& name, GateScenario& scenario) {
  static const std::map<std::string, GateScenario> names = {
      {"normal", GateScenario::kNormal},
      {"cdn", GateScenario::kCdn},
      {"force-launcher", GateScenario::kForceLauncher},
      {"no-dlcaddr", GateScenario::kNoDlcAddr},
      {"garbage", GateScenario::kGarbage},
      {"error", GateScenario::kServerError},
      {"file", GateScenario::kFile},
      {"huge-body", GateScenario::kHugeBody},
      {"control-text", GateScenario::kControlText},
      {"never-answer", GateScenario::kNeverAnswer},
  };
  const auto it = names.find(name);
  if (it == names.end()) return false;
  scenario = it->second;
  return true;
}

// A port of 0 or less takes any free one, and handlerThreads of 0 or less keeps the library's own
// pool and keep-alive settings. If binding fails, port_ is not positive and no thread is started.
Publisher::Publisher(std::string root, int port, int handlerThreads)
    : server_(std::make_unique<httplib::Server>()), root_(std::move(root)) {
  server_->Get("/gate/get/urls",
               [this](const httplib::Request& request, httplib::Response& response) {
                 {
                   std::lock_guard lock(mutex_);
                   gateQueries_.push_back(request.target);
                 }
                 int status = 200;
                 std::string body = GateAnswer(status);
                 // A silent gate holds the request; a publisher back on line (another
                 // scenario) answers it as a server that was slow to answer would.
                 if (status == 0) {
                   // False means the publisher is being destroyed, so there is no answer left to
                   // make.
                   if (!WaitWhileSilent()) return;
                   status = 200;
                   body = GateAnswer(status);
                   // The scenario can turn silent again between the wake-up and this second look;
                   // the handler then gives up instead of waiting anew.
                   if (status == 0) return;
                 }
                 response.status = status;
                 response.set_content(body, "application/json");
               });

  server_->Get(
      R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string path = request.matches[1];
        struct stat info {};
        const std::string local = util::JoinPath(root_ + "/files", path);
        // The order matters: stat runs only on a path that passed the check, so a path leading out
        // of the folder never reaches the file system. Requests refused here are not counted in
        // stats_.
        if (!util::IsSafeRelativePath(path) || ::stat(local.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
          response.status = 404;
          return;
        }
        Faults faults;
        int number = 0;
        std::chrono::milliseconds delay{0};
        {
          std::lock_guard lock(mutex_);
          delay = requestDelay_;
          ++stats_[path].requests;
          if (const auto it = faults_.find(path); it != faults_.end()) faults = it->second;
          // Counts from 1 and apart from stats_, since the two are reset at different times:
          // SetFaults and ClearFaults restart this one, ResetStats does not.
          number = ++faultRequests_[path];
        }
        // Slept without the lock, so that delayed requests do not hold up the others.
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        // slowTimes bounds neverAnswer and drip, not bytesPerSecond. With slowTimes 2, requests 1
        // and 2 hang or drip and request 3 is served without that; 0 or less sets no bound.
        const bool slow = faults.slowTimes <= 0 || number <= faults.slowTimes;
        faults.drip = faults.drip && slow;
        // With headersOnly the request goes on to the provider, so the client gets its headers and
        // then a body that stays silent; without it nothing is sent at all.
        const bool silentBody = faults.neverAnswer && slow && faults.headersOnly;
        if (faults.neverAnswer && slow && !faults.headersOnly) return WaitForStop();
        if (number <= faults.failFirst) {
          response.status = faults.failStatus;
          response.set_content("error page", "text/plain");
          return;
        }
        // Shared with the provider, which reads after this handler has returned; the descriptor
        // closes when the last copy is gone.
        auto file = std::make_shared<OpenFile>(local);
        const auto size = static_cast<std::size_t>(info.st_size);
        // dropAfter works only together with dropTimes. With dropAfter 100000 and dropTimes 1, the
        // first request gets pieces of at most 65536 and 34464 bytes and is then cut off; the
        // second has limit -1 and runs through.
        const std::int64_t limit =
            faults.dropAfter >= 0 && number <= faults.dropTimes ? faults.dropAfter : -1;
        // Bytes sent in this response, not a position in the file: a range starting at byte 5000
        // also begins with 0. The drop limit and the pacing are measured by it.
        auto sent = std::make_shared<std::int64_t>(0);
        const auto started = Clock::now();
        auto provide = [this, file, sent, limit, faults, path, started, silentBody](
                           std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (silentBody) {
            WaitForStopOrHangUp(sink);
            return false;
          }
          std::size_t chunk = std::min<std::size_t>(length, 65536);
          if (limit >= 0) {
            if (*sent >= limit) return false;  // drop the connection mid-body
            chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(limit - *sent));
          }
          if (faults.drip) {
            // One byte a second, for as long as the client listens.
            chunk = 1;
            // The first byte goes out at once; the pause comes before each later one.
            if (*sent > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
          } else if (faults.bytesPerSecond > 0) {
            // About a twentieth of a second's worth per piece, but at least 1024 bytes: 100000
            // bytes a second gives pieces of 5000, while 10000 would give 500 and is raised to
            // 1024.
            chunk = std::min<std::size_t>(chunk,
                                          std::max<std::int64_t>(1024, faults.bytesPerSecond / 20));
            // Each piece is due at a time reckoned from the start, so a slow write does not add up
            // to a lower rate. At 100000 bytes a second, the piece after the first 5000 bytes is
            // due 50 ms after the start.
            const auto due =
                started + std::chrono::microseconds(*sent * 1000000 / faults.bytesPerSecond);
            std::this_thread::sleep_until(due);
          }
          std::string piece(chunk, '\0');
          const ssize_t got = ::pread(file->fd, piece.data(), chunk, static_cast<off_t>(offset));
          // The file ended before the size taken by stat, or the read failed. The promised length
          // can no longer be met, so the connection is broken off.
          if (got <= 0) return false;
          piece.resize(static_cast<std::size_t>(got));
          // Spoils just the first byte of the response. The XOR with a value other than zero
          // always changes it, so the length stays right while the content does not.
          if (faults.wrongBytes && *sent == 0) piece[0] = static_cast<char>(piece[0] ^ 0x5a);
          // Counted before the write: the client may have the bytes before write returns.
          {
            std::lock_guard lock(mutex_);
            stats_[path].bytes += got;
          }
          *sent += got;
          return sink.write(piece.data(), piece.size());
        };
        // Tested before rangeFromStart, so it wins when both are set.
        if (faults.ignoreRange) {
          response.status = 200;
          ServeFromStart(response, size, provide);
          return;
        }
        if (const std::size_t length = RangeLengthPastStart(request, size);
            faults.rangeFromStart && length > 0) {
          // As long as the range asked for, but labelled and filled from byte 0.
          response.status = 206;
          // For "bytes=200-499" of a 1000-byte file this says "bytes 0-299/1000".
          response.set_header("Content-Range",
                              "bytes 0-" + std::to_string(length - 1) + "/" + std::to_string(size));
          ServeFromStart(response, length, provide);
          return;
        }
        // Ranges are cut by the server library from the whole content.
        response.set_content_provider(size, "application/octet-stream", provide);
      });

  // The activity page the gate answer names: the files below <root>/activity/, index.html for
  // the folder itself. Its paths count and take faults as "activity/<file>".
  server_->Get(R"(/activity/(.*))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 std::string path = request.matches[1];
                 if (path.empty()) path = "index.html";
                 // The prefix keeps the page's counters and faults apart from those of /files/ in
                 // the same maps.
                 const std::string key = "activity/" + path;
                 Faults faults;
                 {
                   std::lock_guard lock(mutex_);
                   // Counted before the file is looked for, so missing page files show up in the
                   // statistics too, unlike those under /files/.
                   ++stats_[key].requests;
                   if (const auto it = faults_.find(key); it != faults_.end()) faults = it->second;
                 }
                 // neverAnswer is the one fault this route obeys.
                 if (faults.neverAnswer) return WaitForStop();
                 std::string body;
                 if (!util::IsSafeRelativePath(path) ||
                     !util::ReadWholeFile(util::JoinPath(root_ + "/activity", path), body)) {
                   response.status = 404;
                   return;
                 }
                 {
                   std::lock_guard lock(mutex_);
                   stats_[key].bytes += static_cast<std::int64_t>(body.size());
                 }
                 response.set_content(body, ContentType(path));
               });

  server_->Post(R"(/track(/.*)?)",
                [this](const httplib::Request& request, httplib::Response& response) {
                  std::lock_guard lock(mutex_);
                  tracked_.push_back(request.body);
                  response.set_content("{}", "application/json");
                });

  // Control of a running publisher, for scripts.
  server_->Post("/control/scenario",
                [this](const httplib::Request& request, httplib::Response& response) {
                  GateScenario scenario;
                  if (!ParseGateScenario(request.get_param_value("name"), scenario)) {
                    response.status = 400;
                    return;
                  }
                  SetScenario(scenario);
                });
  server_->Post("/control/fault",
                [this](const httplib::Request& request, httplib::Response& response) {
                  // The posted values replace the path's whole fault set: a parameter left out
                  // falls back to the default given here, so posting the path alone switches its
                  // faults off.
                  Faults faults;
                  try {
                    faults.failFirst = static_cast<int>(Number(request, "failFirst", 0));
                    faults.failStatus = static_cast<int>(Number(request, "failStatus", 500));
                    faults.dropAfter = Number(request, "dropAfter", -1);
                    faults.dropTimes = static_cast<int>(Number(request, "dropTimes", 0));
                    faults.ignoreRange = Number(request, "ignoreRange", 0) != 0;
                    faults.wrongBytes = Number(request, "wrongBytes", 0) != 0;
                    faults.rangeFromStart = Number(request, "rangeFromStart", 0) != 0;
                    faults.bytesPerSecond = Number(request, "bytesPerSecond", 0);
                    faults.neverAnswer = Number(request, "neverAnswer", 0) != 0;
                    faults.drip = Number(request, "drip", 0) != 0;
                    faults.headersOnly = Number(request, "headersOnly", 0) != 0;
                    faults.slowTimes = static_cast<int>(Number(request, "slowTimes", 0));
                  } catch (const std::exception&) {
                    // Nothing has been stored yet, so a bad number leaves the path's earlier
                    // faults in force.
                    response.status = 400;
                    return;
                  }
                  SetFaults(request.get_param_value("path"), faults);
                });
  // Scenario, public base and request delay stay as they are.
  server_->Post("/control/reset", [this](const httplib::Request&, httplib::Response&) {
    ResetStats();
    ClearFaults();
  });
  server_->Get("/control/stats", [this](const httplib::Request&, httplib::Response& response) {
    Json::Value answer(Json::objectValue);
    Json::Value files(Json::objectValue);
    Json::Value folders(Json::objectValue);
    std::int64_t total = 0;
    for (const auto& [path, stats] : Stats()) {
      // "game/data/a.bin" counts towards "game". Without a '/' find gives npos and the whole name
      // becomes its own folder.
      const std::string folder = path.substr(0, path.find('/'));
      folders[folder] = folders.get(folder, 0).asInt64() + stats.bytes;
      Json::Value entry(Json::objectValue);
      entry["bytes"] = static_cast<Json::Int64>(stats.bytes);
      entry["requests"] = stats.requests;
      files[path] = entry;
      total += stats.bytes;
    }
    answer["total"] = static_cast<Json::Int64>(total);
    answer["files"] = files;
    answer["folders"] = folders;
    Json::Value tracked(Json::arrayValue);
    for (const auto& body : TrackedBodies()) tracked.append(body);
    answer["tracked"] = tracked;
    response.set_content(util::WriteJsonText(answer), "application/json");
  });

  // The library listens with a queue of five connections: a proxy in front opening a hundred
  // connections to us at once overflows it, and each one past it waits a second or more for
  // its handshake to be sent again. The queue is made longer on the socket it made.
  int listening = -1;
  server_->set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  port_ = port > 0 ? (server_->bind_to_port("127.0.0.1", port) ? port : -1)
                   : server_->bind_to_any_port("127.0.0.1");
  // The hook above holds a reference to a local variable, so it must be replaced before the
  // constructor returns.
  server_->set_socket_options(httplib::default_socket_options);
  if (port_ <= 0) return;
  // Calling listen again on a listening socket only changes its queue length; the system may cap
  // the number.
  if (listening >= 0) ::listen(listening, 512);
  publicBase_ = ownBase();
  if (handlerThreads > 0) {
    const auto threads = static_cast<std::size_t>(handlerThreads);
    // Has to be set before listening starts, which is when the library makes its pool. A held or
    // slow request occupies one of these threads for as long as it lasts.
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // A proxy in front keeps its connections for many requests.
    server_->set_keep_alive_max_count(1000000);
    server_->set_keep_alive_timeout(60);
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Handlers waiting on stopping_ must be released before the server is stopped: the listening
// thread ends only after its workers do, and join would hang on a held request. stopped_ is set
// under the lock so that a handler about to sleep cannot miss the signal.
Publisher::~Publisher() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string Publisher::ownBase() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// GateAnswer puts "files/..." straight behind the base, so the base has to end in '/', as
// ownBase() does.
void Publisher::SetPublicBase(const std::string& base) {
  std::lock_guard lock(mutex_);
  publicBase_ = util::NormalizeFolderPath(base, true);
}

std::string Publisher::PublicBase() {
  std::lock_guard lock(mutex_);
  return publicBase_;
}

// Takes effect for gate requests that come later and for those being held.
void Publisher::SetScenario(GateScenario scenario) {
  {
    std::lock_guard lock(mutex_);
    scenario_ = scenario;
  }
  stopping_.notify_all();  // held gate requests answer now
}

// Restarts the path's request counts, so failFirst, dropTimes and slowTimes apply afresh from the
// next request; the byte count stays. Downloads already running keep the faults they copied.
void Publisher::SetFaults(const std::string& path, const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_[path] = faults;
  faultRequests_[path] = 0;
  stats_[path].requests = 0;
}

// The count behind failFirst and its like stays, so faults already used up do not come back.
void Publisher::ResetStats(const std::string& path) {
  std::lock_guard lock(mutex_);
  stats_.erase(path);
}

// Only requests under /files/ are delayed, and only those that have not yet read the old value.
void Publisher::SetRequestDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  requestDelay_ = delay;
}

void Publisher::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  faultRequests_.clear();
}

std::map<std::string, FileStats> Publisher::Stats() {
  std::lock_guard lock(mutex_);
  return stats_;
}

std::int64_t Publisher::TotalBytes() {
  std::lock_guard lock(mutex_);
  std::int64_t total = 0;
  for (const auto& [path, stats] : stats_) total += stats.bytes;
  return total;
}

void Publisher::ResetStats() {
  std::lock_guard lock(mutex_);
  stats_.clear();
  gateQueries_.clear();
  tracked_.clear();
}

std::vector<std::string> Publisher::GateQueries() {
  std::lock_guard lock(mutex_);
  return gateQueries_;
}

std::vector<std::string> Publisher::TrackedBodies() {
  std::lock_guard lock(mutex_);
  return tracked_;
}

// True when another scenario released the request and it should be answered, false when the
// publisher is stopping.
bool Publisher::WaitWhileSilent() {
  std::unique_lock lock(mutex_);
  stopping_.wait(lock, [this] { return stopped_ || scenario_ != GateScenario::kNeverAnswer; });
  return !stopped_;
}

// SetScenario signals the same condition, but the test sends this wait back to sleep; only the
// destructor ends it.
void Publisher::WaitForStop() {
  std::unique_lock lock(mutex_);
  stopping_.wait(lock, [this] { return stopped_; });
}

// A client hanging up signals nothing, so the connection is looked at about every 100 ms. This
// frees the thread without waiting for the publisher to end.
void Publisher::WaitForStopOrHangUp(const httplib::DataSink& sink) {
  std::unique_lock lock(mutex_);
  while (!stopped_ && sink.is_writable()) stopping_.wait_for(lock, std::chrono::milliseconds(100));
}

// The caller presets `status` to 200; only the cases that differ change it. 0 is no HTTP status
// but tells the handler to hold the request.
std::string Publisher::GateAnswer(int& status) {
  GateScenario scenario;
  std::string base;
  {
    std::lock_guard lock(mutex_);
    scenario = scenario_;
    base = publicBase_;
  }
  switch (scenario) {
    case GateScenario::kServerError:
      status = 500;
      return "{}";
    case GateScenario::kGarbage:
      // Sent with status 200 and labelled as JSON by the handler, so only parsing the body shows
      // that it is none.
      return "<html><body>" + std::string(300, 'x') + "</body></html>";
    case GateScenario::kFile:
      return ReplaceAll(ReadText(root_ + "/gate.json"), "{base}", base);
    case GateScenario::kHugeBody:
      // 50 << 20 is 52428800 bytes, built whole in memory for each request.
      return std::string(50 << 20, 'x');
    case GateScenario::kControlText:
      // Raw terminal sequences, a line break and a backspace within a string: printed unfiltered,
      // they would change the terminal's title and colour, clear it and start a new line.
      return "{\"Message\": \"\x1b]0;owned\x07\x1b[2J\x1b[31mred\r\nforged line\x08\"}";
    case GateScenario::kNeverAnswer:
      status = 0;  // the handler holds the request
      return "";
    default:
      break;
  }
  Json::Value others(Json::objectValue);
  others["DlcAddr"].append(base + "files/launcher/");
  others["PreDlcAddr"].append(base + "files/predownload/");
  others["ActivityAddr"] = base + "activity/?page=news";
  others["PatchOption"] = 0;
  others["UseWebExtraParam"] = false;
  if (scenario == GateScenario::kForceLauncher) others["ForceUpdateLauncher"] = "1";
  Json::Value root(Json::objectValue);
  if (scenario != GateScenario::kNoDlcAddr) root["DlcAddr"].append(base + "files/game/");
  // Others is sent as a string that itself holds JSON, so a client has to parse twice.
  root["Others"] = util::WriteCompactJsonText(others);
  if (scenario == GateScenario::kCdn) root["CDN"] = ReadText(root_ + "/files/game/version_map.txt");
  return util::WriteCompactJsonText(root);
}

}  // namespace publisher
