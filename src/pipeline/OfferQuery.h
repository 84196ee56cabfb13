// What the publisher offers this launcher's game: the gate's addresses, the game map and the
// map of a pre-download, each map taken only once MapTrust accepted it (its signature, no
// rollback). One query serves the ready state's periodic check and `launcher-cli status`, so
// the console reports exactly what the pipeline would use.
//
// The query asks without waiting: its requests ride the transfer engine's multi handle and
// their answers come through the route given to Start, whose owner hands them to OnAnswer.
// Owned by the thread that pumps the engine (the worker; the console's own thread for status).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/VersionMap.h"
#include "transfer/MemoryRequest.h"

namespace pipeline {

struct PublisherOffer {
  std::vector<std::string> dlcAddresses;     // the gate's "DlcAddr"
  std::vector<std::string> preDlcAddresses;  // the gate's "PreDlcAddr"
  std::string gameVersion;                   // of the accepted game map; empty: none
  core::VersionMap gameMap;                  // the accepted game map, when it was asked parsed
  std::string preDownloadVersion;            // of the accepted pre-download map; empty: none
  core::VersionMap preDownloadMap;           // the accepted pre-download map
  std::string refused;                       // why the last answer was not taken
};

class OfferQuery {
 public:
  // What the query waits for.
  enum class Step : int {
    kNone = 0,            // nothing: not started, or a step ended
    kGate = 1,            // the gate's answer
    kGameMap = 2,         // the game map, from the gate's "DlcAddr"
    kPreDownloadMap = 3,  // the pre-download's map, from "PreDlcAddr"
  };
  // The step an answer ended, and whether it was taken.
  struct Outcome {
    Step step = Step::kNone;
    bool taken = false;
  };
  // Whether the game map is kept parsed (the console plans the update from it); the ready
  // state needs only its version.
  enum class GameMap : int {
    kVersionOnly = 0,  // only gameVersion is filled
    kParsed = 1,       // gameMap holds the map too
  };

  // Asks the gate; an accepted answer goes on to the game map by itself. `route` delivers the
  // answers of every request of this query; `kind` is the asking state's kind.
  void Start(transfer::MemoryResultCallback route, std::uint32_t kind,
             GameMap gameMap = GameMap::kVersionOnly);
  // After the game map was taken: asks the pre-download's map. False when the gate named no
  // pre-download address (nothing is asked).
  bool FetchPreDownloadMap();
  // The answer of the request the query waits for.
  Outcome OnAnswer(int code, const std::string& body);
  // Drops the request that runs. A map's signature already on its way may still answer; the
  // route of the state that asked drops it once that state is gone.
  void Cancel();

  Step waiting() const { return waiting_; }
  const PublisherOffer& offer() const { return offer_; }
  PublisherOffer& offer() { return offer_; }

 private:
  // Asks "version_map.txt" of `addresses`.
  void RequestMap(const std::vector<std::string>& addresses, Step step);
  bool TakeGate(const std::string& body);
  bool TakeGameMap(const std::string& body);
  bool TakePreDownloadMap(const std::string& body);

  transfer::MemoryResultCallback route_;
  std::uint32_t kind_ = 0;
  GameMap gameMapForm_ = GameMap::kVersionOnly;
  Step waiting_ = Step::kNone;
  transfer::MemoryRequestId request_ = 0;
  PublisherOffer offer_;
};

// Whether the offer's pre-download is newer than the installed game `local`, within the
// offered game version (CompareVersions gives 1).
bool PreDownloadIsNewer(const PublisherOffer& offer, const std::string& local);

}  // namespace pipeline
