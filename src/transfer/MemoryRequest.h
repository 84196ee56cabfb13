// MemoryRequest: one request into memory (the gate, a map, a signature) and its attempts.
// The engine runs it on its multi handle beside the file transfers (HttpDownloader::
// RequestMemory); a tool that needs a single answer runs it to the end on its own
// (HttpDownloader::DownloadMemory). Both take the same attempts, options, stall rule and
// results from here. Owned by the thread that runs it (the worker thread for the engine's).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transfer/ConnectionGuard.h"
#include "transfer/StallClock.h"

namespace transfer {

class RequestSetup;

// (user data, result code, request identifier, answer bytes, answer length, error text)
using MemoryResultCallback = std::function<void(std::uint32_t, int, const std::string&, const char*,
                                                std::int64_t, const std::string&)>;
// Names a request made with HttpDownloader::RequestMemory; 0 names none.
using MemoryRequestId = std::uint64_t;
// (server path, attempt, attempts per base, why the last one failed)
using MemoryRetryReport = std::function<void(const std::string&, int, int, const std::string&)>;

// What a request needs from its engine for each attempt.
struct MemoryRequestRules {
  const RequestSetup* setup = nullptr;
  const std::atomic<bool>* running = nullptr;  // false: shut-down, the attempt is abandoned
  std::chrono::milliseconds stallTime{30000};
  int attemptsPerBase = 3;
};

// How a request asks for its answer.
enum class MemoryAsk : int {
  kFetch = 0,     // a GET (a form POST with a body) of the path on each base, retried
  kJsonPost = 1,  // a JSON POST to the one base address as it stands, tried once in a limit
};

// How many attempts a request into memory gets.
enum class MemoryTries : int {
  kEvery = 0,      // the attempts per base on every base, each retry reported
  kFirstOnly = 1,  // one attempt at the first base, no retry report: for an answer asked ahead
                   // of need, whose asker asks again as usual when it fails
};

class MemoryRequest {
 public:
  MemoryRequest(MemoryRequestId id, std::string path, std::string body,
                std::vector<std::string> bases, MemoryResultCallback callback,
                std::uint32_t userData);
  MemoryRequest(const MemoryRequest&) = delete;
  MemoryRequest& operator=(const MemoryRequest&) = delete;
  ~MemoryRequest();
  // Makes the request a JSON post (before its first attempt): the body goes to the first base
  // address as it is, with the JSON content type, once, and the whole post (connect included)
  // ends after `limit`.
  void AskAsJsonPost(std::chrono::milliseconds limit);
  // Before its first attempt.
  void SetTries(MemoryTries tries) { tries_ = tries; }

  // Makes the handle of the next attempt; false: none could be made (the request has ended
  // with -2).
  bool StartAttempt(const MemoryRequestRules& rules);
  // The attempt's transfer ended with `result`. True: the request has ended (answered, or its
  // attempts are spent); false: the next attempt is due, and it was reported through `retry`.
  bool EndAttempt(CURLcode result, const MemoryRequestRules& rules, const MemoryRetryReport& retry);
  // Hands the outcome to the callback.
  void Deliver() const;
  // Ends the running attempt's handle, if any.
  void DropHandle();

  MemoryRequestId id() const { return id_; }
  CURL* handle() const { return handle_; }
  const std::string& request() const { return request_; }
  const std::vector<std::string>& bases() const { return bases_; }
  // The base address of the last attempt (the one that answered, once delivered); empty when
  // there was none.
  std::string base() const { return baseIndex_ < bases_.size() ? bases_[baseIndex_] : ""; }
  MemoryAsk ask() const { return ask_; }

 private:
  static size_t Append(char* data, size_t size, size_t count, void* user);
  static int Watch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  MemoryRequestId id_;
  std::string path_;
  std::string body_;
  std::string request_;             // what the callback names: path and body joined
  std::vector<std::string> bases_;  // the base addresses when the request was made
  MemoryResultCallback callback_;
  std::uint32_t userData_;
  std::size_t baseIndex_ = 0;
  int attempt_ = 0;
  CURL* handle_ = nullptr;
  MemoryAsk ask_ = MemoryAsk::kFetch;
  MemoryTries tries_ = MemoryTries::kEvery;
  std::chrono::milliseconds postLimit_{0};
  curl_slist* headers_ = nullptr;  // a JSON post's, for the life of the request
  std::string url_;
  char curlError_[CURL_ERROR_SIZE] = {};
  ConnectionGuard guard_;
  // The attempt's answer and its watch; read by libcurl's callbacks on the owning thread.
  std::string bytes_;
  const std::atomic<bool>* running_ = nullptr;
  std::chrono::milliseconds stallTime_{30000};
  StallClock stall_;
  bool stalled_ = false;   // less than the floor arrived within the stall time
  bool tooLarge_ = false;  // the answer passed kMaxMemoryAnswer
  int code_ = 0;
  std::string error_;
};

}  // namespace transfer
