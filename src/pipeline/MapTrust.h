// Which remote version maps the pipeline may use. With no publisher key known (the build
// setting LAUNCHER_MAP_PUBLIC_KEYS empty and setting.json naming no "MapPublicKeys") every map
// that parses is used, as it always was. With a key known, a remote map counts only with a
// valid signature file "<map name>.sig" beside it on the same servers (core/MapSignature.h),
// and a game map older than the installed game is refused. Worker thread.
#pragma once

#include <cstdint>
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

// Asks for the map `path` (its name is the signature's, "<path>.sig") from `bases` without
// waiting: with keys known, its signature is asked from the same addresses once the map has
// come, and `callback` gets the map's answer after both. AcceptRemoteMap then checks the map
// against that signature without asking again.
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
