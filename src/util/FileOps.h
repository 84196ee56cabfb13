// Whole-file reads and writes, folder creation, listing and deletion. Callable from any
// thread; they keep no state but the temporaries in use (OwnNames.h). Failures are returned,
// never thrown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace util {

// Reads the whole file in binary mode. False when it cannot be opened or read, or is not a
// regular file (a FIFO or a device is never waited on).
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Writes the bytes in binary mode, truncating any old content. A file that cannot be opened
// is left alone; the result tells whether every byte was written. A symbolic link at `path`
// is never followed (the write fails): no file outside the launcher's folders is written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

enum class Durability {
  kSynced,      // the new content reaches the disk before the rename: survives a power loss
  kRenameOnly,  // survives a crash of the process; records rewritten every second use this
};

// Writes to a temporary name in the same folder and renames it over `path`, so a crash leaves
// either the old or the new content. `mode` is the permission of the new file. A symbolic link
// at `path` is replaced, never written through. The temporary has the launcher's own shape
// (OwnNames.h): one a killed run left in the folder is removed by the first write of the next.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644,
                         Durability durability = Durability::kSynced);

// Copies `source` over `target` through a temporary file in the target's folder and a rename:
// a running executable can be replaced, and a crash never leaves a half-written target (its
// temporary goes as WriteFileAtomically's does). The target gets the source's permission bits,
// plus `extraMode`.
bool CopyFileOver(const std::string& source, const std::string& target, unsigned extraMode = 0);

// Puts `source` in place of `target`: a rename, or where that fails (across file systems, for
// example) a copy over the target and then the source deleted. True when the target holds the
// source's bytes; a failed delete of the source afterwards is not reported. The first move of
// the process into a folder removes the temporaries a killed copy left there.
bool MoveFileOver(const std::string& source, const std::string& target);

// Adds the execute permission (for everyone who may read the file) to a file.
bool MakeExecutable(const std::string& path);

// Creates every folder along the path, shortest prefix first, ignoring failures (folders that
// exist). False only for an empty path.
bool CreateFolderTree(const std::string& path);

// Deletes the folder with everything below it, depth first. Failures are passed over: a file
// that cannot be deleted keeps its folder in place. Symbolic links are removed, not followed.
void DeleteFolderTree(const std::string& folder);

bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
bool DeleteFile(const std::string& path);

struct DiskSpace {
  bool ok = false;
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;  // available to the calling user
  std::uint64_t blockSize = 0;  // the unit files take room in
  std::uint64_t device = 0;     // the file system's id: folders with the same one share room
};
// The file system holding `path` (made absolute; the nearest existing folder above it counts).
DiskSpace GetDiskSpace(const std::string& path);

// Appends to `result` the path (folder + name) of every file below `folder`: first the files
// of a folder in name order, then its sub-folders in name order. Sub-folders named in
// `excluded` are skipped at every depth. Returns the size of `result`, or -1 when `folder`
// cannot be listed.
std::int64_t ListFilesRecursive(const std::string& folder, std::vector<std::string>& result,
                                const std::vector<std::string>& excluded);

// Replaces `result` with the names of the sub-folders of `folder`, in name order.
// Returns their count, or -1 when the folder cannot be listed.
int ListSubfolders(const std::string& folder, std::vector<std::string>& result);

}  // namespace util
