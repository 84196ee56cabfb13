// Signing of version maps for the publisher's tools (sign-map, make-release --sign): the
// private key is read from a PEM file that stays where releases are built.
#pragma once

#include <ctime>
#include <string>

#include "core/MapSignature.h"
#include "util/FileOps.h"

namespace tools {

// "--expires" takes a date (YYYY-MM-DD, midnight UTC) or a time (YYYY-MM-DDTHH:MM:SSZ); without
// it a signature holds kDefaultSignatureDays days from now.
inline bool ParseExpiry(const std::string& text, std::int64_t& seconds) {
  if (text.size() == 10) return core::ParseSignatureTime(text + "T00:00:00Z", seconds);
  return core::ParseSignatureTime(text, seconds);
}

inline std::int64_t DefaultExpiry() {
  return static_cast<std::int64_t>(std::time(nullptr)) +
         std::int64_t{core::kDefaultSignatureDays} * 24 * 3600;
}

// Writes "<mapPath>.sig" for the map file; `summary` tells what was signed.
inline bool SignMapFile(const std::string& mapPath, const std::string& keyPath,
                        std::int64_t expires, std::string& summary, std::string& error) {
  std::string map;
  std::string key;
  if (!util::ReadWholeFile(mapPath, map)) {
    error = "cannot read " + mapPath;
    return false;
  }
  if (!util::ReadWholeFile(keyPath, key)) {
    error = "cannot read the key " + keyPath;
    return false;
  }
  std::string signature;
  if (!core::SignMap(map, key, expires, signature, error)) return false;
  if (!util::WriteFileAtomically(mapPath + ".sig", signature)) {
    error = "cannot write " + mapPath + ".sig";
    return false;
  }
  core::MapSignature read;
  std::string ignored;
  core::ParseMapSignature(signature, read, ignored);
  summary = mapPath + ".sig: key-id " + read.keyId + ", version " + read.version + ", expires " +
            core::FormatSignatureTime(read.expires);
  return true;
}

}  // namespace tools
