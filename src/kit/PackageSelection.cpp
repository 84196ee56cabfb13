/*
 * Tries the skin sources in order and returns a reader together with where it came from. A package
 * beside the launcher is copied first and opened from the copy; when either step fails, the reason
 * travels with the fallback result.
 */
#include "kit/PackageSelection.h"

#include "kit/Package.h"
#include "platform/Resources.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace kit {

SelectedPackage SelectPackage(const std::string& launcherFolder, const std::string& updateFolder) {
  const std::string beside = util::JoinPath(launcherFolder, "resources.zip");
  if (!util::IsFile(beside)) return SelectBuiltInPackage(launcherFolder);
  const std::string copy = util::JoinPath(updateFolder, "tmp_resources.zip");
  // The folder has to exist before the copy is written into it.
  util::CreateFolderTree(updateFolder);
  std::string refused;
  if (!util::CopyFileOver(beside, copy)) {
    refused = "it could not be copied to " + copy;
  } else if (auto package = Package::OpenFile(copy, &refused)) {
    return {std::move(package), PackageSource::kBesideLauncher, {}};
  }
  SelectedPackage fallback = SelectBuiltInPackage(launcherFolder);
  fallback.refused = refused;
  return fallback;
}

SelectedPackage SelectBuiltInPackage(const std::string& launcherFolder) {
  if (auto bytes = platform::FindResource(kBuiltInPackageType, kBuiltInPackageNumber)) {
    if (auto package = Package::OpenMemory(bytes->data, bytes->size))
      return {std::move(package), PackageSource::kBuiltIn, {}};
  }
  // Made without checking that the folder holds a tree, so the caller gets a reader even here; a
  // missing file shows only when it is read.
  return {std::make_unique<FolderResourceReader>(launcherFolder), PackageSource::kFolder, {}};
}

}  // namespace kit
