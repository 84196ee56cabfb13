// HttpDownloader: the object, its settings, requests into memory, and the blocking requests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "transfer/StallClock.h"

#ifndef LAUNCHER_GATE_URL
// Used only if the build defines no address of its own, and at run time only if the settings name
// no gate.
#define LAUNCHER_GATE_URL "https://127.0.0.1:8443/gate/"
#endif
#ifndef LAUNCHER_TRACK_URL
#define LAUNCHER_TRACK_URL "https://127.0.0.1:8443/track/json_track?token=000000000000000000000000"
#endif

namespace transfer {

namespace {

// The static local is built on first use and handed out by reference, so Instance can fill it and
// ResetForTesting can replace the object in it.
std::unique_ptr<HttpDownloader>& Holder() {
  static std::unique_ptr<HttpDownloader> holder;
  return holder;
}

// curl's write callback: user must point to a std::string, and returning any number other than the
// bytes received would make curl fail the transfer.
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

// A non-zero result makes curl abort the transfer. The second counts from the start of the post,
// not from the shutdown: a post 0.4 s old when running_ turns false has 0.6 s left, one 3 s old
// ends at the next progress call.
int StopWhenShutDown(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* watch = static_cast<const PostWatch*>(user);
  return !watch->running->load() &&
                 std::chrono::steady_clock::now() - watch->started > std::chrono::seconds(1)
             ? 1
             : 0;
}

}  // namespace

// Rounds up to whole seconds, so a short stall never reads as 0: 1 ms gives 1, 1000 ms gives 1,
// 1001 ms gives 2. With status 0, 15000 ms becomes "stalled 15 s,0".
std::string StallText(std::chrono::milliseconds stallTime, long status) {
  return "stalled " + std::to_string((stallTime.count() + 999) / 1000) + " s," +
         std::to_string(status);
}

const char* BuiltInGateUrl() { return LAUNCHER_GATE_URL; }
const char* BuiltInTrackUrl() { return LAUNCHER_TRACK_URL; }

// Only the end of base is checked: "a" and "a/" with "b" both give "a/b", while a slash that
// starts path is kept, so "a/" with "/b" gives "a//b".
std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

// call_once lets threads race for the first call and still runs curl's global setup once, before
// the first object exists to make handles.
HttpDownloader& HttpDownloader::Instance() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!Holder()) Holder() = std::make_unique<HttpDownloader>();
  });
  return *Holder();
}

void HttpDownloader::ResetForTesting() {
  // Uses up the call_once first, so curl is set up before the replacement is built. References
  // taken from Instance earlier dangle after the next line.
  Instance();
  Holder() = std::make_unique<HttpDownloader>();
}

HttpDownloader::HttpDownloader() = default;

HttpDownloader::~HttpDownloader() {
  // Must come first: it takes the memory requests off multi_, which has to exist until then and is
  // freed last.
  ShutdownDownloader();
  digests_.reset();  // its threads may wake the multi handle until they end
  if (multi_) curl_multi_cleanup(multi_);
}

void HttpDownloader::InitializeDownloader(const DownloaderSettings& settings,
                                          DownloaderHooks hooks) {
  gateBases_ = settings.gateUrls;
  if (gateBases_.empty()) gateBases_ = {BuiltInGateUrl(), BuiltInGateUrl()};
  trackUrl_ = settings.trackUrl.empty() ? BuiltInTrackUrl() : settings.trackUrl;
  // Zero or a negative setting still means one attempt.
  attemptsPerBase_ = std::max(1, settings.attemptsPerBase);
  transferTimeout_ = settings.transferTimeout;
  setup_ = RequestSetup(settings.caFile, settings.proxy);
  stallTime_ = settings.stallTime;
  downloadLimit_ = settings.downloadLimit;
  downloadSpeed_ = settings.downloadSpeed;
  predlcLimit_ = settings.predlcLimit;
  predlcSpeed_ = settings.predlcSpeed;
  hooks_ = std::move(hooks);
  MakeMulti();
  totalBytes_ = doneBytes_ = 0;
  running_ = true;
  paused_ = false;
  nowTick_ = {};
  postAnswer_.clear();
  RefillHandlePool();
}

CURL* HttpDownloader::NewRequestHandle() {
  CURL* handle = curl_easy_init();
  if (handle) requestHandles_.push_back(handle);
  return handle;
}

