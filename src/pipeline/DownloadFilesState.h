// DownloadFilesState: queues every changed file with the transfer engine and waits for
// them; files a pre-download already fetched are taken from its folder.
#pragma once

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/State.h"
#include "core/VersionMap.h"
#include "core/VersionSlots.h"
#include "transfer/FileRequest.h"

namespace pipeline {

// Moves a pre-downloaded file (named by its MD5 in `predownloadFolder`, with its resume record
// while partial) to `key` in `updateFolder`, unless a partial file of its own is there already.
// The download that follows resumes a partial file and checks a complete one on its digest
// stage: it counts without a transfer where its digest matches, and is fetched where not.
void TakePredownloaded(const std::string& predownloadFolder, const std::string& updateFolder,
                       const std::string& key, const std::string& md5);

class DownloadFilesState : public core::State {
 public:
  explicit DownloadFilesState(int runMode) : core::State(runMode) {}
  int Kind() const override { return core::kDownloadFiles; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override {
    queued = finished = 0;
    copies.clear();
    arrived.clear();
  }
  void OnFileDone(const transfer::FileResult& result) override;

  int queued = 0;
  int finished = 0;

 private:
  // A file whose disk refused its bytes: the run ends with the player's text for it.
  enum class DiskFailure : int {
    kNone = 0,      // no such failure
    kFull = 1,      // the disk is full or over quota
    kReadOnly = 2,  // the folder is read-only
  };
  core::VersionSlot UpdateSlot() const {
    return mode == core::kGameMode ? core::VersionSlot::kUpdateGame
                                   : core::VersionSlot::kUpdateLauncher;
  }
  // Where the apply puts the files: the game folder, or the launcher's own folder.
  std::string Destination() const;
  // Content that several keys of `update` share is fetched for one of them and copied for the
  // others once it is in (`copies`); returns the keys copied, which are not fetched.
  std::unordered_set<std::string> PlanCopies(const core::VersionMap& update);
  // Makes the copies of the keys that have arrived; a copy that fails is fetched instead.
  void MakeCopies();
  // The request of `key`'s file in the update folder, from the run's download addresses.
  transfer::FileRequest FileRequestFor(const std::string& key, const core::FileEntry& entry) const;

  // The download addresses when the run began, shared by its files.
  transfer::BaseList bases;

  // The key fetched, and the keys that get copies of its file once it is in.
  std::map<std::string, std::vector<std::string>> copies;
  // Keys of `copies` reported done, whose copies the next tick makes.
  std::vector<std::string> arrived;

  DiskFailure diskFailure = DiskFailure::kNone;
};

}  // namespace pipeline
