/*
 * Builds a zip from a map of entries with libzip, replacing any file at that path.
 */
#include "kit/TestZip.h"

#include <zip.h>

namespace kit_test {

bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries,
              bool stored) {
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, bytes] : entries) {
    // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees it.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index =
        source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    // A successful add hands the source to the archive, so it is freed here only on failure.
    if (index < 0) zip_source_free(source);
    if (index < 0 || (stored && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                                         ZIP_CM_STORE, 0) != 0)) {
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;  // the buffers are read here, while `entries` still lives
}

}  // namespace kit_test
