/*
 * Wraps one read-only libzip archive, which the package owns from opening to destruction. Both
 * ways of opening give null on failure, so an existing package has an open archive. Lookups and
 * reads share Locate, which normalises the path first.
 */
#include "kit/Package.h"

#include <zip.h>

#include "kit/PackagePath.h"

namespace kit {

// Discarding closes the archive without writing anything back.
Package::~Package() { zip_discard(archive_); }

std::unique_ptr<Package> Package::OpenFile(const std::string& path) {
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return nullptr;
  return std::unique_ptr<Package>(new Package(archive));
}

std::unique_ptr<Package> Package::OpenMemory(const void* data, std::size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the bytes; they stay the caller's.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return nullptr;
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);  // still ours when the open failed
    return nullptr;
  }
  return std::unique_ptr<Package>(new Package(archive));
}

long long Package::Locate(const std::string& path) const {
  const auto normal = NormalizePackagePath(path);
  if (!normal) return -1;
  return zip_name_locate(archive_, normal->c_str(), 0);
}

bool Package::Contains(const std::string& path) { return Locate(path) >= 0; }

bool Package::ReadFile(const std::string& path, std::string& bytes) {
  const long long index = Locate(path);
  if (index < 0) return false;
  zip_stat_t stat;
  // The size must be known, as the buffer is allocated from it before reading.
  if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return false;
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return false;
  bytes.resize(stat.size);
  const zip_int64_t read = stat.size ? zip_fread(file, bytes.data(), stat.size) : 0;
  zip_fclose(file);
  // A short or failed read clears the buffer, so half a file is never handed out.
  if (read != static_cast<zip_int64_t>(stat.size)) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace kit
