/*
 * Saves pictures as PNG files below a root folder and tallies successes and failures. Errors are
 * printed and counted instead of thrown, so a run goes on after a bad picture and the caller has
 * to look at failures() at the end.
 */
#include "ArtWriter.h"

#include <QImageWriter>
#include <cstdio>

namespace skinart {

ArtWriter::ArtWriter(std::filesystem::path themeRoot) : root_(std::move(themeRoot)) {}

std::string ArtWriter::TwoXName(const std::string& relPath) {
  const auto dot = relPath.rfind('.');
  if (dot == std::string::npos) return relPath + "@2x";
  return relPath.substr(0, dot) + "@2x" + relPath.substr(dot);
}

void ArtWriter::WriteScaled(const std::string& relPath, QSize logical, const Render& render) {
  for (int scale : {1, 2}) {
    QImage image = render(logical, scale);
    // A 1340x750 picture must come back as 2680x1500 at scale 2. A wrong size skips only that
    // scale; the other is still written.
    if (image.size() != logical * scale) {
      std::fprintf(stderr, "skin-art: %s at %dx is %dx%d, expected %dx%d\n", relPath.c_str(), scale,
                   image.width(), image.height(), logical.width() * scale,
                   logical.height() * scale);
      ++failures_;
      continue;
    }
    Save(scale == 1 ? relPath : TwoXName(relPath), image);
  }
}

void ArtWriter::WriteExact(const std::string& relPath, const QImage& image) {
  Save(relPath, image);
}

void ArtWriter::Save(const std::string& relPath, const QImage& image) {
  const std::filesystem::path path = root_ / relPath;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Straight (not premultiplied) ARGB is what PNG stores; converting first keeps the encoder
  // from doing it in a way that could differ between Qt versions.
  QImageWriter writer(QString::fromStdString(path.string()), "png");
  writer.setCompression(9);
  // A folder error short-circuits the test, so no write is attempted and the failure is counted
  // once.
  if (ec || !writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
    std::fprintf(stderr, "skin-art: cannot write %s: %s\n", path.string().c_str(),
                 writer.errorString().toLocal8Bit().constData());
    ++failures_;
    return;
  }
  ++written_;
}

}  // namespace skinart
