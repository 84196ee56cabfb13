// Service settings of one installation, from "save/setting.json". Every key is optional; the
// launcher never writes the file. Read at start on the UI thread; read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace data {

struct ServiceSettings {
  std::string GateKey;                // gate key; empty: the channel's built-in key form
  std::vector<std::string> GateURLs;  // gate base addresses; empty: the built-in list
  bool QaGate = false;                // gate requests carry "&is_qa=true"
  std::string ActivityURL;            // replaces the activity address of the gate answer
  std::int32_t RefreshInterval = 0;   // minutes between content refreshes (1..99, else 480)
  std::int32_t UpdateInterval = 0;    // minutes between update checks (1..99, else 720)
  std::string TrackURL;               // replaces the built-in telemetry endpoint
  std::string CaFile;                 // trusted authorities for TLS; empty: the system's store
  // Publisher keys that sign the remote version maps (base64 of the raw Ed25519 public key),
  // known besides the build's; any key known makes signatures required.
  std::vector<std::string> MapPublicKeys;
  // The proxy of every request ("http://host:port", with "user:password@" when it asks for
  // them); present, it wins over the standard proxy variables, and an empty text means no
  // proxy at all. Absent (or not a text): the variables decide.
  std::optional<std::string> Proxy;
  // The file names "MapPublicKeys" (a member of any shape, or the name in a text that does not
  // parse): signatures are required even when no key of it reads, so a key list written
  // wrong never switches the checks off.
  bool mapKeysNamed = false;
  // What of "MapPublicKeys" could not be read, for stderr; empty when all of it read.
  std::string mapKeysProblem;
};

// Parses the text over the defaults in `settings`. A text with any reader error, or a root
// that is not an object, is ignored whole (false), except that a text naming "MapPublicKeys"
// still sets mapKeysNamed. A member that is missing, null or of a kind that does not convert
// keeps its default.
bool ParseServiceSettings(const std::string& text, ServiceSettings& settings);

}  // namespace data
