// HttpDownloader: the object, its base addresses, and the blocking requests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "transfer/StallClock.h"

#ifndef LAUNCHER_GATE_URL
#define LAUNCHER_GATE_URL "https://127.0.0.1:8443/gate/"
#endif
#ifndef LAUNCHER_TRACK_URL
#define LAUNCHER_TRACK_URL "https://127.0.0.1:8443/track/json_track?token=000000000000000000000000"
#endif

namespace transfer {

namespace {

std::unique_ptr<HttpDownloader>& Holder() {
  static std::unique_ptr<HttpDownloader> holder;
  return holder;
}

struct MemoryBuffer {
  std::string bytes;
  const std::atomic<bool>* running;
  std::chrono::milliseconds stallTime;
  StallClock stall;
  bool stalled = false;   // less than the floor arrived within the stall time
  bool tooLarge = false;  // the answer passed kMaxMemoryAnswer
};

size_t AppendToBuffer(char* data, size_t size, size_t count, void* user) {
  auto* buffer = static_cast<MemoryBuffer*>(user);
  if (!buffer->running->load()) return 0;  // shut-down: abort the transfer
  if (static_cast<std::int64_t>(buffer->bytes.size() + size * count) > kMaxMemoryAnswer) {
    buffer->tooLarge = true;
    return 0;
  }
  buffer->bytes.append(data, size * count);
  return size * count;
}

// Called about once a second even while nothing arrives, so a shut-down or a stall ends a
// request that waits on a silent server.
int WatchRequest(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* buffer = static_cast<MemoryBuffer*>(user);
  if (!buffer->running->load()) return 1;
  const auto received = static_cast<std::int64_t>(buffer->bytes.size());
  buffer->stalled = buffer->stall.Stalled(received, StallClock::Clock::now(), buffer->stallTime);
  return buffer->stalled ? 1 : 0;
}

size_t AppendToString(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A tracking post while the process shuts down: a quick one still goes out, a silent tracker
// holds the exit for a second at most.
struct PostWatch {
  const std::atomic<bool>* running;
  std::chrono::steady_clock::time_point started;
};

int StopWhenShutDown(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* watch = static_cast<const PostWatch*>(user);
  return !watch->running->load() &&
                 std::chrono::steady_clock::now() - watch->started > std::chrono::seconds(1)
             ? 1
             : 0;
}

}  // namespace

std::string StallText(std::chrono::milliseconds stallTime, long status) {
  return "stalled " + std::to_string((stallTime.count() + 999) / 1000) + " s," +
         std::to_string(status);
}

const char* BuiltInGateUrl() { return LAUNCHER_GATE_URL; }
const char* BuiltInTrackUrl() { return LAUNCHER_TRACK_URL; }

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

HttpDownloader& HttpDownloader::Instance() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!Holder()) Holder() = std::make_unique<HttpDownloader>();
  });
  return *Holder();
}

void HttpDownloader::ResetForTesting() {
  Instance();
  Holder() = std::make_unique<HttpDownloader>();
}

HttpDownloader::HttpDownloader() = default;

HttpDownloader::~HttpDownloader() {
  ShutdownDownloader();
  digests_.reset();  // its threads may wake the multi handle until they end
  if (multi_) curl_multi_cleanup(multi_);
}

void HttpDownloader::InitializeDownloader(const DownloaderSettings& settings,
                                          DownloaderHooks hooks) {
  gateBaseUrls = settings.gateUrls;
  if (gateBaseUrls.empty()) gateBaseUrls = {BuiltInGateUrl(), BuiltInGateUrl()};
  trackUrl = settings.trackUrl.empty() ? BuiltInTrackUrl() : settings.trackUrl;
  setup_ = RequestSetup(settings.caFile, settings.proxy);
  stallTime_ = settings.stallTime;
  downloadLimit_ = settings.downloadLimit;
  downloadSpeed_ = settings.downloadSpeed;
  predlcLimit_ = settings.predlcLimit;
  predlcSpeed_ = settings.predlcSpeed;
  hooks_ = std::move(hooks);
  if (!multi_) multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  totalBytes = doneBytes = 0;
  running = true;
  paused = false;
  maxAttemptsPerBase = 3;
  limitMode = LimitMode::kGameFiles;
  nowTick = {};
  postResponse.clear();
  RefillHandlePool();
}

