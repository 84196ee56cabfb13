// The downloader's record of one file on its way: its segments, its resume record and the
// digest of its written prefix. Private to the transfer engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transfer/DigestStage.h"
#include "transfer/HttpDownloader.h"
#include "transfer/ResumeFile.h"
#include "util/SteadyClock.h"

namespace transfer {

// Ownership: created by DownloadFile when the file's first segment is queued and owned by the
// HttpDownloader (`files_`). Each segment task of the file points at it and counts in `tasks`;
// the engine drops the record when the last of them ends (finished, verified, failed for good
// or cancelled). A file queued again, or started afresh after a failed check, gets a new one.
// The last byte of segment `index` of a file of `fileSize` bytes; no overflow for any size.
inline std::int64_t SegmentEnd(std::int64_t index, std::int64_t fileSize) {
  const std::int64_t begin = index * kSegmentSize;
  return fileSize - begin <= kSegmentSize ? fileSize - 1 : begin + kSegmentSize - 1;
}

struct FileRecord {
  std::string localPath;
  std::string md5;
  std::int64_t fileSize = 0;
  int tasks = 0;  // segment tasks pointing here
  // When the last resume record was made (see RecordDue), or the file's first transfer: a file
  // queued behind thousands of others is not due for a record the moment it starts.
  util::SteadyClock::TimePoint lastRecord{};
  bool started = false;
  // A resume file of it may exist: found at queueing, written since, or on its way. A file
  // that completes without one has none to delete.
  bool recordOnDisk = false;
  std::int64_t unrecorded = 0;    // bytes written since then
  std::int64_t segmentsLeft = 0;  // segments not yet finished, planned or not
  // What the resume file holds, in its order; emptied once the last segment is in, so nothing
  // writes the record of a file being checked. While segments remain to be planned, its last
  // entry names the whole unplanned tail (index of its first segment, `planNext`, last byte).
  std::vector<SegmentRecord> resume;

  // Segments are planned one at a time, as the one before starts, so planning costs time in
  // proportion to the segments that run, whatever size the map claims. The first byte no task
  // was made for yet; fileSize once all are planned.
  std::int64_t planNext = 0;
  // What later segment tasks are queued with.
  std::string path;
  FileCompletion done;
  LimitMode limit = LimitMode::kGameFiles;
  int attempt = 0;
  int baseIndex = 0;
  BaseList bases;

  // One answer of 200 carries the whole file: its task serves the file and the others end.
  bool servedWhole = false;
  // The file failed for good: its remaining segments end without a report of their own.
  bool failed = false;

  // Files with an MD5 to check only: where each planned segment stands, by segment index
  // (segments that were on disk before the download began stand at their end), and the digest
  // that follows the complete prefix. After a whole-file answer, one entry from the prefix on.
  std::vector<std::int64_t> next;
  std::vector<std::int64_t> last;
  // Opened by the file's first transfer; dropped with the record: a file queued afresh gets
  // a new one.
  DigestJob digest;
  std::int64_t advanced = 0;  // the prefix last handed to the digest

  // Bytes from the start of the file that are all written.
  std::int64_t Prefix() const {
    for (std::size_t i = 0; i < next.size(); ++i)
      if (next[i] <= last[i]) return next[i];
    return last.empty() ? 0 : last.back() + 1;
  }
  // The resume record of segment `index` takes this range; a new index is appended.
  void SetResume(std::int32_t index, std::int64_t begin, std::int64_t end) {
    for (auto& record : resume) {
      if (record.index != index) continue;
      record.next = begin;
      record.last = end;
      return;
    }
    resume.push_back({index, begin, end});
  }
};

}  // namespace transfer
