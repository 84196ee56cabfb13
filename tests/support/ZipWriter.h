// Writes zip archives byte by byte, so a test can make the packages a damaged or hostile
// publisher would: entries whose stated size is not what they inflate to, sizes past 4 GiB
// (zip64), and real bombs of repeated bytes without holding them in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

enum class ZipMethod {
  kStored,    // the bytes as they are
  kDeflated,  // raw deflate, as archivers write it
};

struct ZipEntry {
  ZipEntry(std::string entryName, std::string content)
      : name(std::move(entryName)), bytes(std::move(content)) {}
  ZipEntry& Repeated(std::uint64_t times) { return repeat = times, *this; }
  ZipEntry& Stored() { return method = ZipMethod::kStored, *this; }
  ZipEntry& Stating(std::uint64_t size) { return statedSize = size, *this; }

  std::string name;
  std::string bytes;         // the content, `repeat` times over
  std::uint64_t repeat = 1;  // a bomb: a short text repeated
  ZipMethod method = ZipMethod::kDeflated;
  // The uncompressed size the archive states; the real size when not given.
  std::optional<std::uint64_t> statedSize;
};

// True when the archive was written to `path`.
bool WriteRawZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace testing_support
