// A version map in memory: file key ("/" separators) to MD5 and size, ordered by key bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pipeline {

struct FileEntry {
  std::string md5;        // 32 lowercase hexadecimal digits
  std::int64_t size = 0;  // bytes; 64-bit so files of 2 GiB and more are described right
};

using VersionMap = std::map<std::string, FileEntry>;

}  // namespace pipeline
