// The downloader's record of one segment transfer. Private to the transfer engine.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "transfer/ConnectionGuard.h"
#include "transfer/DigestStage.h"
#include "transfer/FileRecord.h"
#include "transfer/HttpDownloader.h"
#include "transfer/StallClock.h"

namespace transfer {

// One segment of one file, owned by the downloader from QueueTask until it ends (FinishTask,
// or dropped once its segment is in while others of the file still run).
struct HttpDownloader::Task {
  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  // A task gives its file back however it ends, so the file's record goes with its last task.
  ~Task() {
    CloseFile();
    if (file) owner->ReleaseFile(*file);
  }

  HttpDownloader* owner = nullptr;
  FileRecord* file = nullptr;  // owned by `owner`; alive at least as long as this task
  std::string path;            // on the server
  std::string localPath;       // the file written
  std::string md5;             // expected MD5 of the whole file; empty: no check
  CURL* handle = nullptr;
  int fd = -1;
  int attempt = 0;
  int baseIndex = 0;  // into `bases`
  BaseList bases;     // the addresses this file was queued with; shared, never changed
  LimitMode limit = LimitMode::kGameFiles;  // which speed limit paces it
  std::int32_t index = 0;
  std::int64_t next = 0;  // next byte to write
  std::int64_t last = 0;  // inclusive end of the segment
  // Inclusive end of the range this transfer asks for: the segment's end, or under a limit
  // the end of the share of the budget it took (the segment goes on in the next transfer).
  std::int64_t requestLast = 0;
  std::int64_t inFlightAtStart = 0;  // bytes in flight when its request went out
  std::int64_t fileSize = 0;
  std::int64_t streamPos = 0;  // file offset of the next body byte of this transfer
  std::int64_t startNext = 0;  // next byte when this transfer started
  bool sawBody = false;        // the first body byte of this transfer arrived
  bool discardBody = false;    // an error answer: its body is not file data
  bool active = false;         // attached to the multi handle
  bool wholeFile = false;      // its answer of 200 serves the whole file (FileRecord::servedWhole)
  bool multiplexed = false;    // its answer comes over HTTP/2
  std::string sizeError;       // the answer names another size for the file: it fails at once
  int diskError = 0;           // errno of a write the disk refused (IsDiskFullErrno): fails at once
  int openError = 0;           // errno of the last failed open of its local file
  std::int64_t received = 0;   // bytes of this transfer's answer taken, written or not
  StallClock stall;            // restarted while the transfer is paused on purpose
  bool stalled = false;        // ended by the stall clock: a failed attempt
  // An answer of 200 under a limit: the server sends the whole file whatever was asked, so
  // its writes take from the budget and wait for it.
  bool pacedInWrite = false;
  bool pacedPause = false;  // such a transfer waits for the budget of its limit
  // Paused because the digest stage had no buffer for its bytes; Pump resumes it.
  bool digestPause = false;
  FileCompletion done;    // the file's, shared by its segments
  ConnectionGuard guard;  // judges where this transfer's connections end

  bool Finished() const { return next > last; }
  // What it still asks for, as far as that counts in flight.
  std::int64_t InFlight() const {
    return std::clamp<std::int64_t>(requestLast + 1 - next, 0, FlightControl::kStreamShare);
  }
  // What its file was queued with, to queue it again after a failed check.
  FileRequest Request() const { return {path, localPath, md5, fileSize, bases, limit, done}; }
  bool HasBase() const {
    return baseIndex >= 0 && static_cast<std::size_t>(baseIndex) < bases->size();
  }
  const std::string& Base() const { return (*bases)[static_cast<std::size_t>(baseIndex)]; }
  void CloseFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A finished file whose digest is still being completed.
struct HttpDownloader::Verification {
  std::unique_ptr<Task> task;
  DigestJob digest;
};

// A file found complete before it was queued, with what QueueFile needs to fetch it after all.
struct HttpDownloader::LocalCheck {
  DigestJob digest;
  std::int64_t counted = 0;  // bytes of it hashed so far, and counted as done
  FileRequest request;
  int attempt = 0;
  int baseIndex = 0;
};

}  // namespace transfer
