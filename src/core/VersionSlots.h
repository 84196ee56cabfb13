// The nine version-map slots the worker keeps: the launcher's, the game's and the
// pre-download's maps as installed (local), as the publisher offers them (remote) and as the
// difference still to fetch (update). A slot is named by the enumeration, so a mistyped
// slot no longer compiles instead of quietly making an empty map. Worker thread.
#pragma once

#include <array>
#include <cstddef>

#include "core/VersionMap.h"

namespace core {

// In the order they are reset at start.
enum class VersionSlot : int {
  kLocalLauncher = 0,      // "_local_launcher_version_": "./launcher_version_map.txt"
  kRemoteLauncher = 1,     // "_remote_launcher_version_": the publisher's launcher map
  kUpdateLauncher = 2,     // "_update_launcher_version_": launcher files to fetch
  kLocalGame = 3,          // "_local_game_version_": the game folder's "version_map.txt"
  kRemoteGame = 4,         // "_remote_game_version_": the publisher's game map
  kUpdateGame = 5,         // "_update_game_version_": game files to fetch
  kLocalPreDownload = 6,   // "_local_predownload_version_": the pre-downloaded version's map
  kRemotePreDownload = 7,  // "_remote_predownload_version_": the next version's map
  kUpdatePreDownload = 8,  // "_update_predownload_version_": next-version files to fetch
};

inline constexpr std::size_t kVersionSlotCount = 9;

// The slot's name as diagnostics print it.
const char* SlotName(VersionSlot slot);

// The local, remote and update slots of one pipeline mode.
struct ModeSlots {
  VersionSlot local;
  VersionSlot remote;
  VersionSlot update;
};
// `game`: the game's slots, else the launcher's.
ModeSlots SlotsOf(bool game);

class VersionMaps {
 public:
  VersionMap& operator[](VersionSlot slot) { return maps_[Index(slot)]; }
  const VersionMap& operator[](VersionSlot slot) const { return maps_[Index(slot)]; }
  void Reset(VersionSlot slot) { maps_[Index(slot)].clear(); }
  // Every slot emptied and its memory given back (the worker's clean-up).
  void Clear() {
    for (VersionMap& map : maps_) map = VersionMap();
  }

 private:
  static std::size_t Index(VersionSlot slot) { return static_cast<std::size_t>(slot); }
  std::array<VersionMap, kVersionSlotCount> maps_;
};

}  // namespace core
