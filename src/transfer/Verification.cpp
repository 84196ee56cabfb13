// HttpDownloader: the MD5 check of finished files, whose digests the digest stage completes
// on its own threads, and the fresh start of a file whose check failed.
#include <algorithm>
#include <memory>
#include <vector>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace transfer {

namespace {

// The entries of `waiting` whose digest is done, taken out in their order: what is done with
// them next may queue files, and so add entries, again.
template <typename Entry>
std::vector<std::unique_ptr<Entry>> TakeDone(std::vector<std::unique_ptr<Entry>>& waiting) {
  std::vector<std::unique_ptr<Entry>> done;
  for (auto& entry : waiting)
    if (entry->digest.Done()) done.push_back(std::move(entry));
  std::erase(waiting, nullptr);
  return done;
}

}  // namespace

void HttpDownloader::VerifyInBackground(std::unique_ptr<Task> task) {
  auto verification = std::make_unique<Verification>();
  if (task->file->digest) {
    verification->digest = std::move(task->file->digest);
  } else {
    verification->digest = Digests().Open(task->localPath, task->fileSize);
  }
  verification->digest.Flush();
  verification->digest.Advance(task->fileSize);
  verification->task = std::move(task);
  verifying_.push_back(std::move(verification));
}

void HttpDownloader::CollectVerifications() {
  for (const auto& verification : TakeDone(verifying_)) {
    const util::Md5Result digest = verification->digest.Result();
    std::unique_ptr<Task> task = std::move(verification->task);
    if (digest.ok && digest.md5 == task->md5) {
      FinishTask(std::move(task), FileOutcome::kDone, "", running_);
    } else {
      util::DeleteFile(task->localPath);
      RestartAfterMd5Mismatch(std::move(task));
    }
  }
}

void HttpDownloader::RestartAfterMd5Mismatch(std::unique_ptr<Task> task) {
  task->CloseFile();
  if (!CountAttempt(*task)) {
    FinishTask(std::move(task), FileOutcome::kMd5Mismatch, "check md5 error", running_);
    return;
  }
  ReportRetry(*task, "check md5 error");
  records_.Forget(task->localPath);  // no record of the old file may land after these go
  util::DeleteFile(task->localPath);
  util::DeleteFile(ResumePath(task->localPath));
  QueueFile(task->Request(), task->attempt, task->baseIndex);
  AddProgress(-task->fileSize);
}

DigestJob HttpDownloader::DigestOfFile(const std::string& path, std::int64_t size) {
  DigestJob digest = Digests().Open(path, size);
  digest.Advance(size);  // every byte is on disk: the stage reads them back
  return digest;
}

void HttpDownloader::CollectLocalChecks() {
  // A large file in place counts as it is read: the progress moves during its check.
  for (const auto& check : localChecks_) {
    const std::int64_t hashed = std::min(check->digest.Hashed(), check->request.size);
    if (hashed <= check->counted) continue;
    AddProgress(hashed - check->counted);
    check->counted = hashed;
  }
  for (const auto& check : TakeDone(localChecks_)) {
    const util::Md5Result digest = check->digest.Result();
    const FileRequest& request = check->request;
    if (digest.ok && digest.md5 == request.md5) {
      AddProgress(request.size - check->counted);
      if (request.done) request.done({FileOutcome::kDone, request.path, "", 0});
      continue;
    }
    // Other bytes, or a file that cannot be read: fetched afresh, written over where it could
    // not be deleted, and never checked again in a loop. What its check counted comes again.
    AddProgress(-check->counted);
    util::DeleteFile(request.localPath);
    fetchFound_ = true;
    QueueFile(request, check->attempt, check->baseIndex);
    fetchFound_ = false;
  }
}

}  // namespace transfer