// Frees only a handle still on the list, so one that ShutdownDownloader has already cleaned up is
// not freed twice.
void HttpDownloader::ReleaseRequestHandle(CURL* handle) {
  for (auto it = requestHandles_.begin(); it != requestHandles_.end(); ++it) {
    if (*it == handle) {
      requestHandles_.erase(it);
      curl_easy_cleanup(handle);
      return;
    }
  }
}

// Carries the addresses of setup_ and running_, so a request sees a shutdown in the middle of an
// attempt, and the rules must not outlive this object.
MemoryRequestRules HttpDownloader::MemoryRules() const {
  return MemoryRequestRules{&setup_, &running_, stallTime_, attemptsPerBase_};
}

// Blocks the calling thread through all attempts and delivers before it returns. True means only
// that there were bases to ask; success or failure reaches the caller through the callback.
bool HttpDownloader::DownloadMemory(const std::vector<std::string>& bases, const std::string& path,
                                    const std::string& body, const MemoryResultCallback& callback,
                                    std::uint32_t userData) {
  MemoryRequest request(0, path, body, bases, callback, userData);
  if (bases.empty()) {
    request.Deliver();
    return false;
  }
  const MemoryRequestRules rules = MemoryRules();
  // Three ways out: a shutdown, no further attempt to start, or EndAttempt reporting that the
  // result is final.
  while (running_ && request.StartAttempt(rules)) {
    const CURLcode result = curl_easy_perform(request.handle());
    if (request.EndAttempt(result, rules, hooks_.onRetry)) break;
  }
  // After a shutdown the callback is not called, though the method still returns true.
  if (running_) request.Deliver();
  return true;
}

MemoryRequestId HttpDownloader::RequestMemory(const std::vector<std::string>& bases,
                                              const std::string& path, const std::string& body,
                                              MemoryResultCallback callback, std::uint32_t userData,
                                              MemoryTries tries) {
  auto request = std::make_unique<MemoryRequest>(nextMemoryId_++, path, body, bases,
                                                 std::move(callback), userData);
  // Has to precede StartMemoryRequest, which starts the first attempt at once.
  request->SetTries(tries);
  return StartMemoryRequest(std::move(request));
}

MemoryRequestId HttpDownloader::RequestPostJson(const std::string& body,
                                                MemoryResultCallback callback,
                                                std::chrono::milliseconds limit) {
  auto request = std::make_unique<MemoryRequest>(
      nextMemoryId_++, "", body,
      trackUrl_.empty() ? std::vector<std::string>() : std::vector<std::string>{trackUrl_},
      [then = std::move(callback)](std::uint32_t user, int code, const std::string& asked,
                                   const char* data, std::int64_t size,
                                   const std::string& message) {
        if (then) then(user, code, asked, data, size, message);
      },
      0);
  request->AskAsJsonPost(limit);
  return StartMemoryRequest(std::move(request));
}

// Counts posts being transferred and posts whose answer waits for delivery: two of the first and
// one of the second give 3. Answers already moved to delivering_ are not counted.
std::size_t HttpDownloader::PostsInFlight() const {
  auto isPost = [](const auto& request) { return request->ask() == MemoryAsk::kJsonPost; };
  return static_cast<std::size_t>(
      std::count_if(memoryRequests_.begin(), memoryRequests_.end(), isPost) +
      std::count_if(memoryAnswers_.begin(), memoryAnswers_.end(), isPost));
}

MemoryRequestId HttpDownloader::StartMemoryRequest(std::unique_ptr<MemoryRequest> request) {
  // Read now, because request is moved away below.
  const MemoryRequestId id = request->id();
  MakeMulti();
  if (!request->bases().empty() && request->StartAttempt(MemoryRules())) {
    curl_multi_add_handle(multi_, request->handle());
    memoryRequests_.push_back(std::move(request));
  } else {
    // A request that cannot start is queued as an answer rather than delivered here, so the caller
    // has its id before the callback runs.
    memoryAnswers_.push_back(std::move(request));
  }
  return id;
}

