// Signed version maps: a detached signature file "<map name>.sig" made where releases are
// built, with a key that never lives on the download servers. With a publisher key known, a
// remote map is used only when its signature holds. Format (docs/signed-maps.md): UTF-8
// "key: value" lines in this fixed order, each ending in "\n":
//   algorithm: ed25519
//   key-id: <16 hex: the first 8 bytes of SHA-256 of the raw 32-byte public key>
//   length: <the map's length in bytes>
//   sha256: <64 hex: SHA-256 of the map's bytes>
//   version: <the version text the map declares>
//   expires: <YYYY-MM-DDTHH:MM:SSZ>
//   signature: <base64 of the Ed25519 signature over the exact bytes of the lines above>
// These functions keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The largest signature file read; a larger one is damaged.
inline constexpr std::size_t kMaxSignatureFile = 4096;
// The longest version text a signature carries.
inline constexpr std::size_t kMaxSignedVersion = 256;
// Days a signature holds when its maker names no expiry.
inline constexpr int kDefaultSignatureDays = 90;

// A publisher's public key.
struct MapPublicKey {
  std::string raw;    // the 32 bytes of the Ed25519 key
  std::string keyId;  // 16 lowercase hex digits, MapKeyId of `raw`
};

// The key id of a raw public key: the first 8 bytes of its SHA-256, as lowercase hex.
std::string MapKeyId(std::string_view raw);
// Reads the text form of a public key (base64 of the raw 32 bytes; blanks around it are
// ignored). False with `error` for anything else.
bool ParseMapPublicKey(std::string_view text, MapPublicKey& key, std::string& error);
// Splits a list of key texts at blanks, commas and semicolons (the build setting's form).
std::vector<std::string> SplitKeyList(std::string_view text);

// A signature file as read; every field checked for form, nothing verified yet.
struct MapSignature {
  std::string keyId;         // 16 lowercase hex digits
  std::int64_t length = 0;   // the map's length in bytes
  std::string sha256;        // 64 lowercase hex digits
  std::string version;       // the map's version text
  std::int64_t expires = 0;  // seconds since 1970-01-01 UTC
  std::string signature;     // the 64 raw bytes of the Ed25519 signature
  std::string signedText;    // the bytes the signature covers: every line before "signature"
};

// Strict reader: at most kMaxSignatureFile bytes, the seven lines in their order, each once,
// "\n" endings, the algorithm "ed25519", every value in its form. False with `error` saying
// what was expected.
bool ParseMapSignature(std::string_view text, MapSignature& signature, std::string& error);

// "YYYY-MM-DDTHH:MM:SSZ" to seconds since 1970-01-01 UTC and back. The reader refuses any
// other form and dates that do not exist.
bool ParseSignatureTime(std::string_view text, std::int64_t& seconds);
std::string FormatSignatureTime(std::int64_t seconds);

// What a check of a map against its signature found.
enum class MapTrust {
  kVerified,         // a known key signed these exact bytes, in time, with this version
  kMissing,          // no signature file could be fetched
  kDamaged,          // the signature file does not read
  kUnknownKey,       // signed with a key this launcher does not know
  kBadSignature,     // the signature does not hold for its lines
  kMapChanged,       // the map's bytes are not the ones signed
  kExpired,          // the signature's expiry has passed
  kVersionMismatch,  // the map declares another version than the signature
  kRollback,         // a game version older than the installed one
};
// A short name of the outcome: "verified", "missing", "damaged signature file", ...
const char* MapTrustName(MapTrust trust);

struct MapCheck {
  MapTrust trust = MapTrust::kDamaged;
  std::string reason;   // one line for the player's terminal: the outcome and its details
  std::string keyId;    // the key the signature names (when it reads)
  std::string version;  // the version signed (when it reads)
};

// Checks `map` against the text of its signature file with `keys` at the time `now` (seconds
// since 1970-01-01 UTC). The map's version is its "version" member (MapVersionOfText).
MapCheck CheckMapSignature(std::string_view map, std::string_view signatureText,
                           const std::vector<MapPublicKey>& keys, std::int64_t now);

// Publisher side. A new Ed25519 private key as PEM (PKCS#8).
bool MakeMapKey(std::string& privateKeyPem, std::string& error);
// The public key of a PEM private key, in its text form (base64 of the raw 32 bytes).
bool MapPublicKeyText(const std::string& privateKeyPem, std::string& publicText,
                      std::string& error);
// Signs `map` with a PEM private key: the whole signature file's text. The version signed is
// the one the map declares; `version` replaces it (tests make mismatches with it). Refuses a
// version that is empty or that a signature cannot carry.
bool SignMap(std::string_view map, const std::string& privateKeyPem, std::int64_t expires,
             std::string& signatureText, std::string& error, std::string_view version = {});

}  // namespace core
