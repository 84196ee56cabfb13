// The skin package: a zip archive of the "resources/" tree, opened from a file or from the
// executable's built-in copy. Paths are those below the launcher folder
// ("resources/themes/default/main/skin.xml"), normalised as NormalizePackagePath says.
// An archive states each entry's size itself; a damaged or hostile one may state anything, so
// no read trusts it: an entry larger than kMaxPackageEntry is never read, the entries together
// may state at most kMaxPackageTotal, and an entry is read in pieces into memory that grows only
// with the bytes that really inflate, which must be exactly the stated size.
// UI thread only: libzip handles are not shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "resource/ResourceReader.h"

struct zip;

namespace kit {

// The shipped package holds 272 entries, 33 MB in all, the largest 16 MB (a 2x background).
inline constexpr std::uint64_t kMaxPackageEntry = 64u << 20;
inline constexpr std::uint64_t kMaxPackageTotal = 512u << 20;  // entries within the limit above

class Package : public ResourceReader {
 public:
  ~Package() override;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Null when the file is missing, not a zip archive, or its entries state more than
  // kMaxPackageTotal; `why` (when given) then says which.
  static std::unique_ptr<Package> OpenFile(const std::string& path, std::string* why = nullptr);
  // The bytes must outlive the package (the built-in resource is static data).
  static std::unique_ptr<Package> OpenMemory(const void* data, std::size_t size,
                                             std::string* why = nullptr);

  // False (and `bytes` empty) also for an entry over kMaxPackageEntry, one that inflates to
  // more or fewer bytes than it states, or one whose data is damaged.
  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool Contains(const std::string& path) override;

 private:
  explicit Package(zip* archive) : archive_(archive) {}
  static std::unique_ptr<Package> Adopt(zip* archive, std::string* why);
  long long Locate(const std::string& path) const;

  zip* archive_;
};

}  // namespace kit
