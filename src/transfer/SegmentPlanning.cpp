// HttpDownloader: how a file becomes segment tasks, and the resume record that follows them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace transfer {

namespace {

// The records claim every byte before `planned` that no open range names as on disk. More than
// the partial file holds, and they were not written for it; taken anyway, each segment they
// claim would get its tracking state without ever running.
bool ClaimsMoreThanOnDisk(const std::string& localPath, std::int64_t planned,
                          const std::vector<SegmentRecord>& open) {
  struct stat info {};
  const std::int64_t onDisk =
      ::lstat(localPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
  std::int64_t missing = 0;
  for (const auto& record : open)
    if (record.next < planned) missing += std::min(record.last + 1, planned) - record.next;
  return planned - missing > onDisk;
}

}  // namespace

void HttpDownloader::DownloadFile(FileRequest request) {
  // The batch's total counts every file as it is queued: a caller queues a batch in one go, and
  // the first progress report comes from a later Pump.
  totalBytes_ += std::max<std::int64_t>(0, request.size);
  if (!request.bases) request.bases = MakeBaseList({});
  QueueFile(request, 0, 0);
}

void HttpDownloader::QueueFile(const FileRequest& request, int firstAttempt, int firstBaseIndex) {
  const std::string& path = request.path;
  const std::string& localPath = request.localPath;
  const std::string& md5 = request.md5;
  const std::int64_t fileSize = request.size;
  if (request.bases->empty()) {
    if (request.done) request.done({FileOutcome::kNoBase, path, "DownloadFile URL is empty", 0});
    return;
  }
  FileRecord* file = nullptr;  // made with the first segment queued
  bool recordFound = false;
  auto newFile = [&] {
    file = &NewFile(localPath, md5, fileSize);
    file->recordOnDisk = recordFound;
    file->path = path;
    file->done = request.done;
    file->limit = request.limit;
    file->attempt = firstAttempt;
    file->baseIndex = firstBaseIndex;
    file->bases = request.bases;
    file->planNext = fileSize;  // planned up front unless a tail is left to plan
  };
  auto queue = [&](std::int32_t index, std::int64_t next, std::int64_t last) {
    if (!file) newFile();
    QueueTask(*file, index, next, last, firstAttempt, firstBaseIndex);
  };
  if (fileSize <= 0) {
    QueueEmptyFile(request);
    return;
  }
  // A link at the partial file's name: neither its bytes nor its record are this file's.
  struct stat info {};
  bool found = ::lstat(localPath.c_str(), &info) == 0;
  if (found && S_ISLNK(info.st_mode)) {
    ::unlink(localPath.c_str());
    util::DeleteFile(ResumePath(localPath));
    found = false;
  }
  if (md5.empty()) {
    queue(0, 0, fileSize - 1);
    file->segmentsLeft = 1;
    return;
  }
  std::string text;
  std::vector<SegmentRecord> records;
  records_.Drain();  // a record of this file may still be on its way
  // A download interrupted under a launcher that kept its records at "<file>.cfg" goes on.
  if (found) TakeOverOldRecord(localPath, md5);
  // Without its partial file a record names nothing on disk: the file starts afresh, and the
  // record is replaced by the next one or deleted with the finished file.
  if (found && util::ReadWholeFile(ResumePath(localPath), text)) {
    recordFound = true;
    ResumeRead read = ParseResumeText(text, md5, fileSize, records);
    // A record reaching past its own segment names the tail not planned yet; there is one at
    // most, and it runs to the end of the file.
    const SegmentRecord* tail = nullptr;
    for (const auto& record : records) {
      if (record.last <= SegmentEnd(record.index, fileSize)) continue;
      if (tail || record.last != fileSize - 1) read = ResumeRead::kMismatch;
      tail = &record;
    }
    if (read == ResumeRead::kRecords &&
        ClaimsMoreThanOnDisk(localPath, tail ? tail->next : fileSize, records))
      read = ResumeRead::kMismatch;
    if (read == ResumeRead::kRecords) {
      newFile();
      std::int64_t left = 0;
      std::vector<SegmentRecord> open;
      for (const auto& record : records) {
        left += record.last - record.next + 1;
        if (&record == tail) continue;
        queue(record.index, record.next, record.last);
        open.push_back(record);
        ++file->segmentsLeft;
      }
      if (tail) {
        file->resume.push_back(*tail);
        file->planNext = tail->next;
        file->segmentsLeft += (fileSize - 1) / kSegmentSize - tail->next / kSegmentSize + 1;
        open.push_back(PlanNextSegment(*file));
      }
      AddProgress(fileSize - left);
      TrackSegments(*file, open);
      return;
    }
    if (read == ResumeRead::kMismatch) {
      util::DeleteFile(localPath);  // its bytes belong to another file or cannot be trusted
      util::DeleteFile(ResumePath(localPath));
      found = recordFound = false;
    }
  }
  // A file already complete counts once the digest stage has checked it (never on the calling
  // thread: a batch may find gigabytes in place); one of another size is not this file.
  if (found && S_ISREG(info.st_mode) && !fetchFound_) {
    if (info.st_size != fileSize) {
      util::DeleteFile(localPath);
    } else {
      auto check = std::make_unique<LocalCheck>();
      check->digest = Digests().Open(localPath, fileSize);
      check->digest.Advance(fileSize);
      check->request = request;
      check->attempt = firstAttempt;
      check->baseIndex = firstBaseIndex;
      localChecks_.push_back(std::move(check));
      return;
    }
  }
  if (fileSize > kSegmentSize) {
    // Only the first segment is queued now; each further one when the one before starts.
    // The record names the unplanned rest as one range, so it stays small for any size.
    newFile();
    file->planNext = 0;
    file->segmentsLeft = fileSize / kSegmentSize + (fileSize % kSegmentSize != 0 ? 1 : 0);
    file->resume.push_back({0, 0, fileSize - 1});
    const SegmentRecord first = PlanNextSegment(*file);
    WriteResumeFile(localPath, md5, file->resume);
    file->recordOnDisk = true;
    TrackSegments(*file, {first});
    return;
  }
  queue(0, 0, fileSize - 1);
  file->segmentsLeft = 1;
  TrackSegments(*file, {{0, 0, fileSize - 1}});
}

void HttpDownloader::QueueEmptyFile(const FileRequest& request) {
  const std::string& localPath = request.localPath;
  const auto report = [&request](FileOutcome outcome, const std::string& detail, int error) {
    if (request.done) request.done({outcome, request.path, detail, error});
  };
  // Nothing to fetch, but the entry is checked like any other: an empty file is in place
  // (a file with bytes, or a link, at its name is replaced), and its digest is that of
  // empty content.
  if (!request.md5.empty() && request.md5 != util::Md5OfBytes("")) {
    report(FileOutcome::kMd5Mismatch, "check md5 error", 0);
    return;
  }
  struct stat info {};
  const bool emptyFile =
      ::lstat(localPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
  if (!emptyFile) {
    const util::SplitPath split = util::SplitAtLastSeparator(localPath);
    if (split.ok) util::CreateFolderTree(split.folder);
    if (!util::WriteFileAtomically(localPath, "", 0644, util::Durability::kRenameOnly)) {
      const int error = errno;
      report(FileOutcome::kLocalFile,
             "open:(" + localPath + ") failed,errno:" + std::to_string(error), error);
      return;
    }
  }
  util::DeleteFile(ResumePath(localPath));
  report(FileOutcome::kDone, "", 0);
}

SegmentRecord HttpDownloader::PlanNextSegment(FileRecord& file) {
  const std::int64_t begin = file.planNext;
  const std::int64_t index = begin / kSegmentSize;
  const std::int64_t end = SegmentEnd(index, file.fileSize);
  file.planNext = end + 1;
  // The tail's record becomes this segment's, and what follows it the new tail.
  for (auto it = file.resume.begin(); it != file.resume.end(); ++it) {
    if (it->last <= SegmentEnd(it->index, file.fileSize)) continue;
    file.resume.erase(it);
    break;
  }
  const auto segment = static_cast<std::int32_t>(index);
  QueueTask(file, segment, begin, end, file.attempt, file.baseIndex);
  if (file.planNext < file.fileSize)
    file.resume.push_back({segment + 1, file.planNext, file.fileSize - 1});
  // Files already followed segment by segment take the new one on.
  if (!file.next.empty() && static_cast<std::size_t>(index) == file.next.size()) {
    file.next.push_back(begin);
    file.last.push_back(end);
  }
  return {segment, begin, end};
}

FileRecord& HttpDownloader::NewFile(const std::string& localPath, const std::string& md5,
                                    std::int64_t fileSize) {
  auto file = std::make_unique<FileRecord>();
  file->localPath = localPath;
  file->md5 = md5;
  file->fileSize = fileSize;
  FileRecord& record = *file;
  files_.emplace(&record, std::move(file));
  return record;
}

void HttpDownloader::ReleaseFile(FileRecord& file) {
  if (--file.tasks <= 0) files_.erase(&file);
}

void HttpDownloader::QueueTask(FileRecord& file, std::int32_t index, std::int64_t next,
                               std::int64_t last, int attempt, int baseIndex) {
  auto task = std::make_unique<Task>();
  task->owner = this;
  task->file = &file;
  ++file.tasks;
  task->path = file.path;
  task->localPath = file.localPath;
  task->md5 = file.md5;
  task->attempt = attempt;
  task->baseIndex = baseIndex;
  task->bases = file.bases;
  task->limit = file.limit;
  task->index = index;
  task->next = next;
  task->last = last;
  task->fileSize = file.fileSize;
  task->done = file.done;
  file.SetResume(index, next, last);
  pendingTasks_.push_back(std::move(task));
}

void HttpDownloader::TrackSegments(FileRecord& file, const std::vector<SegmentRecord>& open) {
  const std::int64_t fileSize = file.fileSize;
  // The planned segments only: those before `planNext`.
  const std::int64_t planned = file.planNext;
  const auto count =
      static_cast<std::size_t>(planned / kSegmentSize + (planned % kSegmentSize != 0 ? 1 : 0));
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t last = SegmentEnd(static_cast<std::int64_t>(i), fileSize);
    file.next.push_back(last + 1);  // segments not queued are on disk already
    file.last.push_back(last);
  }
  for (const auto& record : open) {
    const auto index = static_cast<std::size_t>(record.index);
    if (index < count) file.next[index] = record.next;
  }
}

bool HttpDownloader::CountAttempt(Task& task) const {
  if (++task.attempt >= attemptsPerBase_) {
    task.attempt = 0;
    ++task.baseIndex;
  }
  return task.HasBase();
}

void HttpDownloader::SaveResumeRecord(Task& task) {
  // The record never runs ahead of the disk: the writer syncs the file, and so every byte
  // written before this moment, before the record replaces the last one. After a power loss
  // it may name fewer bytes than the file holds (they are fetched again), never bytes the
  // disk lost.
  if (NoteSegments(task)) {
    task.file->recordOnDisk = true;
    records_.Save(task.file->localPath, ResumeText(task.file->md5, task.file->resume));
  }
}

bool HttpDownloader::NoteSegments(Task& task) {
  FileRecord& file = *task.file;
  if (file.resume.empty()) return false;  // the file is complete and being checked
  // The running segments of the file; CancelAll has moved some of the list out already.
  std::vector<const Task*> segments;
  for (const auto& other : activeTasks_)
    if (other && other->file == &file) segments.push_back(other.get());
  if (std::find(segments.begin(), segments.end(), &task) == segments.end())
    segments.push_back(&task);
  bool named = false;
  for (const Task* segment : segments) {
    if (file.servedWhole && !segment->wholeFile) continue;  // ends after this round
    for (auto& record : file.resume) {
      if (record.index != segment->index) continue;
      record.next = segment->next;
      record.last = segment->last;
      named = true;
    }
  }
  return named;
}

}  // namespace transfer
