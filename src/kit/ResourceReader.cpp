/*
 * Serves files below the root folder, refusing an unsafe relative path before touching the disk.
 */
#include "kit/ResourceReader.h"

#include "util/FileOps.h"
#include "util/PathText.h"

namespace kit {

bool FolderResourceReader::ReadFile(const std::string& relative, std::string& bytes) {
  if (!util::IsSafeRelativePath(relative)) return false;
  return util::ReadWholeFile(util::JoinPath(root_, relative), bytes);
}

}  // namespace kit
