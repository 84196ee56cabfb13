// Reads skin files by their path relative to the theme folder: from the skin package when one
// is loaded, from a folder on disk otherwise. UI thread.
#pragma once

#include <string>

namespace kit {

class ResourceReader {
 public:
  virtual ~ResourceReader() = default;
  // False when the file is not there or cannot be read. `relative` never leaves the root.
  virtual bool ReadFile(const std::string& relative, std::string& bytes) = 0;
};

// Serves files below a folder on disk.
class FolderResourceReader : public ResourceReader {
 public:
  explicit FolderResourceReader(std::string root) : root_(std::move(root)) {}
  bool ReadFile(const std::string& relative, std::string& bytes) override;

 private:
  std::string root_;
};

}  // namespace kit
