// The skin package: a zip archive of the "resources/" tree, opened from a file or from the
// executable's built-in copy. Paths are those below the launcher folder
// ("resources/themes/default/main/skin.xml"), normalised as NormalizePackagePath says.
// UI thread only: libzip handles are not shared.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kit/ResourceReader.h"

struct zip;

namespace kit {

class Package : public ResourceReader {
 public:
  ~Package() override;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Null when the file is missing or not a zip archive.
  static std::unique_ptr<Package> OpenFile(const std::string& path);
  // The bytes must outlive the package (the built-in resource is static data).
  static std::unique_ptr<Package> OpenMemory(const void* data, std::size_t size);

  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool Contains(const std::string& path) override;

 private:
  explicit Package(zip* archive) : archive_(archive) {}
  long long Locate(const std::string& path) const;

  zip* archive_;
};

}  // namespace kit
