#include "transfer/MemoryRequest.h"

#include <algorithm>

#include "transfer/HttpDownloader.h"
#include "transfer/RequestSetup.h"

namespace transfer {

MemoryRequest::MemoryRequest(MemoryRequestId id, std::string path, std::string body,
                             std::vector<std::string> bases, MemoryResultCallback callback,
                             std::uint32_t userData)
    : id_(id),
      path_(std::move(path)),
      body_(std::move(body)),
      request_(JoinUrl(path_, body_)),
      bases_(std::move(bases)),
      callback_(std::move(callback)),
      userData_(userData) {
  if (bases_.empty()) {
    code_ = -1;
    error_ = "DownloadMemory URL is empty";
  }
}

MemoryRequest::~MemoryRequest() {
  DropHandle();
  if (headers_) curl_slist_free_all(headers_);
}

void MemoryRequest::AskAsJsonPost(std::chrono::milliseconds limit) {
  ask_ = MemoryAsk::kJsonPost;
  postLimit_ = std::max(limit, std::chrono::milliseconds(1));
  if (!headers_)
    headers_ = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
}

void MemoryRequest::DropHandle() {
  if (handle_) curl_easy_cleanup(handle_);
  handle_ = nullptr;
}

size_t MemoryRequest::Append(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<MemoryRequest*>(user);
  if (!request->running_->load()) return 0;  // shut-down: abort the transfer
  if (static_cast<std::int64_t>(request->bytes_.size() + size * count) > kMaxMemoryAnswer) {
    request->tooLarge_ = true;
    return 0;
  }
  request->bytes_.append(data, size * count);
  return size * count;
}

// Called about once a second even while nothing arrives, so a shut-down or a stall ends a
// request that waits on a silent server.
int MemoryRequest::Watch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* request = static_cast<MemoryRequest*>(user);
  if (!request->running_->load()) return 1;
  const auto received = static_cast<std::int64_t>(request->bytes_.size());
  request->stalled_ =
      request->stall_.Stalled(received, StallClock::Clock::now(), request->stallTime_);
  return request->stalled_ ? 1 : 0;
}

bool MemoryRequest::StartAttempt(const MemoryRequestRules& rules) {
  DropHandle();
  running_ = rules.running;
  stallTime_ = rules.stallTime;
  bytes_.clear();
  stall_.Restart(0, StallClock::Clock::now());
  stalled_ = tooLarge_ = false;
  error_.clear();
  code_ = 0;
  curlError_[0] = '\0';
  handle_ = curl_easy_init();
  if (!handle_) {
    code_ = -2;
    error_ = "out of memory";
    return false;
  }
  url_ = JoinUrl(bases_[baseIndex_], path_);
  curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle_, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(handle_, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle_, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(handle_, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, curlError_);
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, Watch);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle_, CURLOPT_PRIVATE, this);
  // The gate, the maps and their signatures share the file transfers' connection: HTTP/2
  // where TLS offers it, and a request that starts while the first connection to its server is
  // being made waits to ride it rather than open one of its own (the requests of one stage go
  // out together).
  curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(handle_, CURLOPT_PIPEWAIT, 1L);
  rules.setup->Apply(handle_);
  guard_.Begin(handle_, *rules.setup);
  if (!body_.empty() || ask_ == MemoryAsk::kJsonPost) {
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_.c_str());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  }
  if (ask_ == MemoryAsk::kJsonPost) {
    // The tracking address carries its own query: it is used as it stands.
    url_ = bases_[baseIndex_];
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    const auto limit = static_cast<long>(postLimit_.count());
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, limit);
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, limit);
  }
  return true;
}

bool MemoryRequest::EndAttempt(CURLcode result, const MemoryRequestRules& rules,
                               const MemoryRetryReport& retry) {
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  const std::string explained =
      result != CURLE_OK ? rules.setup->Explain(handle_, result, guard_) : "";
  DropHandle();
  if (result == CURLE_OK && status == 200) return true;
  code_ = -2;
  error_ = !explained.empty()   ? explained
           : result != CURLE_OK ? std::string(curl_easy_strerror(result))
                                : std::to_string(status);
  if (stalled_) error_ = StallText(stallTime_, status);
  if (tooLarge_) {
    error_ = "answer larger than " + std::to_string(kMaxMemoryAnswer >> 20) + " MiB";
    bytes_ = std::string();  // its memory is not held past the attempt
  }
  // A post is tried once, and so is an answer asked ahead of need.
  if (ask_ == MemoryAsk::kJsonPost || tries_ == MemoryTries::kFirstOnly) return true;
  if (attempt_ + 1 < rules.attemptsPerBase) {
    ++attempt_;
  } else {
    attempt_ = 0;
    if (++baseIndex_ >= bases_.size()) return true;
  }
  if (rules.running->load() && retry) retry(path_, attempt_ + 1, rules.attemptsPerBase, error_);
  return !rules.running->load();
}

void MemoryRequest::Deliver() const {
  if (callback_)
    callback_(userData_, code_, request_, bytes_.c_str(), static_cast<std::int64_t>(bytes_.size()),
              error_);
}

}  // namespace transfer
