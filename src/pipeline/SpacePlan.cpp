/*
 * Works out how much free room an update or a pre-download needs on each file system, and words
 * the messages for the player. PlanUpdate and PlanPreDownload turn map entries into PlannedFile
 * records, DownloadNeed and ApplyNeed reduce those to bytes, and SpacePlan::Add merges the bytes
 * of folders on one device. Shortfall then finds the first file system where bytes plus reserve
 * exceed what is free.
 */
#include "pipeline/SpacePlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/LauncherCore.h"
#include "core/State.h"
#include "core/VersionMap.h"
#include "pipeline/ApplyUpdateState.h"
#include "pipeline/GameFolder.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

// Rounds up to whole blocks: 5000 bytes in blocks of 4096 give (5000 + 4095) / 4096 = 2 blocks, so
// 8192. A block size of 0 is treated as 1, which avoids a division by zero.
std::int64_t RoundUp(std::int64_t bytes, std::uint64_t blockSize) {
  if (bytes <= 0) return 0;
  const auto block = static_cast<std::int64_t>(std::max<std::uint64_t>(blockSize, 1));
  return (bytes + block - 1) / block * block;
}

// A byte count as the player reads it: the launcher's size text without its padding.
std::string SizeWords(std::uint64_t bytes) {
  std::string text = util::SizeText(static_cast<std::int64_t>(bytes));
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace

std::uint64_t ReserveFor(std::uint64_t fileSystemBytes) {
  // One percent reaches the cap at 6400 MiB; a file system of 1000 MiB keeps 10 MiB free.
  return std::min(kReserveCap, fileSystemBytes / 100);
}

std::int64_t DownloadNeed(const std::vector<PlannedFile>& files, std::uint64_t blockSize) {
  std::int64_t need = 0;
  // Clamped file by file, so a surplus in one target cannot pay for another. In 4096-byte blocks,
  // 5000 bytes with 4096 held add 4096, while 100 bytes with 8192 held add 0, not -4096.
  for (const PlannedFile& file : files)
    need += std::max<std::int64_t>(0, RoundUp(file.size, blockSize) - file.held);
  return need;
}

std::int64_t ApplyNeed(const std::vector<PlannedFile>& files, std::uint64_t blockSize,
                       bool sameFileSystem) {
  // Take two files of 8192 bytes that each replace 4096. Copied from another file system, the
  // first sets peak to 8192 and leaves taken at 4096; the second lifts peak to 12288. Copied
  // within one file system with their sources deleted, the first leaves taken at -4096 and peak
  // stays 8192. The order of the files therefore affects the result.
  std::int64_t taken = 0;  // room taken since the apply began, after the files so far
  std::int64_t peak = 0;
  for (const PlannedFile& file : files) {
    if (file.stays) continue;
    const std::int64_t room = RoundUp(file.size, blockSize);
    const bool copy = file.copied || !sameFileSystem;
    if (copy) peak = std::max(peak, taken + room);
    // A copy adds the new file unless its source leaves this very file system; a rename only
    // moves room that is taken already.
    const bool sourceLeavesHere = sameFileSystem && !file.keepsSource;
    taken += (copy && !sourceLeavesHere ? room : 0) - file.replaced;
  }
  return peak;
}

std::uint64_t FileSystemNeed::Required() const {
  if (bytes <= 0) return 0;
  return static_cast<std::uint64_t>(bytes) + ReserveFor(space.totalBytes);
}

void SpacePlan::Add(const std::string& folder, const util::DiskSpace& space, std::int64_t bytes) {
  for (FileSystemNeed& need : fileSystems_) {
    // Devices are compared only when both spaces are known. A merged entry keeps the folder name
    // and free space of the first folder added.
    if (!space.ok || !need.space.ok || need.space.device != space.device) continue;
    need.bytes += bytes;
    return;
  }
  FileSystemNeed need;
  need.folder = folder;
  need.space = space;
  need.bytes = bytes;
  // Unknown room is not refused: the write path still reports a disk that fills.
  if (!space.ok) need.space.freeBytes = UINT64_MAX;
  fileSystems_.push_back(std::move(need));
}

const FileSystemNeed* SpacePlan::Shortfall() const {
  for (const FileSystemNeed& need : fileSystems_)
    if (!need.Fits()) return &need;
  return nullptr;
}

std::uint64_t SpacePlan::Required() const {
  std::uint64_t total = 0;
  for (const FileSystemNeed& need : fileSystems_) total += need.Required();
  return total;
}

std::int64_t RoomTaken(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  // On Linux st_blocks counts 512-byte units whatever the file system's block size, so a sparse
  // file counts only for the blocks it really has.
  return static_cast<std::int64_t>(info.st_blocks) * 512;
}

SpacePlan PlanUpdate(const core::VersionMap& update, int mode, const std::string& updateFolder,
                     const std::string& destination) {
  const util::DiskSpace updateSpace = util::GetDiskSpace(updateFolder);
  const util::DiskSpace destinationSpace = util::GetDiskSpace(destination);
  // If either space is unknown the folders count as separate, so ApplyNeed treats each file as a
  // copy and never gives the lower figure.
  const bool shared =
      updateSpace.ok && destinationSpace.ok && updateSpace.device == destinationSpace.device;
  std::vector<PlannedFile> download;
  std::vector<PlannedFile> apply;
  for (const auto& [key, entry] : update) {
    PlannedFile file;
    file.size = entry.size;
    file.held = RoomTaken(util::JoinPath(updateFolder, key));
    download.push_back(file);
    if (mode == core::kGameMode) {
      if (key == "launcher.exe") continue;
      file.replaced = RoomTaken(util::JoinPath(destination, key));
      apply.push_back(file);
      if (key == "TALO_Data/Resources/unity_default_resources") {
        // The game reads it under a second name too: a copy beside it.
        PlannedFile copy = file;
        copy.replaced =
            RoomTaken(util::JoinPath(destination, "TALO_Data/Resources/unity default resources"));
        // The first name may be filled by a rename, but this second one needs a copy that leaves
        // its source, so its whole room is added.
        copy.copied = copy.keepsSource = true;
        apply.push_back(copy);
      }
    } else {
      file.stays = WaitsForReplaceMode(key);
      file.copied = true;  // the launcher's files are copied, their sources deleted
      file.replaced = file.stays ? 0 : RoomTaken(util::JoinPath(destination, key));
      apply.push_back(file);
    }
  }
  SpacePlan plan;
  // The destination first: where both share a file system, the player knows that folder.
  plan.Add(AbsoluteFolder(destination), destinationSpace,
           ApplyNeed(apply, destinationSpace.blockSize, shared));
  plan.Add(AbsoluteFolder(updateFolder), updateSpace,
           DownloadNeed(download, updateSpace.blockSize));
  return plan;
}

SpacePlan PlanPreDownload(const core::VersionMap& files, const std::string& folder) {
  const util::DiskSpace space = util::GetDiskSpace(folder);
  std::vector<PlannedFile> download;
  for (const auto& [key, entry] : files) {
    PlannedFile file;
    file.size = entry.size;
    file.held = RoomTaken(util::JoinPath(folder, entry.md5));
    download.push_back(file);
  }
  SpacePlan plan;
  plan.Add(AbsoluteFolder(folder), space, DownloadNeed(download, space.blockSize));
  return plan;
}

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) return folder;
  // Normalizing works on the text alone: "/opt/app/./update/" ends as "/opt/app/update", while a
  // lone "/" keeps its slash.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string DiskSpaceText(const FileSystemNeed& need) {
  const std::string text = core::LauncherCore::Instance().LanguageText("STRING_ERROR_DISK_SPACE");
  return FillMarkers(text, {FolderInSentence(need.folder), SizeWords(need.Required()),
                            SizeWords(need.space.ok ? need.space.freeBytes : 0)});
}

std::string WriteFailedText(const FileSystemNeed& need, bool readOnly) {
  if (readOnly) return FolderNotWritableText(need.folder);
  return DiskSpaceText(need);
}

}  // namespace pipeline
