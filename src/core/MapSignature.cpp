/*
 * Makes and checks detached Ed25519 signatures for version maps. A check starts in
 * CheckMapSignature: ParseMapSignature cuts the text into lines, ReadField tests each value, and
 * the signature over those lines is verified before their values are compared with the map and the
 * clock. SignMap goes the other way and writes the same fields in the order the strict reader
 * demands, so a change to the format must touch both sides. Base64, hex and time texts each have a
 * single accepted form, which lets them be compared as plain strings.
 */
#include "core/MapSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <ctime>
#include <memory>

#include "core/VersionMap.h"

namespace core {

namespace {

// Ed25519 fixes both sizes; in base64 the 32 key bytes take 44 characters and the 64 signature
// bytes take 88.
constexpr std::size_t kRawKeySize = 32;
constexpr std::size_t kRawSignatureSize = 64;
constexpr char kAlgorithm[] = "ed25519";
// A character's position is its 6-bit value; Base64Value is the inverse and must agree with it.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// These deleters let unique_ptr free OpenSSL objects at every early return of the functions below.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// High half of the byte first, so 0x4D gives "4d". The digits must stay lowercase because
// IsLowerHex and the digest comparison accept nothing else.
std::string Hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Empty when OpenSSL fails. In CheckMapSignature an empty text cannot equal the 64 digits the
// parser insists on, so a failed hash refuses the map.
std::string Sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
    return {};
  return Hex(digest.data(), size);
}

// Packs three bytes into 24 bits and emits four 6-bit characters, with "=" for missing bytes. The
// single byte "M" (0x4D) becomes the group 0x4D0000, whose top values 19 and 16 give "TQ==".
std::string Base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kBase64[(group >> 18) & 63];
    text += kBase64[(group >> 12) & 63];
    text += left > 1 ? kBase64[(group >> 6) & 63] : '=';
    text += left > 2 ? kBase64[group & 63] : '=';
  }
  return text;
}

// "=" also yields -1, so padding is refused wherever Base64Decode does not allow for it.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Canonical base64 only: padded to a multiple of four, no blanks, unused bits zero, so one
// byte string has exactly one text.
bool Base64Decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding may fill only the last two places of the final group; anywhere else it falls
      // through and is refused.
      if (c == '=' && last && j >= 2) {
        values[j] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return false;  // data after padding
      values[j] = Base64Value(c);
      if (values[j] < 0) return false;
    }
    const std::uint32_t group =
        (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    // The bits that padding leaves over must be zero. "TQ==" gives 0x4D0000 and passes; "TR=="
    // gives 0x4D1000, would decode to the same byte, and is refused.
    if (padding == 2 && (group & 0xFFFF) != 0) return false;
    if (padding == 1 && (group & 0xFF) != 0) return false;
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return true;
}

bool IsLowerHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A decimal without sign or leading zeros that fits 63 bits.
bool ParseLength(std::string_view text, std::int64_t& value) {
  // Eighteen digits reach at most 999999999999999999, below the 63-bit limit, so the loop cannot
  // overflow.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A version text a signature can carry: not empty, no control byte, no blank at either end.
bool IsSignableVersion(std::string_view text) {
  if (text.empty() || text.size() > kMaxSignedVersion) return false;
  if (text.front() == ' ' || text.back() == ' ') return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A line break inside the version would split its line in the signature file. Bytes from 0x80
    // up pass, so UTF-8 text is allowed.
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Reports the oldest queued OpenSSL error and empties the queue, so that leftovers do not turn up
// in a later message.
std::string OpenSslError(const std::string& what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof text);
  return what + " (" + text + ")";
}

Pkey ReadPrivateKey(const std::string& pem, std::string& error) {
  // The BIO reads straight from `pem` without copying it, so the string must outlive the BIO.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) {
    error = OpenSslError("not a PEM private key");
    return nullptr;
  }
  // PEM can hold other key types, such as RSA, which the raw-key calls and fixed sizes here do not
  // fit.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    error = "the private key is not an Ed25519 key";
    return nullptr;
  }
  return key;
}

bool RawPublicKey(EVP_PKEY* key, std::string& raw) {
  raw.assign(kRawKeySize, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
  // second comparison.
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 ||
      size != kRawKeySize)
    return false;
  return true;
}

