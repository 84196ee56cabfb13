// make-release: writes the flat version map of a game release for publishers.
//   make-release <release folder> <version text> [--sign <private key PEM> [--expires <date>]]
// Every file below the folder (except the map, its signature and names beginning with the
// launcher's own marker ".vantora~") becomes an entry keyed by its path relative to the folder
// with '/' separators; the entry "version" carries the version text. The map is written to <release
// folder>/version_map.txt; with --sign its signature goes beside it as version_map.txt.sig (see
// sign-map).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MapSigning.h"
#include "core/VersionMap.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/OwnNames.h"
#include "util/PathText.h"

int main(int argc, char** argv) {
  std::string signingKey;
  std::int64_t expires = tools::DefaultExpiry();
  bool usage = argc < 3;
  for (int i = 3; i < argc && !usage; i += 2) {
    if (i + 1 >= argc) {
      usage = true;
    } else if (std::strcmp(argv[i], "--sign") == 0) {
      signingKey = argv[i + 1];
    } else if (std::strcmp(argv[i], "--expires") == 0) {
      usage = !tools::ParseExpiry(argv[i + 1], expires);
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: make-release <release folder> <version text> [--sign <private key PEM>"
                 " [--expires <YYYY-MM-DD>]]\n");
    return 2;
  }
  const std::string folder = util::NormalizeFolderPath(argv[1], true);
  core::GameVersion parsed;
  if (!core::ParseVersion(argv[2], parsed)) {
    std::fprintf(stderr, "make-release: \"%s\" is not a version like 10000_0_0\n", argv[2]);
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
    if (key == "version_map.txt" || key == "tmp_version_map.txt" || key == "version_map.txt.sig")
      continue;
    // The launcher keeps names of this shape for its temporaries and records (a folder copied
    // from an installed game may hold such leftovers); a map naming one would be refused.
    if (util::TakesOwnName(key)) {
      std::fprintf(stderr, "make-release: %s left out: the launcher keeps \"%s\" names\n",
                   key.c_str(), std::string(util::kOwnNameMarker).c_str());
      continue;
    }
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
  if (signingKey.empty()) return 0;
  std::string summary;
  std::string error;
  if (!tools::SignMapFile(folder + "version_map.txt", signingKey, expires, summary, error)) {
    std::fprintf(stderr, "make-release: %s\n", error.c_str());
    return 1;
  }
  std::printf("signed %s\n", summary.c_str());
  return 0;
}