CURL* HttpDownloader::NewRequestHandle() {
  CURL* handle = curl_easy_init();
  if (handle) requestHandles_.push_back(handle);
  return handle;
}

void HttpDownloader::ReleaseRequestHandle(CURL* handle) {
  for (auto it = requestHandles_.begin(); it != requestHandles_.end(); ++it) {
    if (*it == handle) {
      requestHandles_.erase(it);
      curl_easy_cleanup(handle);
      return;
    }
  }
}

bool HttpDownloader::DownloadMemory(const std::string& path, const std::string& body,
                                    const MemoryResultCallback& callback, std::uint32_t userData) {
  const std::string request = JoinUrl(path, body);
  if (activeBaseUrls.empty()) {
    if (callback) callback(userData, -1, request, nullptr, 0, "DownloadMemory URL is empty");
    return false;
  }
  MemoryBuffer buffer{{}, &running, stallTime_, {}};
  int code = 0;
  std::string error;
  std::size_t baseIndex = 0;
  int attempt = 0;
  while (running) {
    buffer.bytes.clear();
    buffer.stall.Restart(0, StallClock::Clock::now());
    buffer.stalled = buffer.tooLarge = false;
    error.clear();
    code = 0;
    CURL* handle = NewRequestHandle();
    if (!handle) {
      code = -2;
      error = "out of memory";
      break;
    }
    const std::string url = JoinUrl(activeBaseUrls[baseIndex], path);
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 120L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 20L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, WatchRequest);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &buffer);
    setup_.Apply(handle);
    ConnectionGuard guard;
    guard.Begin(handle, setup_);
    if (!body.empty()) {
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const std::string explained = result != CURLE_OK ? setup_.Explain(handle, result, guard) : "";
    ReleaseRequestHandle(handle);
    if (result == CURLE_OK && status == 200) break;
    code = -2;
    error = !explained.empty()   ? explained
            : result != CURLE_OK ? std::string(curl_easy_strerror(result))
                                 : std::to_string(status);
    if (buffer.stalled) error = StallText(stallTime_, status);
    if (buffer.tooLarge) {
      error = "answer larger than " + std::to_string(kMaxMemoryAnswer >> 20) + " MiB";
      buffer.bytes = std::string();  // its memory is not held past the attempt
    }
    if (attempt + 1 < maxAttemptsPerBase) {
      ++attempt;
    } else {
      attempt = 0;
      if (++baseIndex >= activeBaseUrls.size()) break;
    }
    if (running && hooks_.onRetry) hooks_.onRetry(path, attempt + 1, maxAttemptsPerBase, error);
  }
  if (callback && running)
    callback(userData, code, request, buffer.bytes.c_str(),
             static_cast<std::int64_t>(buffer.bytes.size()), error);
  return true;
}

void HttpDownloader::PostJson(const std::string& body, std::chrono::milliseconds limit) {
  CURL* handle = NewRequestHandle();
  if (!handle) return;
  postResponse.clear();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
  curl_easy_setopt(handle, CURLOPT_URL, trackUrl.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &postResponse);
  curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  const long milliseconds = std::max<long>(1, static_cast<long>(limit.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenShutDown);
  PostWatch watch{&running, std::chrono::steady_clock::now()};
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
  setup_.Apply(handle);
  ConnectionGuard guard;
  guard.Begin(handle, setup_);
  curl_easy_perform(handle);
  ReleaseRequestHandle(handle);
  curl_slist_free_all(headers);
}

void HttpDownloader::ShutdownDownloader() {
  running = false;
  CancelAll(LimitMode::kGameFiles);
  telemetryQueue.clear();
  for (CURL* handle : requestHandles_) curl_easy_cleanup(handle);
  requestHandles_.clear();
  for (CURL* handle : handlePool_) curl_easy_cleanup(handle);
  handlePool_.clear();
}

}  // namespace transfer