bool Verify(const std::string& rawKey, std::string_view message, const std::string& signature) {
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(rawKey.data()),
                                       rawKey.size()));
  MdCtx context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  // Ed25519 does its own hashing, so no digest is named, and it takes the whole message in one
  // call instead of in updates.
  const bool ok =
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) == 1;
  // A refused signature can leave entries in OpenSSL's error queue, which OpenSslError would
  // otherwise attach to an unrelated failure.
  ERR_clear_error();
  return ok;
}

// The field names in their order; "signature" is last.
constexpr const char* kFields[] = {"algorithm", "key-id",  "length",   "sha256",
                                   "version",   "expires", "signature"};

// `index` is the position in kFields, so the case numbers must follow that array's order. Each
// case sets `expected` whether or not the value fits; it is used only when `ok` stays false.
bool ReadField(std::string_view value, std::size_t index, MapSignature& signature,
               std::string& error) {
  bool ok = false;
  const char* expected = "";
  switch (index) {
    case 0:
      ok = value == kAlgorithm;
      expected = "algorithm \"ed25519\"";
      break;
    case 1:
      ok = IsLowerHex(value, 16);
      if (ok) signature.keyId = value;
      expected = "key-id of 16 lowercase hex digits";
      break;
    case 2:
      ok = ParseLength(value, signature.length);
      expected = "length as a decimal byte count";
      break;
    case 3:
      ok = IsLowerHex(value, 64);
      if (ok) signature.sha256 = value;
      expected = "sha256 of 64 lowercase hex digits";
      break;
    case 4:
      ok = IsSignableVersion(value);
      if (ok) signature.version = value;
      expected = "a version text without control characters";
      break;
    case 5:
      ok = ParseSignatureTime(value, signature.expires);
      expected = "expires as YYYY-MM-DDTHH:MM:SSZ";
      break;
    default:
      // Decoding alone accepts any length, so the byte count is checked as well.
      ok = Base64Decode(value, signature.signature) &&
           signature.signature.size() == kRawSignatureSize;
      expected = "signature as base64 of 64 bytes";
      break;
  }
  if (!ok) error = std::string(expected) + " expected";
  return ok;
}

std::string VersionOfMap(std::string_view map) {
  return MapVersionOfText(std::string(map), std::string());
}

}  // namespace

std::string MapKeyId(std::string_view raw) { return Sha256Hex(raw).substr(0, 16); }

// Blanks are trimmed first because Base64Decode refuses them. `key` is written only on success,
// and its id is computed from the bytes, so the two always match.
bool ParseMapPublicKey(std::string_view text, MapPublicKey& key, std::string& error) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string raw;
  if (!Base64Decode(text, raw) || raw.size() != kRawKeySize) {
    error = "a public key is base64 of 32 bytes";
    return false;
  }
  key.raw = raw;
  key.keyId = MapKeyId(raw);
  return true;
}

// Runs of separators produce no empty entries: "a, b;;c" gives a, b and c.
std::vector<std::string> SplitKeyList(std::string_view text) {
  std::vector<std::string> keys;
  std::string current;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == ',' || c == ';') {
      if (!current.empty()) keys.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is cleared before the next key is
      // collected.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) keys.push_back(std::move(current));
  return keys;
}

bool ParseMapSignature(std::string_view text, MapSignature& signature, std::string& error) {
  if (text.size() > kMaxSignatureFile) {
    error = "a signature file of at most " + std::to_string(kMaxSignatureFile) + " bytes expected";
    return false;
  }
  // Filled in place of the caller's object, which therefore stays unchanged on failure.
  MapSignature read;
  std::size_t at = 0;
  for (std::size_t index = 0; index < std::size(kFields); ++index) {
    const std::string_view name = kFields[index];
    // The last line needs its "\n" too. With "\r\n" endings the "\r" stays in the value and makes
    // the first field fail.
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      error = "line \"" + std::string(name) + ": ...\" ending in a line break expected";
      return false;
    }
    const std::string_view line = text.substr(at, end - at);
    if (line.size() < name.size() + 2 || line.substr(0, name.size()) != name ||
        line.substr(name.size(), 2) != ": ") {
      error = "line " + std::to_string(index + 1) + " \"" + std::string(name) + ": ...\" expected";
      return false;
    }
    if (!ReadField(line.substr(name.size() + 2), index, read, error)) return false;
    // `at` still points to the start of the signature line here, so the signed text is the six
    // lines before it, line breaks included. It is copied from the input, not rebuilt, because the
    // signature covers those exact bytes.
    if (index + 1 == std::size(kFields)) read.signedText = std::string(text.substr(0, at));
    at = end + 1;
  }
  // Bytes after the signature line are covered by nothing, so they are refused.
  if (at != text.size()) {
    error = "nothing after the signature line expected";
    return false;
  }
  signature = std::move(read);
  return true;
}

