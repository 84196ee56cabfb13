// The room an update or a pre-download needs, worked out once the remote map is known and
// before any file is fetched, from the files still to fetch and what the disk holds already.
// Each folder's file system is asked once; folders on one file system add up their needs.
// Worker thread (the console's status asks it on its own thread); no state kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/FileOps.h"

namespace core {
class VersionMap;
}

namespace pipeline {

// Kept free on every file system a plan writes to: 1 % of it, at most 64 MiB. A disk filled to
// its last block fails the resume records, the maps and every other program on it; the cap
// keeps the reserve small on large disks, the share keeps small disks usable at all.
inline constexpr std::uint64_t kReserveCap = 64ull << 20;
std::uint64_t ReserveFor(std::uint64_t fileSystemBytes);

// One file as the plan sees it. Room is counted in bytes of whole blocks.
struct PlannedFile {
  std::int64_t size = 0;      // the new file
  std::int64_t held = 0;      // room its download target takes already (partial or complete)
  std::int64_t replaced = 0;  // room of the file it replaces at its destination; 0: a new file
  bool copied = false;        // put in place by a copy even within one file system
  bool keepsSource = false;   // that copy leaves its source where it is
  bool stays = false;         // not put in place by the apply (it waits in the update folder)
};

// Room the download still takes: each file rounded up to whole blocks, less what its target
// already takes (the bytes of a partial file are written over, never beside).
std::int64_t DownloadNeed(const std::vector<PlannedFile>& files, std::uint64_t blockSize);

// The most room the apply takes at any moment on the destination's file system, beyond what it
// takes when the apply starts. A rename within one file system takes none and frees the
// replaced file; a copy takes the new file's room while the old one still exists, and frees the
// old one after; a copy whose source leaves the same file system frees that source too.
std::int64_t ApplyNeed(const std::vector<PlannedFile>& files, std::uint64_t blockSize,
                       bool sameFileSystem);

// What a plan puts on one file system.
struct FileSystemNeed {
  std::string folder;  // the first folder planned on it: named to the player
  util::DiskSpace space;
  std::int64_t bytes = 0;  // the plan's bytes, without the reserve
  // Bytes that must be free: the plan's and the reserve; 0 when the plan writes nothing here.
  std::uint64_t Required() const;
  bool Fits() const { return Required() <= space.freeBytes; }
};

class SpacePlan {
 public:
  // Adds `bytes` to the file system that `space` (of `folder`) describes. A folder whose space
  // is unknown gets an entry of its own that always fits: nothing is refused on a guess.
  void Add(const std::string& folder, const util::DiskSpace& space, std::int64_t bytes);
  const std::vector<FileSystemNeed>& fileSystems() const { return fileSystems_; }
  // The first file system that lacks room; null when the plan fits.
  const FileSystemNeed* Shortfall() const;
  // Bytes the plan requires on all file systems together (the figure the dialogs show).
  std::uint64_t Required() const;

 private:
  std::vector<FileSystemNeed> fileSystems_;
};

// Room taken by the file at `path` (a link counts as nothing); 0 when there is none.
std::int64_t RoomTaken(const std::string& path);

// The update in the slot of `mode`: downloaded into `updateFolder`, then put into `destination`
// (the game folder, or the launcher folder in launcher mode). Files a pre-download handed over
// already lie in the update folder and count as held.
SpacePlan PlanUpdate(const core::VersionMap& update, int mode, const std::string& updateFolder,
                     const std::string& destination);

// A pre-download of `files` into its version folder `folder` (each file named by its MD5).
SpacePlan PlanPreDownload(const core::VersionMap& files, const std::string& folder);

// `folder` made absolute, for the player's messages.
std::string AbsoluteFolder(const std::string& folder);

// The player's text for a file system that lacks room: "STRING_ERROR_DISK_SPACE" with the
// folder, the bytes needed and the bytes free.
std::string DiskSpaceText(const FileSystemNeed& need);
// The player's text when a write failed for good: the disk is full or over quota (`readOnly`
// false) or the folder is read-only. `need` is what the rest of the work still needs.
std::string WriteFailedText(const FileSystemNeed& need, bool readOnly);

}  // namespace pipeline
