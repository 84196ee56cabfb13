#pragma once
// Writes the generated images into the theme folder tree, each at 1x and 2x.

#include <QImage>
#include <QSize>
#include <filesystem>
#include <functional>
#include <string>

namespace skinart {

// Draws one picture at a logical size for a scale (1 or 2) and returns it at
// logical size x scale pixels.
using Render = std::function<QImage(QSize logical, int scale)>;

class ArtWriter {
 public:
  explicit ArtWriter(std::filesystem::path themeRoot);

  // Writes `relPath` (for example "main/bg.png") at 1x and its "@2x" twin at 2x.
  void WriteScaled(const std::string& relPath, QSize logical, const Render& render);
  // Writes an image at exactly its own pixel size (application icons have one file per size).
  void WriteExact(const std::string& relPath, const QImage& image);

  int written() const { return written_; }
  int failures() const { return failures_; }

  // "main/img_logo_en.png" -> "main/img_logo_en@2x.png".
  static std::string TwoXName(const std::string& relPath);

 private:
  void Save(const std::string& relPath, const QImage& image);

  std::filesystem::path root_;
  int written_ = 0;
  int failures_ = 0;
};

}  // namespace skinart
