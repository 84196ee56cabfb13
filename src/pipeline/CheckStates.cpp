// RequestRemoteState fetches the remote version map; CheckVersionState compares it with the
// local map and decides what is to be downloaded.
#include <algorithm>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "pipeline/States.h"
#include "core/VersionMap.h"
#include "util/FileOps.h"
#include "platform/Folders.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

std::string ApplyListPath() { return util::JoinPath(platform::UpdateFolder(), "apply_list.txt"); }

}  // namespace

// Starts the fetch of the map that belongs to the mode and returns at once. The outcome comes back
// through status: 0 while waiting, 1 or -1 once OnRequestDone has run, and Update acts on it.
void RequestRemoteState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  const bool game = mode == core::kGameMode;
  remoteSlot = game ? "_remote_game_version_" : "_remote_launcher_version_";
  tmpMapPath = game ? util::JoinPath(core.GamePath(), "tmp_version_map.txt")
                    : "./tmp_launcher_version_map.txt";
  // Cleared before the request starts, since a later reset could wipe out a result already
  // reported.
  status = 0;
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.activeBaseUrls = downloader.downloadBaseUrls;
  downloader.DownloadMemory(game ? "version_map.txt" : "launcher_version_map.txt", "",
                            RequestRoute(), core::kRequestRemote);
  // CheckVersionState::Enter sends the remaining step to 100 after the comparison.
  core.NotifyUi(core::WM_CHECK_PROGRESS, 0, 95);
}

void RequestRemoteState::OnRequestDone(int code, const std::string& request, const char* data,
                                       std::size_t size, const std::string& message) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  // Failure is assumed first, so each early return below leaves -1 and only the last line reports
  // success.
  status = -1;
  if (code < 0) {
    errorTitle = "Request Failed:" + message;
    errorText = request;
    return;
  }
  const std::string body = data ? std::string(data, size) : std::string();
  std::string error;
  // A reference into the shared maps: parsing fills the slot that CheckVersionState compares next.
  core::VersionMap& remote = core.versionMaps[remoteSlot];
  if (!core::ParseVersionMap(body, remote, error)) {
    errorTitle = "Load Failed:" + error;
    errorText = body;
    return;
  }
  // The body is stored as received, because CheckVersionState may later copy this very file over
  // the installed map.
  util::WriteWholeFile(tmpMapPath, body);
  if (mode == core::kGameMode) core.targetGameVersion = core::MapVersion(remote);
  // The version is taken from the file read back, not from the body; when none is found,
  // remoteVersion keeps its earlier value.
  std::string written;
  std::string version;
  if (util::ReadWholeFile(tmpMapPath, written) && core::FindMapVersion(written, version))
    core.remoteVersion = version;
  status = 1;
}

void RequestRemoteState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (status > 0) {
    core.ChangeState(std::make_unique<CheckVersionState>(mode));
  } else if (status < 0) {
    core.ChangeState(FailureState(*this));
  }
}

void CheckVersionState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  const bool game = mode == core::kGameMode;
  localSlot = game ? "_local_game_version_" : "_local_launcher_version_";
  remoteSlot = game ? "_remote_game_version_" : "_remote_launcher_version_";
  updateSlot = game ? "_update_game_version_" : "_update_launcher_version_";
  tmpMapPath = game ? util::JoinPath(core.GamePath(), "tmp_version_map.txt")
                    : "./tmp_launcher_version_map.txt";
  mapPath = game ? util::JoinPath(core.GamePath(), "version_map.txt")
                 : "./launcher_version_map.txt";
  removedFiles.clear();
  core::DiffVersionMaps(core.versionMaps[localSlot], core.versionMaps[remoteSlot],
                  core.versionMaps[updateSlot], removedFiles);
  core.NotifyUi(core::WM_CHECK_PROGRESS, 0, 100);
  status = 1;
}

// Drops from the update what needs no download, then either goes on to DownloadFilesState or, with
// nothing left, installs the new map and enters the ready state.
void CheckVersionState::Update() {
  if (status == 0) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& update = core.versionMaps[updateSlot];
  if (mode == core::kGameMode) {
    // Files an apply that stopped short already moved into the game folder.
    core::ApplyList applied;
    if (core::ReadApplyList(ApplyListPath(), applied)) {
      // A list written for another target version does not describe this update, so it is
      // discarded.
      if (applied.version != core.targetGameVersion.Get()) {
        util::DeleteFile(ApplyListPath());
      } else {
        // With three changed files and two of them listed, one is left to download.
        // ApplyUpdateState reads the same slot, so the erased keys are not placed again either.
        for (const std::string& key : applied.files) update.erase(key);
      }
    }
  } else {
    const auto skin = std::find(removedFiles.begin(), removedFiles.end(), "resources.zip");
    if (skin != removedFiles.end()) {
      // Taken off the list even when the file is already gone; skinChange becomes -1 only if there
      // was a file to delete.
      removedFiles.erase(skin);
      if (util::IsFile("./resources.zip")) {
        util::DeleteFile("./resources.zip");
        core.skinChange = -1;
      }
    }
  }
  if (!update.empty()) {
    core.ChangeState(std::make_unique<DownloadFilesState>(mode));
    return;
  }
  // The installed files already match the server: finish the update.
  if (util::IsFile(tmpMapPath)) {
    util::CopyFileOver(tmpMapPath, mapPath);
    util::DeleteFile(tmpMapPath);
    if (mode == core::kGameMode) {
      // Runs after the copy, so that the map file is already replaced when the version is loaded.
      core.LoadLocalGameVersion();
      if (util::IsFile(ApplyListPath())) util::DeleteFile(ApplyListPath());
    } else {
      core.LoadLocalLauncherVersion();
    }
  }
  // Also reached when there is no temporary map, which is not treated as an error.
  EnterReadyState(*this);
}

}  // namespace pipeline
