#include "pipeline/OfferQuery.h"

#include "pipeline/MapTrust.h"
#include "pipeline/PipelineCommon.h"
#include "transfer/HttpDownloader.h"

namespace pipeline {

namespace {

constexpr char kMapName[] = "version_map.txt";

}  // namespace

void OfferQuery::Start(transfer::MemoryResultCallback route, std::uint32_t kind, GameMap gameMap) {
  Cancel();
  route_ = std::move(route);
  kind_ = kind;
  gameMapForm_ = gameMap;
  offer_ = PublisherOffer();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  waiting_ = Step::kGate;
  request_ = downloader.RequestMemory(downloader.GateBases(), GateQuery(), "", route_, kind_);
}

bool OfferQuery::FetchPreDownloadMap() {
  if (offer_.gameVersion.empty() || offer_.preDlcAddresses.empty()) return false;
  RequestMap(offer_.preDlcAddresses, Step::kPreDownloadMap);
  return true;
}

void OfferQuery::RequestMap(const std::vector<std::string>& addresses, Step step) {
  waiting_ = step;
  request_ = RequestRemoteMap(addresses, kMapName, route_, kind_);
}

OfferQuery::Outcome OfferQuery::OnAnswer(int code, const std::string& body) {
  const Step step = waiting_;
  waiting_ = Step::kNone;
  request_ = 0;
  Outcome outcome{step, false};
  if (code < 0) {
    offer_.refused = "no answer";
    return outcome;
  }
  switch (step) {
    case Step::kGate:
      outcome.taken = TakeGate(body);
      if (outcome.taken) RequestMap(offer_.dlcAddresses, Step::kGameMap);
      break;
    case Step::kGameMap:
      outcome.taken = TakeGameMap(body);
      break;
    case Step::kPreDownloadMap:
      outcome.taken = TakePreDownloadMap(body);
      break;
    case Step::kNone:
      break;
  }
  return outcome;
}

void OfferQuery::Cancel() {
  if (request_) transfer::HttpDownloader::Instance().CancelMemoryRequest(request_);
  request_ = 0;
  waiting_ = Step::kNone;
}

bool OfferQuery::TakeGate(const std::string& body) {
  return ParseGameGateAnswer(body, offer_.dlcAddresses, offer_.preDlcAddresses, offer_.refused);
}

bool OfferQuery::TakeGameMap(const std::string& body) {
  std::string version;
  if (!core::FindMapVersion(body, version) || version.empty()) {
    offer_.refused = "the game map names no version";
    return false;
  }
  // The signature came with the map, from where the map came from.
  if (!AcceptRemoteMap(MapRole::kGame, kMapName, body, offer_.refused)) return false;
  if (gameMapForm_ == GameMap::kParsed &&
      !core::ParseVersionMap(body, offer_.gameMap, offer_.refused))
    return false;
  offer_.gameVersion = version;
  return true;
}

bool OfferQuery::TakePreDownloadMap(const std::string& body) {
  if (!AcceptRemoteMap(MapRole::kPreDownload, kMapName, body, offer_.refused) ||
      !core::ParseVersionMap(body, offer_.preDownloadMap, offer_.refused))
    return false;
  const std::string version = core::MapVersion(offer_.preDownloadMap);
  // It names the version's folder.
  if (!IsPlainName(version)) {
    offer_.refused = "the pre-download map's version is not a folder name";
    return false;
  }
  offer_.preDownloadVersion = version;
  return true;
}

bool PreDownloadIsNewer(const PublisherOffer& offer, const std::string& local) {
  return !offer.preDownloadVersion.empty() &&
         core::CompareVersions(offer.preDownloadVersion, local, offer.gameVersion) == 1;
}

}  // namespace pipeline
