// LauncherCore: the version-map slots and the version texts.
#include <algorithm>
#include <mutex>

#include "core/LauncherCore.h"
#include "core/VersionMap.h"
#include "data/GameVersionRecord.h"
#include "platform/Folders.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace core {

namespace {

// Each pre-download lies in a folder named by its version, so the names in
// worker_.predownloadFolders can be compared as versions and turned back into paths.
std::string PredownloadSubfolder(const std::string& version) {
  return platform::PredownloadFolder() + "/" + version;
}

std::string GameVersionRecordPath() {
  return platform::SaveFolder() + "/" + data::kGameVersionRecordName;
}

// The recorded version, or empty when the record is missing, damaged or names no version.
std::string ReadGameVersionRecord() {
  std::string text;
  data::GameVersionRecord record;
  core::GameVersion parsed;
  if (!util::ReadWholeFile(GameVersionRecordPath(), text) ||
      !data::ParseGameVersionRecord(text, record) || !core::ParseVersion(record.version, parsed))
    return {};
  return record.version;
}

// Raises the record to `version` when that is newer. Both threads set the local version, so
// reading and replacing the record is one step.
void RaiseGameVersionRecord(const std::string& version) {
  static std::mutex mutex;
  core::GameVersion parsed;
  // Text that is not a version is ignored and never reaches the record.
  if (!core::ParseVersion(version, parsed)) return;
  std::lock_guard lock(mutex);
  const std::string recorded = ReadGameVersionRecord();
  // Only a result of 1, meaning newer, lets the write happen. With 1.3.0 recorded, setting 1.2.0
  // or 1.3.0 again changes nothing. A missing or damaged record reads as empty and is replaced by
  // whatever version comes.
  if (!recorded.empty() && core::CompareVersions(version, recorded, "") != 1) return;
  util::CreateFolderTree(platform::SaveFolder());
  util::WriteFileAtomically(GameVersionRecordPath(), data::WriteGameVersionRecord({version}));
}

}  // namespace

void LauncherCore::ResetVersionMap(VersionSlot slot) { worker_.versionMaps.Reset(slot); }

void LauncherCore::LoadLocalLauncherVersion() {
  // The path is relative, so the working directory must be the launcher's folder. MakeVersionMap
  // writes the same file and also uses "1.0.0" when it is given no version.
  published_.localLauncherVersion = core::ReadMapVersion("./launcher_version_map.txt", "1.0.0");
}

void LauncherCore::LoadLocalGameVersion() {
  SetLocalGameVersion(core::ReadMapVersion(util::JoinPath(GamePath(), "version_map.txt"), ""));
}

// Target and local become equal here, so HasPendingGameUpdate is false right afterwards; a
// differing target has to be set after this call, not before. An empty version clears the
// published texts but does not lower the record.
void LauncherCore::SetLocalGameVersion(const std::string& version) {
  RaiseGameVersionRecord(version);
  published_.localGameVersion = version;
  published_.targetGameVersion = version;
  published_.displayGameVersion =
      version.empty() ? std::string() : core::FormatDisplayVersion(version);
}

std::string LauncherCore::HighestInstalledGameVersion() const { return ReadGameVersionRecord(); }

bool LauncherCore::HasPendingGameUpdate() const {
  const std::string target = published_.targetGameVersion.Get();
  const std::string local = published_.localGameVersion.Get();
  // Any difference counts, not only a newer target: local 1.3.0 with target 1.2.0 is pending too.
  // If either is unknown, nothing is pending.
  return !target.empty() && !local.empty() && target != local;
}

bool LauncherCore::HasTmpGameVersionMap() const {
  return util::IsFile(util::JoinPath(GamePath(), "tmp_version_map.txt"));
}

// Fills the worker's kLocalGame slot from the installed map. When the file cannot be read, the
// slot is not touched; the parser's error text is dropped, and the caller learns only of the
// failure.
bool LauncherCore::ReloadLocalGameMap() {
  std::string text;
  std::string error;
  return util::ReadWholeFile(util::JoinPath(GamePath(), "version_map.txt"), text) &&
         core::ParseVersionMap(text, worker_.versionMaps[VersionSlot::kLocalGame], error);
}

// Both files must be gone before the pipeline starts, so that it finds the installation without
// its version map. The version record lies in the save folder and survives, so
// HighestInstalledGameVersion still answers.
void LauncherCore::RepairGameFiles() {
  const std::string folder = GamePath();
  util::DeleteFile(util::JoinPath(folder, "TALO_Data/Resources/unity default resources"));
  util::DeleteFile(util::JoinPath(folder, "version_map.txt"));
  StartGamePipeline(false);
}

// Returns -1 without a target, 0 when the target's folder holds a map of that very version, and 1
// otherwise. On the way it parses that map into the kLocalPreDownload slot.
int LauncherCore::CheckPredownloadComplete() {
  const std::string target = published_.predownloadTarget.Get();
  if (target.empty()) return -1;
  if (std::find(worker_.predownloadFolders.begin(), worker_.predownloadFolders.end(), target) ==
      worker_.predownloadFolders.end())
    return 1;
  std::string text;
  std::string error;
  auto& slot = worker_.versionMaps[VersionSlot::kLocalPreDownload];
  if (!util::ReadWholeFile(PredownloadSubfolder(target) + "/predownload_version_map.txt", text) ||
      !core::ParseVersionMap(text, slot, error))
    return 1;
  // The folder's name alone is not enough: a folder 1.3.0 whose map says 1.2.0 gives 1.
  return core::MapVersion(slot) == target ? 0 : 1;
}

// Deletes pre-downloads that are not newer than the installed game and returns how many remain.
// With 1.2.0 installed and folders 1.1.0, 1.2.0 and 1.3.0, the first two are deleted and the
// result is 1. The negative results, for a local version that is empty or does not parse, come
// before anything is deleted or dropped.
int LauncherCore::PrunePredownloadFolders() {
  if (worker_.predownloadFolders.empty()) return 0;
  const std::string local = published_.localGameVersion.Get();
  if (local.empty()) return -1;
  core::GameVersion installed;
  if (!core::ParseVersion(local, installed)) return -2;
  std::vector<std::string> kept;
  for (const auto& name : worker_.predownloadFolders) {
    core::GameVersion version;
    if (!core::ParseVersion(name, version)) continue;  // dropped, folder left alone
    if (core::CompareVersions(name, local, "") == 1) {
      kept.push_back(name);
    } else {
      util::DeleteFolderTree(PredownloadSubfolder(name));
    }
  }
  worker_.predownloadFolders = std::move(kept);
  return static_cast<int>(worker_.predownloadFolders.size());
}

bool LauncherCore::HasTmpPredownloadMap() const {
  return util::IsFile(PredownloadSubfolder(published_.predownloadTarget.Get()) +
                      "/tmp_predownload_version_map.txt");
}

// The path is held twice, and this keeps both copies equal. It does not save; callers that want
// the path kept call SaveUserSettings afterwards.
void LauncherCore::SetGamePath(const std::string& path) {
  user_.userSettings.gamePath = path;
  gamePath_ = path;
}

}  // namespace core
