// Reads skin files by their path relative to a root: from the skin package when one is
// loaded, from a folder on disk otherwise. Paths may use "\" and doubled separators; they are
// normalised as NormalizePackagePath says and never leave the root. UI thread.
#pragma once

#include <string>

namespace kit {

class ResourceReader {
 public:
  virtual ~ResourceReader() = default;
  // False when the file is not there or cannot be read.
  virtual bool ReadFile(const std::string& relative, std::string& bytes) = 0;
  // Whether the file is there; readers that can tell without reading override it.
  virtual bool Contains(const std::string& relative) {
    std::string bytes;
    return ReadFile(relative, bytes);
  }
};

// Serves files below a folder on disk.
class FolderResourceReader : public ResourceReader {
 public:
  explicit FolderResourceReader(std::string root) : root_(std::move(root)) {}
  bool ReadFile(const std::string& relative, std::string& bytes) override;
  bool Contains(const std::string& relative) override;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Serves the files of another reader below one of its folders ("resources/themes/default"),
// so configuration readers can keep paths relative to the skin folder.
class SubfolderReader : public ResourceReader {
 public:
  SubfolderReader(ResourceReader& base, std::string folder)
      : base_(base), folder_(std::move(folder)) {}
  bool ReadFile(const std::string& relative, std::string& bytes) override {
    return base_.ReadFile(folder_ + "/" + relative, bytes);
  }
  bool Contains(const std::string& relative) override {
    return base_.Contains(folder_ + "/" + relative);
  }

 private:
  ResourceReader& base_;
  std::string folder_;
};

}  // namespace kit
