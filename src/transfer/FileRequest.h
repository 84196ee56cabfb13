// FileRequest and FileResult: what a caller hands the transfer engine for one file, and what
// comes back when the file has ended. Plain values; the engine copies what it keeps.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace transfer {

// The base addresses a request goes to, tried in order. Shared by every segment and attempt
// of a file and never changed, so the caller may queue thousands of files with one list.
using BaseList = std::shared_ptr<const std::vector<std::string>>;
inline BaseList MakeBaseList(std::vector<std::string> bases) {
  return std::make_shared<const std::vector<std::string>>(std::move(bases));
}

// Which of the user's two speed limits a file's transfers obey.
enum class LimitMode : int {
  kGameFiles = 0,    // game and launcher files: the download limit
  kPreDownload = 1,  // the next version's files, fetched ahead: the pre-download limit
};

// How a file ended.
enum class FileOutcome : int {
  kDone,            // in place, its MD5 matches (or it was present already)
  kNoBase,          // the request named no base address
  kIncomplete,      // a segment kept ending before it was complete, on every attempt
  kLocalFile,       // the local file could not be made or opened, or no transfer started
  kTransferFailed,  // the transfer failed or the server answered an error, on every attempt
  kMd5Mismatch,     // the file arrived with another MD5 on every attempt
  // The server has another size for the file (416, or a Content-Range total that differs
  // from the map's size). Retrying cannot help: the file fails at once.
  kSizeMismatch,
  // The local file cannot take its bytes: the disk is full, over quota or read-only. No
  // attempt can help and none is counted: the file ends with its resume record at the bytes
  // written, and every other file of the batch ends with it (silently, records kept).
  kDiskFull,
  kCancelled,  // ended by CancelAll or a full disk elsewhere; never handed to a completion
};

struct FileResult {
  FileOutcome outcome = FileOutcome::kDone;
  std::string path;     // the file's path on the server, as requested
  std::string detail;   // why it failed (server or system text); empty when done
  int systemError = 0;  // errno of the failed local operation; 0 where there is none

  bool Done() const { return outcome == FileOutcome::kDone; }
  // A full-disk outcome because the file system is mounted read-only.
  bool ReadOnly() const { return outcome == FileOutcome::kDiskFull && systemError == EROFS; }
};

using FileCompletion = std::function<void(const FileResult&)>;

struct FileRequest {
  std::string path;       // on the server, joined to each base address in turn
  std::string localPath;  // the file written
  std::string md5;        // of the whole file, from its map entry; empty: no check
  std::int64_t size = 0;  // from its map entry
  BaseList bases;         // where it is fetched from; none or empty: kNoBase at once
  LimitMode limit = LimitMode::kGameFiles;
  // Called on the worker thread, from DownloadFile itself (an empty file, no base address)
  // or from a later Pump. May be empty.
  FileCompletion done;
};

// Whether a failed write's errno means FileOutcome::kDiskFull.
bool IsDiskFullErrno(int error);

}  // namespace transfer
