/*
 * Tries each source in turn and falls through when one cannot be opened, so a damaged archive
 * beside the launcher does not stop the start.
 */
#include "kit/PackageSelection.h"

#include "kit/Package.h"
#include "platform/Resources.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace kit {

SelectedPackage SelectPackage(const std::string& launcherFolder, const std::string& updateFolder) {
  const std::string beside = util::JoinPath(launcherFolder, "resources.zip");
  if (util::IsFile(beside)) {
    const std::string copy = util::JoinPath(updateFolder, "tmp_resources.zip");
    // The copy needs this folder; if creating it fails, the copying fails and the next source is
    // tried.
    util::CreateFolderTree(updateFolder);
    if (util::CopyFileOver(beside, copy)) {
      if (auto package = Package::OpenFile(copy))
        return {std::move(package), PackageSource::kBesideLauncher};
    }
  }
  if (auto bytes = platform::FindResource(kBuiltInPackageType, kBuiltInPackageNumber)) {
    if (auto package = Package::OpenMemory(bytes->data, bytes->size))
      return {std::move(package), PackageSource::kBuiltIn};
  }
  // Opens nothing yet: missing files show only when they are read.
  return {std::make_unique<FolderResourceReader>(launcherFolder), PackageSource::kFolder};
}

}  // namespace kit
