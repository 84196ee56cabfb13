// Writes small zip archives for the package tests.
#pragma once

#include <map>
#include <string>

namespace kit_test {

// Entries by path inside the archive; true when the archive was written. `stored` writes them
// uncompressed (large pictures whose bytes are all that matters).
bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries,
              bool stored = false);

}  // namespace kit_test
