/*
 * Collects the kept parts of a path in order and joins them again with single slashes.
 */
#include "resource/PackagePath.h"

#include <vector>

namespace kit {

std::optional<std::string> NormalizePackagePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return std::nullopt;
  if (path.size() > 1 && path[1] == ':') return std::nullopt;  // a drive letter
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // With no part left to take back the path climbs above the root: "a/../../b" fails at its
      // second "..", while "a/../b" gives "b".
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!flush()) return std::nullopt;
    } else {
      part += c;
    }
  }
  // The last part has no separator after it, so it is flushed here; "a/.." leaves no parts and
  // fails.
  if (!flush() || parts.empty()) return std::nullopt;
  std::string result;
  for (const auto& p : parts) {
    if (!result.empty()) result += '/';
    result += p;
  }
  return result;
}

std::string PackageFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace kit