bool ParseSignatureTime(std::string_view text, std::int64_t& seconds) {
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return false;
  }
  auto number = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0, so 2024-02 is stored as 124 and 1.
  parts.tm_year = number(0, 4) - 1900;
  parts.tm_mon = number(5, 2) - 1;
  parts.tm_mday = number(8, 2);
  parts.tm_hour = number(11, 2);
  parts.tm_min = number(14, 2);
  parts.tm_sec = number(17, 2);
  // With earlier years excluded, a result of -1 from timegm can only mean failure, not the last
  // second of 1969.
  if (number(0, 4) < 1970) return false;
  const std::tm given = parts;
  const std::time_t value = timegm(&parts);
  // timegm normalises: a date that does not exist comes back changed.
  if (value == static_cast<std::time_t>(-1)) return false;
  // 2023-02-30 comes back as March 2 and differs in month and day. Hour 24 and second 60 are
  // refused the same way.
  if (parts.tm_year != given.tm_year || parts.tm_mon != given.tm_mon ||
      parts.tm_mday != given.tm_mday || parts.tm_hour != given.tm_hour ||
      parts.tm_min != given.tm_min || parts.tm_sec != given.tm_sec)
    return false;
  seconds = static_cast<std::int64_t>(value);
  return true;
}

// Empty when the time cannot be broken down. A year above 9999 gives a longer text that
// ParseSignatureTime refuses, which SignMap relies on.
std::string FormatSignatureTime(std::int64_t seconds) {
  const std::time_t value = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!gmtime_r(&value, &parts)) return {};
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// These texts open MapCheck::reason, so they are worded for display. The return after the switch
// serves values outside the enum.
const char* MapTrustName(MapTrust trust) {
  switch (trust) {
    case MapTrust::kVerified:
      return "verified";
    case MapTrust::kMissing:
      return "missing signature";
    case MapTrust::kDamaged:
      return "damaged signature file";
    case MapTrust::kUnknownKey:
      return "unknown key";
    case MapTrust::kBadSignature:
      return "bad signature";
    case MapTrust::kMapChanged:
      return "bad signature: the map is not the one signed";
    case MapTrust::kExpired:
      return "expired signature";
    case MapTrust::kVersionMismatch:
      return "version mismatch";
    case MapTrust::kRollback:
      return "older than the installed version";
  }
  return "unknown";
}

// The order of the tests decides which outcome is reported: a map that is both altered and expired
// gives kMapChanged. The function never returns kMissing or kRollback; those are for callers to
// set.
MapCheck CheckMapSignature(std::string_view map, std::string_view signatureText,
                           const std::vector<MapPublicKey>& keys, std::int64_t now) {
  MapCheck check;
  auto fail = [&](MapTrust trust, const std::string& details) {
    check.trust = trust;
    check.reason = std::string(MapTrustName(trust)) + (details.empty() ? "" : ": " + details);
    return check;
  };
  MapSignature signature;
  std::string error;
  if (!ParseMapSignature(signatureText, signature, error)) return fail(MapTrust::kDamaged, error);
  // Copied before verification so that a refusal can name them; until `trust` is kVerified they
  // are only what the file claims.
  check.keyId = signature.keyId;
  check.version = signature.version;
  const MapPublicKey* key = nullptr;
  // Ids only select the key; the proof is the verification below. If two entries share an id, the
  // last one is used.
  for (const auto& known : keys)
    if (known.keyId == signature.keyId) key = &known;
  if (!key) return fail(MapTrust::kUnknownKey, "key-id " + signature.keyId);
  if (!Verify(key->raw, signature.signedText, signature.signature))
    return fail(MapTrust::kBadSignature, "key-id " + signature.keyId);
  // Length is compared before the hash because it is cheap and gives a more telling message.
  if (signature.length != static_cast<std::int64_t>(map.size()))
    return fail(MapTrust::kMapChanged,
                std::to_string(map.size()) + " bytes, signed " + std::to_string(signature.length));
  if (signature.sha256 != Sha256Hex(map)) return fail(MapTrust::kMapChanged, "other SHA-256");
  // The expiry second itself already counts as expired.
  if (now >= signature.expires)
    return fail(MapTrust::kExpired, "expired " + FormatSignatureTime(signature.expires));
  // The map's bytes are known to match by now, so a difference here means the signer named another
  // version than the map does.
  const std::string declared = VersionOfMap(map);
  if (declared != signature.version)
    return fail(MapTrust::kVersionMismatch,
                "the map says \"" + declared + "\", the signature \"" + signature.version + "\"");
  check.trust = MapTrust::kVerified;
  check.reason = "verified: key-id " + signature.keyId + ", version " + signature.version +
                 ", expires " + FormatSignatureTime(signature.expires);
  return check;
}

