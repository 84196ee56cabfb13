// make-release: writes the flat version map of a game release for publishers.
//   make-release <release folder> <version text>
// Every file below the folder (except the map itself) becomes an entry keyed by its path
// relative to the folder with '/' separators; the entry "version" carries the version text.
// The map is written to <release folder>/version_map.txt.
#include <cstdio>
#include <string>
#include <vector>

#include "core/VersionMap.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-release <release folder> <version text>\n");
    return 2;
  }
  const std::string folder = util::NormalizeFolderPath(argv[1], true);
  core::GameVersion parsed;
  if (!core::ParseVersion(argv[2], parsed)) {
    std::fprintf(stderr, "make-release: \"%s\" is not a version like 1_0_0\n", argv[2]);
    return 2;
  }
  std::vector<std::string> files;
  if (util::ListFilesRecursive(folder, files, {}) < 0) {
    std::fprintf(stderr, "make-release: cannot list %s\n", folder.c_str());
    return 1;
  }
  Json::Value root(Json::objectValue);
  Json::Value version(Json::objectValue);
  version["md5"] = argv[2];
  root["version"] = version;
  for (const auto& path : files) {
    const std::string key = path.substr(folder.size());
    if (key == "version_map.txt" || key == "tmp_version_map.txt") continue;
    const util::Md5Result digest = util::Md5OfFile(path);
    if (!digest.ok) {
      std::fprintf(stderr, "make-release: cannot read %s\n", path.c_str());
      return 1;
    }
    Json::Value entry(Json::objectValue);
    entry["md5"] = digest.md5;
    entry["size"] = static_cast<Json::Int64>(digest.count);
    root[key] = entry;
  }
  if (!util::WriteFileAtomically(folder + "version_map.txt", util::WriteJsonText(root))) {
    std::fprintf(stderr, "make-release: cannot write the map\n");
    return 1;
  }
  std::printf("%u files, version %s\n", root.size() - 1, argv[2]);
  return 0;
}
