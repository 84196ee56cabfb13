// Writes small zip archives for the package tests.
#pragma once

#include <map>
#include <string>

namespace kit_test {

// Entries by path inside the archive; true when the archive was written.
bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries);

}  // namespace kit_test