bool MakeMapKey(std::string& privateKeyPem, std::string& error) {
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &made) != 1) {
    error = OpenSslError("cannot make a key");
    return false;
  }
  // Ownership passes to the smart pointer at once, so the failure return below frees the key.
  Pkey key(made);
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    error = OpenSslError("cannot write the key");
    return false;
  }
  // `data` points into the BIO's own memory, so the text is copied out before the BIO is freed on
  // return.
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  privateKeyPem.assign(data, static_cast<std::size_t>(size));
  return true;
}

// A private key is enough input because OpenSSL derives the public half from it; the text produced
// is what ParseMapPublicKey reads.
bool MapPublicKeyText(const std::string& privateKeyPem, std::string& publicText,
                      std::string& error) {
  Pkey key = ReadPrivateKey(privateKeyPem, error);
  std::string raw;
  if (!key) return false;
  if (!RawPublicKey(key.get(), raw)) {
    error = OpenSslError("cannot read the public key");
    return false;
  }
  publicText = Base64Encode(raw);
  return true;
}

// Everything that can be refused is checked before the text is built, and `signatureText` is
// assigned only after signing succeeds.
bool SignMap(std::string_view map, const std::string& privateKeyPem, std::int64_t expires,
             std::string& signatureText, std::string& error, std::string_view signedVersion) {
  const std::string version =
      signedVersion.empty() ? VersionOfMap(map) : std::string(signedVersion);
  if (!IsSignableVersion(version)) {
    error =
        version.empty() ? "the map declares no version" : "the map's version text cannot be signed";
    return false;
  }
  Pkey key = ReadPrivateKey(privateKeyPem, error);
  std::string raw;
  if (!key) return false;
  if (!RawPublicKey(key.get(), raw)) {
    error = OpenSslError("cannot read the public key");
    return false;
  }
  const std::string expiresText = FormatSignatureTime(expires);
  std::int64_t check = 0;
  // Reads the text back with the reader's own rules, so an expiry before 1970 or after 9999 fails
  // here and not later at the launcher.
  if (!ParseSignatureTime(expiresText, check)) {
    error = "the expiry cannot be written";
    return false;
  }
  // Names, order, the ": " separator and the line breaks must match kFields and ParseMapSignature
  // exactly, because these bytes are what gets signed.
  std::string text = std::string("algorithm: ") + kAlgorithm + "\n";
  text += "key-id: " + MapKeyId(raw) + "\n";
  text += "length: " + std::to_string(map.size()) + "\n";
  text += "sha256: " + Sha256Hex(map) + "\n";
  text += "version: " + version + "\n";
  text += "expires: " + expiresText + "\n";
  std::string signature(kRawSignatureSize, '\0');
  // Passed in as the room available and returned as the length written; anything other than 64 is
  // treated as a failure.
  std::size_t size = signature.size();
  MdCtx context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1 ||
      size != kRawSignatureSize) {
    error = OpenSslError("cannot sign");
    return false;
  }
  // Added after signing, since a signature cannot cover its own line.
  text += "signature: " + Base64Encode(signature) + "\n";
  signatureText = std::move(text);
  return true;
}

}  // namespace core
