// HttpDownloader: how a file becomes segment tasks, and the resume record that follows them.
#include <algorithm>
#include <memory>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/PathText.h"
#include "util/TickClock.h"

namespace transfer {

void HttpDownloader::DownloadFile(const std::string& path, const std::string& localPath,
                                  const std::string& md5, std::int64_t fileSize,
                                  FileResultCallback result, SpeedCallback speed,
                                  std::uint32_t userData, int firstAttempt,
                                  int firstBaseIndex) {
  QueueFile(path, localPath, md5, fileSize, result, speed, userData, firstAttempt,
            firstBaseIndex, CurrentBases());
}

HttpDownloader::BaseList HttpDownloader::CurrentBases() {
  // A batch queues thousands of files with the same list: they share one copy.
  if (!bases_ || *bases_ != activeBaseUrls)
    bases_ = std::make_shared<const std::vector<std::string>>(activeBaseUrls);
  return bases_;
}

void HttpDownloader::QueueFile(const std::string& path, const std::string& localPath,
                               const std::string& md5, std::int64_t fileSize,
                               const FileResultCallback& result, const SpeedCallback& speed,
                               std::uint32_t userData, int firstAttempt, int firstBaseIndex,
                               const BaseList& bases) {
  if (bases->empty()) {
    if (result) result(userData, -1, path, "DownloadFile URL is empty");
    return;
  }
  FileRecord* file = nullptr;  // made with the first segment queued
  auto queue = [&](std::int32_t index, std::int64_t next, std::int64_t last) {
    if (!file) file = &NewFile(localPath, md5, fileSize);
    QueueTask(*file, index, next, last, path, result, speed, userData, firstAttempt,
              firstBaseIndex, bases);
  };
  if (fileSize <= 0) {
    if (!util::IsFile(localPath)) {
      const util::SplitPath split = util::SplitAtLastSeparator(localPath);
      if (split.ok) util::CreateFolderTree(split.folder);
      util::WriteWholeFile(localPath, "");
    }
    if (result) result(userData, 0, path, "");
    return;
  }
  if (md5.empty()) {
    queue(0, 0, fileSize - 1);
    file->segmentsLeft = 1;
    return;
  }
  std::string text;
  std::vector<SegmentRecord> records;
  records_.Drain();  // a record of this file may still be on its way
  if (util::ReadWholeFile(ResumePath(localPath), text)) {
    const ResumeRead read = ParseResumeText(text, md5, fileSize, records);
    if (read == ResumeRead::kRecords) {
      std::int64_t left = 0;
      for (const auto& record : records) {
        queue(record.index, record.next, record.last);
        left += record.last - record.next + 1;
      }
      AddProgress(fileSize - left);
      file->segmentsLeft = static_cast<std::int32_t>(records.size());
      if (fileSize > kSegmentSize) TrackSegments(*file, records);
      return;
    }
    if (read == ResumeRead::kMismatch) {
      util::DeleteFile(localPath);  // its bytes belong to another file or cannot be trusted
      util::DeleteFile(ResumePath(localPath));
    }
  }
  std::int64_t present = 0;
  if (util::IsFile(localPath) && VerifyFileMd5(localPath, md5, present)) {
    AddProgress(present);
    if (result) result(userData, 0, path, "");
    return;
  }
  if (fileSize > kSegmentSize) {
    std::vector<SegmentRecord> segments;
    for (std::int64_t begin = 0, index = 0; begin < fileSize; begin += kSegmentSize, ++index) {
      const std::int64_t end = std::min(begin + kSegmentSize, fileSize) - 1;
      queue(static_cast<std::int32_t>(index), begin, end);
      segments.push_back({static_cast<std::int32_t>(index), begin, end});
    }
    file->segmentsLeft = static_cast<std::int32_t>(segments.size());
    WriteResumeFile(localPath, md5, segments);
    TrackSegments(*file, segments);
    return;
  }
  queue(0, 0, fileSize - 1);
  file->segmentsLeft = 1;
}

FileRecord& HttpDownloader::NewFile(const std::string& localPath, const std::string& md5,
                                    std::int64_t fileSize) {
  auto file = std::make_unique<FileRecord>();
  file->localPath = localPath;
  file->md5 = md5;
  file->fileSize = fileSize;
  file->lastRecord = util::GetTickCount();
  FileRecord& record = *file;
  files_.emplace(&record, std::move(file));
  return record;
}

void HttpDownloader::ReleaseFile(FileRecord& file) {
  if (--file.tasks <= 0) files_.erase(&file);
}

void HttpDownloader::QueueTask(FileRecord& file, std::int32_t index, std::int64_t next,
                               std::int64_t last, const std::string& path,
                               const FileResultCallback& result, const SpeedCallback& speed,
                               std::uint32_t userData, int attempt, int baseIndex,
                               const BaseList& bases) {
  auto task = std::make_unique<Task>();
  task->owner = this;
  task->file = &file;
  ++file.tasks;
  task->path = path;
  task->localPath = file.localPath;
  task->md5 = file.md5;
  task->attempt = attempt;
  task->baseIndex = baseIndex;
  task->bases = bases;
  task->userData = userData;
  task->index = index;
  task->next = next;
  task->last = last;
  task->fileSize = file.fileSize;
  task->result = result;
  task->speed = speed;
  file.SetResume(index, next, last);
  pendingTasks_.push_back(std::move(task));
}

void HttpDownloader::TrackSegments(FileRecord& file, const std::vector<SegmentRecord>& open) {
  const std::int64_t fileSize = file.fileSize;
  const auto count = static_cast<std::size_t>((fileSize + kSegmentSize - 1) / kSegmentSize);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t last = std::min<std::int64_t>((i + 1) * kSegmentSize, fileSize) - 1;
    file.next.push_back(last + 1);  // segments not queued are on disk already
    file.last.push_back(last);
  }
  for (const auto& record : open) {
    const auto index = static_cast<std::size_t>(record.index);
    if (index < count) file.next[index] = record.next;
  }
  file.digest = std::make_unique<FileDigest>(file.localPath, fileSize);
  file.digest->Advance(file.Prefix());
}

bool HttpDownloader::CountAttempt(Task& task) const {
  if (++task.attempt >= maxAttemptsPerBase) {
    task.attempt = 0;
    ++task.baseIndex;
  }
  return task.HasBase();
}

void HttpDownloader::SaveResumeRecord(Task& task) {
  FileRecord& file = *task.file;
  if (file.resume.empty()) return;  // the file is complete and being checked
  // The running segments of the file; CancelAll has moved some of the list out already.
  std::vector<const Task*> running;
  for (const auto& other : activeTasks_)
    if (other && other->file == &file) running.push_back(other.get());
  if (std::find(running.begin(), running.end(), &task) == running.end()) running.push_back(&task);
  bool named = false;
  for (const Task* segment : running) {
    for (auto& record : file.resume) {
      if (record.index != segment->index) continue;
      record.next = segment->next;
      record.last = segment->last;
      named = true;
    }
  }
  // The record never runs ahead of the disk: the writer syncs the file, and so every byte
  // written before this moment, before the record replaces the last one. After a power loss
  // it may name fewer bytes than the file holds (they are fetched again), never bytes the
  // disk lost.
  if (named) records_.Save(file.localPath, ResumeText(file.md5, file.resume));
}

}  // namespace transfer