// False means that the handle belongs to no memory request; true covers both a retry and a
// finished request.
bool HttpDownloader::MemoryTransferDone(CURL* handle, CURLcode result) {
  const auto it = std::find_if(memoryRequests_.begin(), memoryRequests_.end(),
                               [&](const auto& request) { return request->handle() == handle; });
  if (it == memoryRequests_.end()) return false;
  // curl starts a finished handle again only after it has been removed and added anew, so this
  // precedes any retry.
  curl_multi_remove_handle(multi_, handle);
  MemoryRequest& request = **it;
  const MemoryRequestRules rules = MemoryRules();
  if (!request.EndAttempt(result, rules, hooks_.onRetry) && request.StartAttempt(rules)) {
    curl_multi_add_handle(multi_, request.handle());
    return true;
  }
  memoryAnswers_.push_back(std::move(*it));
  memoryRequests_.erase(it);
  return true;
}

void HttpDownloader::DeliverMemoryAnswers() {
  if (memoryAnswers_.empty()) return;
  delivering_.swap(memoryAnswers_);
  // A callback may make new requests (they wait for the next Pump) or cancel one of these.
  for (std::size_t i = 0; i < delivering_.size(); ++i) {
    // Taking the answer out of its slot keeps it alive during its own callback: cancelling its id
    // there finds only an empty slot.
    const std::unique_ptr<MemoryRequest> answer = std::move(delivering_[i]);
    // An empty slot was cancelled by an earlier callback. If a callback shuts the downloader down,
    // the remaining answers are dropped undelivered.
    if (!answer || !running_) continue;
    answering_ = answer.get();
    answer->Deliver();
    answering_ = nullptr;
  }
  delivering_.clear();
}

// An id lives in one of three places: in transfer, waiting, or in the batch being delivered. Id 0
// is what DownloadMemory gives its own requests, so it matches nothing here.
void HttpDownloader::CancelMemoryRequest(MemoryRequestId id) {
  if (id == 0) return;
  for (auto it = memoryRequests_.begin(); it != memoryRequests_.end(); ++it) {
    if ((*it)->id() != id) continue;
    if ((*it)->handle()) curl_multi_remove_handle(multi_, (*it)->handle());
    memoryRequests_.erase(it);
    return;
  }
  std::erase_if(memoryAnswers_, [id](const auto& answer) { return answer->id() == id; });
  // Slots are emptied, not erased, because DeliverMemoryAnswers may be walking this vector by
  // index.
  for (auto& answer : delivering_)
    if (answer && answer->id() == id) answer.reset();
}

void HttpDownloader::CancelMemoryRequests() {
  // multi_ may still be null, as the destructor gets here even if InitializeDownloader never ran.
  for (const auto& request : memoryRequests_)
    if (request->handle() && multi_) curl_multi_remove_handle(multi_, request->handle());
  memoryRequests_.clear();
  memoryAnswers_.clear();
  for (auto& answer : delivering_) answer.reset();
}

// Blocks until the post ends or the limit passes. curl's result is not reported; whatever the
// server sent back is left in postAnswer_.
void HttpDownloader::PostJson(const std::string& body, std::chrono::milliseconds limit) {
  CURL* handle = NewRequestHandle();
  if (!handle) return;
  postAnswer_.clear();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
  curl_easy_setopt(handle, CURLOPT_URL, trackUrl_.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // curl keeps this pointer without copying, which holds because body outlives the blocking call.
  // The explicit size lets a body with zero bytes go out whole.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &postAnswer_);
  curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // At least 1, since curl reads 0 as its default connect timeout and as no limit for the whole
  // transfer.
  const long milliseconds = std::max<long>(1, static_cast<long>(limit.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds);
  // Without this curl would never call StopWhenShutDown.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenShutDown);
  PostWatch watch{&running_, std::chrono::steady_clock::now()};
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
  setup_.Apply(handle);
  ConnectionGuard guard;
  guard.Begin(handle, setup_);
  curl_easy_perform(handle);
  ReleaseRequestHandle(handle);
  // Freed after the handle, which uses the list without copying it.
  curl_slist_free_all(headers);
}

void HttpDownloader::ShutdownDownloader() {
  // Cleared first, so that blocking loops stop and no more answers are delivered while the rest is
  // torn down. A second call, as from the destructor, finds these lists empty.
  running_ = false;
  CancelAll();
  CancelMemoryRequests();
  for (CURL* handle : requestHandles_) curl_easy_cleanup(handle);
  requestHandles_.clear();
  for (CURL* handle : handlePool_) curl_easy_cleanup(handle);
  handlePool_.clear();
}

}  // namespace transfer
