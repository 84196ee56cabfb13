/*
 * Converts between a download's segment positions and the JSON text that stores them, and decides
 * whether a stored text still fits the file wanted now. The functions share no state; what ties
 * them is the path from ResumePath and the member names that ResumeText writes and ParseResumeText
 * reads. Order matters to a caller: TakeOverOldRecord has to run before the record is read, since
 * it may be what puts one there, as HttpDownloader::QueueFile does.
 */
#include "transfer/ResumeFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/OwnNames.h"
#include "util/PathText.h"

namespace transfer {

namespace {

constexpr off_t kOldRecordLimit = 1 << 20;

// isInt64 turns away numbers too large for asInt64 to convert. On failure `value` stays as it was.
bool ReadInteger(const Json::Value& element, const char* key, std::int64_t& value) {
  const Json::Value* member = util::MemberOf(element, key);
  if (!member || !member->isIntegral() || !member->isInt64()) return false;
  value = member->asInt64();
  return true;
}

}  // namespace

ResumeRead ParseResumeText(const std::string& text, const std::string& md5, std::int64_t fileSize,
                           std::vector<SegmentRecord>& records) {
  // Emptied first and filled only at the end, so any result but kRecords leaves the caller an
  // empty list.
  records.clear();
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error)) return ResumeRead::kUnreadable;
  const Json::Value* storedMd5 = util::MemberOf(root, "md5");
  const Json::Value* list = util::MemberOf(root, "infoList");
  if (!storedMd5 || !storedMd5->isString() || storedMd5->asString() != md5 || !list ||
      !list->isArray())
    return ResumeRead::kMismatch;
  std::vector<SegmentRecord> all;
  for (const Json::Value& element : *list) {
    std::int64_t index = 0;
    SegmentRecord record;
    // The index is read as 64 bits and checked before it is narrowed, so a huge one cannot wrap
    // round to a valid segment.
    if (!ReadInteger(element, "index", index) || !ReadInteger(element, "begin", record.next) ||
        !ReadInteger(element, "end", record.last) || index < 0 || index > INT32_MAX)
      return ResumeRead::kMismatch;
    record.index = static_cast<std::int32_t>(index);
    // A finished segment has end < begin, but never by more than one byte past its range.
    if (record.next < 0 || record.last < 0 || record.last >= fileSize ||
        record.next > record.last + 1)
      return ResumeRead::kMismatch;
    all.push_back(record);
  }
  // The records reach the file's last byte, finished ones counted: a set that stops short was
  // written for another size, and what it leaves out would be taken as on disk.
  std::int64_t reach = -1;
  // For 1000 bytes, records ending at 499 and 999 reach 999 and pass; if the highest end is 899,
  // the record is refused.
  for (const auto& record : all) reach = std::max(reach, record.last);
  if (reach != fileSize - 1) return ResumeRead::kMismatch;
  // Unfinished ranges must not overlap: two transfers would write the same bytes.
  std::vector<SegmentRecord> open;
  for (const auto& record : all)
    if (record.last >= record.next) open.push_back(record);
  // Once sorted by start, comparing neighbours finds any overlap: 0-99 and 100-199 pass, 0-99 and
  // 99-199 do not. Finished records stay out, because one at next 100, last 99 shares its start
  // with the segment after it and could look like an overlap.
  std::sort(open.begin(), open.end(),
            [](const SegmentRecord& a, const SegmentRecord& b) { return a.next < b.next; });
  for (std::size_t i = 1; i < open.size(); ++i)
    if (open[i].next <= open[i - 1].last) return ResumeRead::kMismatch;
  for (const auto& record : all)
    if (record.last >= record.next) records.push_back(record);
  return records.empty() ? ResumeRead::kMismatch : ResumeRead::kRecords;
}

std::string ResumePath(const std::string& localPath) {
  const std::string::size_type slash = localPath.rfind('/');
  if (slash == std::string::npos) return util::ResumeRecordName(localPath);
  return localPath.substr(0, slash + 1) + util::ResumeRecordName(localPath.substr(slash + 1));
}

void TakeOverOldRecord(const std::string& localPath, const std::string& md5) {
  const std::string old = localPath + ".cfg";
  // lstat does not follow links, so a link at the old name is left alone.
  struct stat info {};
  // A record holds a few lines per segment; a larger file is surely not one, and is not read.
  if (md5.empty() || ::lstat(old.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kOldRecordLimit)
    return;
  std::string text;
  Json::Value root;
  std::string error;
  if (!util::ReadWholeFile(old, text) || !util::ParseJsonText(text, root, error)) return;
  const Json::Value* stored = util::MemberOf(root, "md5");
  if (!stored || !stored->isString() || stored->asString() != md5) return;
  const std::string record = ResumePath(localPath);
  // rename would replace an existing record, hence the check. If the rename fails, the old record
  // stays for a later call.
  if (::lstat(record.c_str(), &info) == 0) {
    util::DeleteFile(old);
  } else {
    ::rename(old.c_str(), record.c_str());
  }
}

std::string ResumeText(const std::string& md5, const std::vector<SegmentRecord>& records) {
  Json::Value root(Json::objectValue);
  root["md5"] = md5;
  // A reference into `root`, so what is appended below lands in the text. No records give an empty
  // array, which ParseResumeText refuses.
  Json::Value& list = root["infoList"] = Json::Value(Json::arrayValue);
  for (const auto& record : records) {
    Json::Value element(Json::objectValue);
    element["index"] = record.index;
    element["begin"] = static_cast<Json::Int64>(record.next);
    element["end"] = static_cast<Json::Int64>(record.last);
    list.append(element);
  }
  return util::WriteJsonText(root);
}

void WriteResumeFile(const std::string& localPath, const std::string& md5,
                     const std::vector<SegmentRecord>& records) {
  const util::SplitPath split = util::SplitAtLastSeparator(localPath);
  // The record may be written before the partial file exists, so its folder may still be missing.
  if (split.ok) util::CreateFolderTree(split.folder);
  util::WriteFileAtomically(ResumePath(localPath), ResumeText(md5, records), 0644,
                            util::Durability::kRenameOnly);
}

// Compares the MD5 only; ParseResumeText may still refuse the ranges.
bool ResumeFileMatches(const std::string& localPath, const std::string& md5) {
  std::string text;
  Json::Value root;
  std::string error;
  if (!util::ReadWholeFile(ResumePath(localPath), text) || !util::ParseJsonText(text, root, error))
    return false;
  const Json::Value* stored = util::MemberOf(root, "md5");
  return stored && stored->isString() && stored->asString() == md5;
}

}  // namespace transfer
