#include "pipeline/MapTrust.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

#include "core/LauncherCore.h"
#include "core/VersionMap.h"
#include "transfer/HttpDownloader.h"
#include "util/Diagnostics.h"
#include "util/Md5.h"

#ifndef LAUNCHER_MAP_PUBLIC_KEYS
#define LAUNCHER_MAP_PUBLIC_KEYS ""
#endif

namespace pipeline {

namespace {

constexpr char kComponent[] = "map signature";

void AddKeys(const std::vector<std::string>& texts, MapKeys& known) {
  for (const auto& text : texts) {
    if (text.empty()) continue;
    known.required = true;
    core::MapPublicKey key;
    std::string error;
    if (core::ParseMapPublicKey(text, key, error))
      known.keys.push_back(std::move(key));
    else
      util::Diagnose(kComponent, "a configured public key is ignored: " + error);
  }
}

// A setting that does not read is said once, not at every map of the run.
void ReportOnce(const std::string& problem) {
  static std::mutex mutex;
  static std::string reported;
  std::lock_guard lock(mutex);
  if (problem == reported) return;
  reported = problem;
  util::Diagnose(kComponent, problem + "; signatures stay required");
}

// The signature that came with a map asked through RequestRemoteMap, until that map is checked.
struct FetchedSignature {
  std::string name;    // "<map name>.sig"
  std::string mapMd5;  // of the map it came with: another map never takes it
  bool fetched = false;
  std::string text;
  std::string error;
};
std::vector<FetchedSignature>& FetchedSignatures() {
  static std::vector<FetchedSignature> fetched;  // worker thread
  return fetched;
}

// The text of the signature file fetched with this very map, or false when none came with it.
// Nothing is asked here: a map that came without its signature counts as unsigned.
bool TakeFetchedSignature(const std::string& name, const std::string& body, std::string& text,
                          std::string& error) {
  std::vector<FetchedSignature>& fetchedList = FetchedSignatures();
  const std::string mapMd5 = util::Md5OfBytes(body);
  for (auto it = fetchedList.begin(); it != fetchedList.end(); ++it) {
    if (it->name != name || it->mapMd5 != mapMd5) continue;
    const bool came = it->fetched;
    text = std::move(it->text);
    error = std::move(it->error);
    fetchedList.erase(it);
    return came;
  }
  error = "not fetched with the map";
  return false;
}

}  // namespace

transfer::MemoryRequestId RequestRemoteMap(const std::vector<std::string>& bases,
                                           const std::string& path,
                                           transfer::MemoryResultCallback callback,
                                           std::uint32_t userData) {
  auto then = std::make_shared<transfer::MemoryResultCallback>(std::move(callback));
  return transfer::HttpDownloader::Instance().RequestMemory(
      bases, path, "",
      [path, bases, then](std::uint32_t user, int code, const std::string& request,
                          const char* data, std::int64_t size, const std::string& message) {
        if (code < 0 || !MapSignaturesRequired()) {
          if (*then) (*then)(user, code, request, data, size, message);
          return;
        }
        // The map waits here for its signature, asked from where the map came from first (a
        // base that failed the map may hold an older pair), then from the others.
        transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
        std::vector<std::string> sigBases = bases;
        const std::string answered = downloader.AnsweringBase();
        if (const auto it = std::find(sigBases.begin(), sigBases.end(), answered);
            it != sigBases.end())
          std::rotate(sigBases.begin(), it, it + 1);
        auto map = std::make_shared<const std::string>(data ? std::string(data, size) : "");
        downloader.RequestMemory(
            sigBases, path + ".sig", "",
            [path, map, then, user, code, request, message](
                std::uint32_t, int sigCode, const std::string&, const char* sigData,
                std::int64_t sigSize, const std::string& sigError) {
              FetchedSignature signature{
                  path + ".sig", util::Md5OfBytes(*map), sigCode >= 0, {}, sigError};
              if (signature.fetched && sigData)
                signature.text.assign(sigData, static_cast<std::size_t>(sigSize));
              FetchedSignatures().push_back(std::move(signature));
              if (*then)
                (*then)(user, code, request, map->c_str(), static_cast<std::int64_t>(map->size()),
                        message);
              // Not taken by the map's check (its state had gone): it goes with this answer.
              std::erase_if(FetchedSignatures(), [&](const FetchedSignature& left) {
                return left.name == path + ".sig" && left.mapMd5 == util::Md5OfBytes(*map);
              });
            },
            0);
      },
      userData);
}

MapKeys KnownMapKeys() {
  MapKeys known;
  const data::ServiceSettings& settings = core::LauncherCore::Instance().Service();
  AddKeys(core::SplitKeyList(LAUNCHER_MAP_PUBLIC_KEYS), known);
  AddKeys(settings.MapPublicKeys, known);
  // A key list that does not read still asks for signed maps: fail closed.
  if (settings.mapKeysNamed) known.required = true;
  if (!settings.mapKeysProblem.empty()) ReportOnce(settings.mapKeysProblem);
  return known;
}

bool MapSignaturesRequired() { return KnownMapKeys().required; }

bool AcceptRemoteMap(MapRole role, const std::string& mapName, const std::string& body,
                     std::string& reason) {
  const MapKeys known = KnownMapKeys();
  if (!known.required) return true;
  const std::string signatureName = mapName + ".sig";
  std::string signature;
  std::string error;
  core::MapCheck check;
  if (!TakeFetchedSignature(signatureName, body, signature, error)) {
    check.trust = core::MapTrust::kMissing;
    check.reason = std::string(core::MapTrustName(check.trust)) + ": " + signatureName + " " +
                   util::SafeExcerpt(error, 80);
  } else {
    check = core::CheckMapSignature(body, signature, known.keys,
                                    static_cast<std::int64_t>(std::time(nullptr)));
  }
  if (check.trust == core::MapTrust::kVerified && role == MapRole::kGame) {
    // A replayed older map must not move the player back to an older release: older than the
    // installed map says, or than the newest version installed here (the game folder's map can
    // be lost or damaged while its files stay).
    const core::LauncherCore& core = core::LauncherCore::Instance();
    std::string installed = core.Snapshot().localGameVersion.Get();
    const std::string highest = core.HighestInstalledGameVersion();
    if (installed.empty() || core::CompareVersions(highest, installed, "") == 1)
      installed = highest;
    if (!installed.empty() && core::CompareVersions(installed, check.version, "") == 1) {
      check.trust = core::MapTrust::kRollback;
      check.reason = std::string(core::MapTrustName(check.trust)) + ": " + check.version +
                     " is older than " + installed;
    }
  }
  if (check.trust == core::MapTrust::kVerified) {
    util::Diagnose(kComponent, mapName + " " + check.reason);
    return true;
  }
  reason = check.reason;
  util::Diagnose(kComponent, mapName + " refused: " + check.reason);
  return false;
}

}  // namespace pipeline
