#include "kit/Package.h"

#include <zip.h>

#include "resource/PackagePath.h"

namespace kit {

namespace {

// Each read asks for this much; the buffer grows as the pieces arrive.
constexpr std::uint64_t kReadPiece = 64u << 10;

void Say(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// The sum of the sizes the entries state, counting only those a read would take (the others
// are refused on their own).
std::uint64_t StatedTotal(zip* archive) {
  std::uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxPackageEntry) continue;
    total += stat.size;  // cannot wrap: each term is at most 64 MiB
  }
  return total;
}

}  // namespace

// Discarding closes the archive without writing anything back.
Package::~Package() { zip_discard(archive_); }

std::unique_ptr<Package> Package::Adopt(zip* archive, std::string* why) {
  if (const std::uint64_t total = StatedTotal(archive); total > kMaxPackageTotal) {
    Say(why, "its entries state " + std::to_string(total) + " bytes, more than the " +
                 std::to_string(kMaxPackageTotal) + " a skin package may hold");
    zip_discard(archive);
    return nullptr;
  }
  return std::unique_ptr<Package>(new Package(archive));
}

std::unique_ptr<Package> Package::OpenFile(const std::string& path, std::string* why) {
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) {
    zip_error_t detail;
    zip_error_init_with_code(&detail, error);
    Say(why, std::string("not a readable zip archive (") + zip_error_strerror(&detail) + ")");
    zip_error_fini(&detail);
    return nullptr;
  }
  return Adopt(archive, why);
}

std::unique_ptr<Package> Package::OpenMemory(const void* data, std::size_t size, std::string* why) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    Say(why, std::string("not a readable zip archive (") + zip_error_strerror(&error) + ")");
    zip_source_free(source);  // still ours when the open failed
    zip_error_fini(&error);
    return nullptr;
  }
  zip_error_fini(&error);
  return Adopt(archive, why);
}

long long Package::Locate(const std::string& path) const {
  const auto normal = NormalizePackagePath(path);
  if (!normal) return -1;
  return zip_name_locate(archive_, normal->c_str(), 0);
}

bool Package::Contains(const std::string& path) { return Locate(path) >= 0; }

bool Package::ReadFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const long long index = Locate(path);
  if (index < 0) return false;
  zip_stat_t stat;
  if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > kMaxPackageEntry)
    return false;
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return false;
  // One piece more than stated may be asked for: an entry that inflates past its statement
  // shows it there, and no more of it is inflated.
  bool ok = true;
  char piece[kReadPiece];
  for (;;) {
    const zip_int64_t read = zip_fread(file, piece, sizeof piece);
    if (read < 0 || bytes.size() + static_cast<std::uint64_t>(read) > stat.size) {
      ok = false;
      break;
    }
    if (read == 0) break;
    bytes.append(piece, static_cast<std::size_t>(read));
  }
  zip_fclose(file);
  if (!ok || bytes.size() != stat.size) {
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
  return true;
}

}  // namespace kit
