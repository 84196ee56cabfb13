// The resume record of a partial file: JSON with the file's expected MD5 and one record per
// unfinished or finished segment. Rewritten while the file downloads, so an interrupted
// download continues from where its bytes are known to be on disk.
//
// Where it lies (ResumePath): beside the partial file, under the launcher's own name for it,
// ".vantora~<file name>.cfg" (util/OwnNames.h). A release names its files freely, "big.bin"
// and "big.bin.cfg" among them, but none with that marker, so a record never takes the place of
// a file. Every record of the transfer engine, and any later record of a file's progress, goes
// through ResumePath. Records written before lay at "<local path>.cfg"; TakeOverOldRecord
// moves such a record to its new name when it is one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transfer {

struct SegmentRecord {
  std::int32_t index = 0;
  std::int64_t next = 0;  // next byte to fetch
  std::int64_t last = 0;  // last byte of the segment (inclusive); last < next: finished
  bool operator==(const SegmentRecord&) const = default;
};

enum class ResumeRead {
  kUnreadable,  // no file, or not JSON: nothing is deleted
  kMismatch,    // another MD5, wrong kinds, bad ranges, or nothing left to fetch
  kRecords,     // the unfinished segments to fetch
};

// Reads the records of a resume text for a file of `fileSize` bytes expected to have `md5`.
// Ranges outside the file, negative or overlapping ranges, members of the wrong kind and a set
// that does not reach the file's last byte make the record a mismatch. Only unfinished
// segments are returned.
ResumeRead ParseResumeText(const std::string& text, const std::string& md5, std::int64_t fileSize,
                           std::vector<SegmentRecord>& records);

std::string ResumePath(const std::string& localPath);

// The record of `localPath` in the form written before: "<local path>.cfg". When the file there
// is a resume record naming `md5` (small, JSON, its "md5" member that text), it becomes the
// record at ResumePath, unless one is there already, which is newer: then it is deleted. Any
// other file at that name is left alone, whatever it holds: it may be a file of the release.
void TakeOverOldRecord(const std::string& localPath, const std::string& md5);

std::string ResumeText(const std::string& md5, const std::vector<SegmentRecord>& records);

// Writes the resume file through a temporary name; failures are passed over.
void WriteResumeFile(const std::string& localPath, const std::string& md5,
                     const std::vector<SegmentRecord>& records);

// The resume file can be read, parses and names `md5`.
bool ResumeFileMatches(const std::string& localPath, const std::string& md5);

}  // namespace transfer
