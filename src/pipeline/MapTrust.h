// Which remote version maps the pipeline may use. With no publisher key known (the build
// setting LAUNCHER_MAP_PUBLIC_KEYS empty and setting.json naming no "MapPublicKeys") every map
// that parses is used, as it always was. With a key known, a remote map counts only with a
// valid signature file "<map name>.sig" beside it on the same servers (core/MapSignature.h),
// and a game map older than the installed game is refused. Worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MapSignature.h"
#include "transfer/MemoryRequest.h"

namespace pipeline {

// The publisher keys of this launcher.
struct MapKeys {
  std::vector<core::MapPublicKey> keys;  // the key texts that read
  bool required = false;  // some key text was given, or "MapPublicKeys" named, readable or not
};
MapKeys KnownMapKeys();
bool MapSignaturesRequired();

// What a remote map is for; a game map must not move the installed game back.
enum class MapRole {
  kGame,         // "version_map.txt" of the game
  kLauncher,     // "launcher_version_map.txt"
  kPreDownload,  // "version_map.txt" of the next game version
};

// A map's answer and the signature fetched with it, delivered together.
struct RemoteMapAnswer {
  int code = 0;  // of the map's request, and what follows as in MemoryResultCallback
  std::string request;
  std::string body;
  std::string message;
  bool signatureAsked = false;    // keys were known when the map was asked
  bool signatureFetched = false;  // its signature came (then `signature` holds it)
  std::string signature;
  std::string signatureError;  // why it did not come
};
using RemoteMapCallback = std::function<void(std::shared_ptr<RemoteMapAnswer>)>;

// Asks for the map `path` from `bases` without waiting; with keys known its signature
// "<path>.sig" goes out beside it, from the same addresses in the same order. When the map came
// from another base than the first and the signature not from that same one, the signature is
// asked again from the map's base first, then from the others (a base that failed the map may
// hold an older pair). `callback` gets both once both are in, from a later Pump; a failed map
// goes at once, without its signature. The id names the map's request: cancelling it before
// the map's answer drops the callback.
transfer::MemoryRequestId RequestRemoteMapAnswer(const std::vector<std::string>& bases,
                                                 const std::string& path,
                                                 transfer::MemoryTries tries,
                                                 RemoteMapCallback callback);
// Hands `answer`, the map `path`'s, to `callback`; AcceptRemoteMap called from within it finds
// the signature that came with the map.
void DeliverRemoteMap(const RemoteMapAnswer& answer, const std::string& path,
                      const transfer::MemoryResultCallback& callback, std::uint32_t userData);
// RequestRemoteMapAnswer with every attempt, delivered at once through DeliverRemoteMap (without
// keys: the map's request alone, its answer as it came).
transfer::MemoryRequestId RequestRemoteMap(const std::vector<std::string>& bases,
                                           const std::string& path,
                                           transfer::MemoryResultCallback callback,
                                           std::uint32_t userData);

// With keys known: checks `body` against "<mapName>.sig", the one fetched with this very map
// by RequestRemoteMap (nothing is asked here: a map that came another way counts as unsigned).
// True when the map may be used (always without keys); false with `reason`, a one-line text for
// the error. Both outcomes are written to stderr.
bool AcceptRemoteMap(MapRole role, const std::string& mapName, const std::string& body,
                     std::string& reason);

}  // namespace pipeline
