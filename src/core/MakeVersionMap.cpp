#include <fstream>

#include "core/VersionMap.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/OwnNames.h"

namespace core {

void MakeVersionMap(const std::string& versionText) {
  std::vector<std::string> candidates{"./launcher.exe",
                                      "./resources.zip",
                                      "./SourceHanSansCNRegular.ttf",
                                      "./SourceHanSansCNBold.ttf",
                                      "./LomaN.ttf",
                                      "./LomaB.ttf"};
  util::ListFilesRecursive("./cef", candidates, {});

  Json::Value list(Json::objectValue);
  for (const auto& path : candidates) {
    // A leftover of the launcher's own (a temporary of a killed copy) is no file to publish,
    // and a map naming one would be refused.
    if (util::TakesOwnName(path.substr(2))) continue;
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open() || util::IsFolder(path)) continue;  // left out without a message
    const util::Md5Result digest = util::Md5OfStream(stream);
    if (!digest.ok) continue;
    Json::Value entry(Json::objectValue);
    entry["md5"] = digest.md5;
    entry["size"] = static_cast<Json::Int64>(digest.count);
    list[path.substr(2)] = entry;  // the key drops the leading "./"
  }
  Json::Value root(Json::objectValue);
  root["version"] = versionText.empty() ? "1.0.0" : versionText;
  root["list"] = list;
  util::WriteFileAtomically("./launcher_version_map.txt", util::WriteJsonText(root));
}

}  // namespace core
