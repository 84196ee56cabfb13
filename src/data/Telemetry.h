// Bodies of the usage events for the publisher's tracking endpoint. The builders read no
// process-wide object: what they say about the player and the launcher comes in a
// TelemetryFacts snapshot that the caller fills (the core does, on the worker thread).
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace data {

// What the bodies say about the player, the game and the transfers, taken at one moment.
struct TelemetryFacts {
  std::string languageCode;       // the player's interface language
  std::string gid;                // the publisher's channel id of this installation
  std::string localGameVersion;   // installed game version
  std::string targetGameVersion;  // version the running update goes to
  std::string remoteVersion;      // version the server offers
  std::string gamePath;
  std::string launcherPath;
  int downloadSpeed = 4096;                // the player's download limit in KB/s
  std::int64_t minSpeed = 100000000000LL;  // slowest and fastest speed sampled, bytes/s
  std::int64_t maxSpeed = 0;
  std::string minSpeedFile;       // the file being fetched at the slowest sample
  std::int64_t freeBytes = 0;     // free space of the game folder's file system
  bool predownloadNewer = false;  // a pre-download target newer than the game exists
  bool gameRunning = false;
};

Json::Value BuildUiClick(const std::string& kind, const std::string& action);
Json::Value BuildLauncherDetail(const TelemetryFacts& facts, const std::string& actionId,
                                const std::string& speed, const std::string& size,
                                const std::string& time);
// `printInfo` "rungame" marks the game's start: it is sent empty and counts as playing.
Json::Value BuildLauncherStep(const TelemetryFacts& facts, std::string printInfo,
                              const std::string& speed, const std::string& size,
                              const std::string& actionType, const std::string& step);
Json::Value BuildSettings(const TelemetryFacts& facts, const std::string& autostart,
                          const std::string& close, int downloadLimit, int predownloadLimit);

// Computer name, "%", the CPUID hash, and "%" with the adapter hash when adapters are known.
// Computed once per process.
const std::string& MachineId();
std::uint32_t CpuHash(const std::array<std::uint32_t, 4>& registers);
// 0 adapters: no hash (false).
bool AdapterHash(const std::vector<std::vector<std::uint8_t>>& adapters, std::uint32_t& hash);

}  // namespace data
