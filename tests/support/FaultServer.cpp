/*
 * Puts a publisher in front of a temporary folder and lets tests choose the files and faults. Put
 * stores bytes below the folder's files subfolder, and base() gives the matching address prefix.
 * Faults and counters are kept by the publisher under the same relative path, so the other calls
 * pass it straight through.
 */
#include "support/FaultServer.h"

#include "util/FileOps.h"
#include "util/PathText.h"

namespace testing_support {

// root_ is declared before publisher_, so the folder exists when the publisher gets its path and
// is deleted only after the publisher is gone.
FaultServer::FaultServer() : publisher_(std::make_unique<publisher::Publisher>(root_.path())) {}

std::string FaultServer::base() const { return publisher_->ownBase() + "files/"; }

// The path may contain subfolders, so the parent is created first. The bytes are in place before
// the counters are reset and the new faults set.
void FaultServer::Put(const std::string& path, const std::string& bytes, Faults faults) {
  const std::string local = util::JoinPath(root_ / "files", path);
  util::CreateFolderTree(util::SplitAtLastSeparator(local).folder);
  WriteText(local, bytes);
  publisher_->ResetStats(path);
  publisher_->SetFaults(path, faults);
}

void FaultServer::SetFaults(const std::string& path, Faults faults) {
  publisher_->SetFaults(path, faults);
}

std::int64_t FaultServer::BytesServed(const std::string& path) {
  return publisher_->Stats()[path].bytes;
}

int FaultServer::Requests(const std::string& path) { return publisher_->Stats()[path].requests; }

std::int64_t FaultServer::TotalBytesServed() { return publisher_->TotalBytes(); }

std::vector<std::string> FaultServer::TrackedBodies() { return publisher_->TrackedBodies(); }

}  // namespace testing_support
