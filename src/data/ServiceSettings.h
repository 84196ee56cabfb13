// Service settings of "save/setting.json". Read at start on the UI thread; read-only after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data {

struct ServiceSettings {
  std::string GateKey;                // gate key
  std::vector<std::string> GateURLs;  // gate base addresses
  bool QaGate = false;                // gate requests carry "&is_qa=true"
  std::string ActivityURL;
  std::int32_t RefreshInterval = 0;   // minutes between content refreshes
  std::int32_t UpdateInterval = 0;    // minutes between update checks
  std::string TrackURL;               // telemetry endpoint
};

}  // namespace data
