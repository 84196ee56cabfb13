/*
 * Stateless lookups: a slot gives its printed name, and a pipeline mode gives its three slots.
 */
#include "core/VersionSlots.h"

namespace core {

const char* SlotName(VersionSlot slot) {
  // Indexed by the enumeration's value, so the order must match: kRemoteGame is 4 and picks
  // "_remote_game_version_".
  static constexpr const char* kNames[kVersionSlotCount] = {
      "_local_launcher_version_",    "_remote_launcher_version_",    "_update_launcher_version_",
      "_local_game_version_",        "_remote_game_version_",        "_update_game_version_",
      "_local_predownload_version_", "_remote_predownload_version_", "_update_predownload_version_",
  };
  return kNames[static_cast<std::size_t>(slot)];
}

ModeSlots SlotsOf(bool game) {
  if (game) return {VersionSlot::kLocalGame, VersionSlot::kRemoteGame, VersionSlot::kUpdateGame};
  return {VersionSlot::kLocalLauncher, VersionSlot::kRemoteLauncher, VersionSlot::kUpdateLauncher};
}

}  // namespace core
