// Which skin package the kit reads: "resources.zip" beside the launcher (through a copy in
// the update folder, so an update can replace the original while it is open), else the
// package built into the executable, else the "resources/" tree on disk. UI thread, at start
// and after an update that changed the package.
#pragma once

#include <memory>
#include <string>

#include "resource/ResourceReader.h"

namespace kit {

enum class PackageSource {
  kBesideLauncher,  // "resources.zip" in the launcher folder, read through "tmp_resources.zip"
  kBuiltIn,         // the executable's resource "RESOURCES" 129
  kFolder,          // no package: files read from the launcher folder on disk
};

struct SelectedPackage {
  std::unique_ptr<ResourceReader> reader;  // never null
  PackageSource source = PackageSource::kFolder;
  // Why "resources.zip" beside the launcher was passed over although it is there; empty when it
  // was taken or is missing.
  std::string refused;
};

inline constexpr const char* kBuiltInPackageType = "RESOURCES";
inline constexpr int kBuiltInPackageNumber = 129;

// The caller closes any package it holds before calling, so the copy can be overwritten.
SelectedPackage SelectPackage(const std::string& launcherFolder, const std::string& updateFolder);
// The package built into the executable, else the disk tree: where a package beside the
// launcher cannot serve.
SelectedPackage SelectBuiltInPackage(const std::string& launcherFolder);

}  // namespace kit
