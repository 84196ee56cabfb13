#include "pipeline/HashJob.h"

#include <sys/stat.h>

#include <algorithm>

namespace pipeline {

namespace {

// What one file weighs in a check's progress beside its bytes: opening and closing it costs
// about as long as hashing this many bytes, so a folder of many small files still moves.
constexpr double kFileWeight = 64 * 1024;

// The bytes of the regular files among `paths` as they stand now.
double BytesOf(const std::vector<std::string>& paths) {
  double bytes = 0;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      bytes += static_cast<double>(info.st_size);
  }
  return bytes;
}

}  // namespace

HashJob::HashJob(std::vector<std::string> paths)
    : paths_(std::move(paths)),
      results_(paths_.size()),
      allWork_(BytesOf(paths_) + static_cast<double>(paths_.size()) * kFileWeight) {
  const std::size_t threads =
      std::min<std::size_t>(paths_.size(), std::max(1u, std::thread::hardware_concurrency()));
  for (std::size_t i = 0; i < threads; ++i) helpers_.emplace_back([this] { Work(); });
}

HashJob::~HashJob() {
  Stop();
  for (auto& helper : helpers_) helper.join();
}

void HashJob::Work() {
  for (std::size_t i = next_++; i < paths_.size(); i = next_++) {
    if (keepGoing_) results_[i] = util::Md5OfFile(paths_[i], &hashed_, &keepGoing_);
    ++done_;
  }
}

float HashJob::Share() const {
  if (allWork_ <= 0) return 1.0f;
  const double doneWork =
      static_cast<double>(hashed_.load()) + static_cast<double>(done_.load()) * kFileWeight;
  // A file that grew since it was counted must not take the share past the whole.
  return static_cast<float>(std::min(1.0, doneWork / allWork_));
}

}  // namespace pipeline
