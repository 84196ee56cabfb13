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
    // Set before the key is parsed: a single unreadable key leaves the key list empty but
    // signatures required, so a typing error does not switch the check off.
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

// Where a map and its signature stand while they are asked together.
struct MapJoin {
  std::vector<std::string> bases;
  std::string path;
  transfer::MemoryTries tries = transfer::MemoryTries::kEvery;
  RemoteMapCallback callback;
  std::shared_ptr<RemoteMapAnswer> answer = std::make_shared<RemoteMapAnswer>();
  transfer::MemoryRequestId signatureRequest = 0;
  bool mapIn = false;
  bool signatureIn = false;
  bool askedAgain = false;
  std::string mapBase;  // where the map came from
  std::string signatureBase;
};

void AskSignature(const std::shared_ptr<MapJoin>& join, const std::vector<std::string>& bases);

// Both are in, or the map failed: the callback, unless the signature goes again first.
void Settle(const std::shared_ptr<MapJoin>& join) {
  if (!join->mapIn || !join->callback) return;
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  RemoteMapAnswer& answer = *join->answer;
  if (answer.code < 0 && answer.signatureAsked && !join->signatureIn) {
    downloader.CancelMemoryRequest(join->signatureRequest);
  } else if (answer.signatureAsked) {
    if (!join->signatureIn) return;
    const bool mapFromFirst = !join->bases.empty() && join->mapBase == join->bases.front();
    if (answer.code >= 0 && !mapFromFirst && join->signatureBase != join->mapBase &&
        !join->askedAgain) {
      // Asked again in the order of old: the map's base first, then the others.
      std::vector<std::string> bases = join->bases;
      if (const auto it = std::find(bases.begin(), bases.end(), join->mapBase); it != bases.end())
        std::rotate(bases.begin(), it, it + 1);
      join->askedAgain = true;
      join->signatureIn = false;
      AskSignature(join, bases);
      return;
    }
  }
  const RemoteMapCallback callback = std::move(join->callback);
  join->callback = nullptr;
  callback(join->answer);
}

void AskSignature(const std::shared_ptr<MapJoin>& join, const std::vector<std::string>& bases) {
  join->signatureRequest = transfer::HttpDownloader::Instance().RequestMemory(
      bases, join->path + ".sig", "",
      [join](std::uint32_t, int code, const std::string&, const char* data, std::int64_t size,
             const std::string& error) {
        RemoteMapAnswer& answer = *join->answer;
        answer.signatureFetched = code >= 0;
        answer.signature =
            code >= 0 && data ? std::string(data, static_cast<std::size_t>(size)) : "";
        answer.signatureError = error;
        join->signatureBase = transfer::HttpDownloader::Instance().AnsweringBase();
        join->signatureIn = true;
        Settle(join);
      },
      0, join->tries);
}

}  // namespace

transfer::MemoryRequestId RequestRemoteMapAnswer(const std::vector<std::string>& bases,
                                                 const std::string& path,
                                                 transfer::MemoryTries tries,
                                                 RemoteMapCallback callback) {
  auto join = std::make_shared<MapJoin>();
  join->bases = bases;
  join->path = path;
  join->tries = tries;
  join->callback = std::move(callback);
  join->answer->signatureAsked = MapSignaturesRequired();
  // Without keys no signature is asked; with keys it goes out with the map, not after it.
  const transfer::MemoryRequestId id = transfer::HttpDownloader::Instance().RequestMemory(
      bases, path, "",
      [join](std::uint32_t, int code, const std::string& request, const char* data,
             std::int64_t size, const std::string& message) {
        RemoteMapAnswer& answer = *join->answer;
        answer.code = code;
        answer.request = request;
        answer.body = data ? std::string(data, static_cast<std::size_t>(size)) : "";
        answer.message = message;
        join->mapBase = transfer::HttpDownloader::Instance().AnsweringBase();
        join->mapIn = true;
        Settle(join);
      },
      0, tries);
  if (join->answer->signatureAsked) AskSignature(join, bases);
  return id;
}

void DeliverRemoteMap(const RemoteMapAnswer& answer, const std::string& path,
                      const transfer::MemoryResultCallback& callback, std::uint32_t userData) {
  const std::string name = path + ".sig";
  const std::string mapMd5 = util::Md5OfBytes(answer.body);
  if (answer.code >= 0 && answer.signatureAsked)
    FetchedSignatures().push_back(FetchedSignature{name, mapMd5, answer.signatureFetched,
                                                   answer.signature, answer.signatureError});
  if (callback)
    callback(userData, answer.code, answer.request, answer.body.c_str(),
             static_cast<std::int64_t>(answer.body.size()), answer.message);
  // Not taken by the map's check (its state had gone): it goes with this answer.
  std::erase_if(FetchedSignatures(), [&](const FetchedSignature& left) {
    return left.name == name && left.mapMd5 == mapMd5;
  });
}

transfer::MemoryRequestId RequestRemoteMap(const std::vector<std::string>& bases,
                                           const std::string& path,
                                           transfer::MemoryResultCallback callback,
                                           std::uint32_t userData) {
  // Without keys the map goes to the callback as it came, without a copy held in between.
  if (!MapSignaturesRequired())
    return transfer::HttpDownloader::Instance().RequestMemory(bases, path, "", std::move(callback),
                                                              userData);
  return RequestRemoteMapAnswer(
      bases, path, transfer::MemoryTries::kEvery,
      [path, userData, then = std::move(callback)](std::shared_ptr<RemoteMapAnswer> answer) {
        DeliverRemoteMap(*answer, path, then, userData);
      });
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
