/*
 * Serves files below a folder by normalising the relative path and joining it to the root only
 * when that succeeds; a refused path counts as a missing file.
 */
#include "resource/ResourceReader.h"

#include "resource/PackagePath.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace kit {

bool FolderResourceReader::ReadFile(const std::string& relative, std::string& bytes) {
  const auto normal = NormalizePackagePath(relative);
  if (!normal) return false;
  return util::ReadWholeFile(util::JoinPath(root_, *normal), bytes);
}

bool FolderResourceReader::Contains(const std::string& relative) {
  const auto normal = NormalizePackagePath(relative);
  return normal && util::IsFile(util::JoinPath(root_, *normal));
}

}  // namespace kit
