/*
 * Reads version maps and apply lists from JSON, compares maps and versions, and formats versions
 * for display. In a parsed map the entry under "version" carries the version string in its md5
 * member; DiffVersionMaps splits two such maps into entries to fetch and keys the remote lacks.
 * Versions are three numbers joined by underscores, which ParseVersion reads for CompareVersions.
 * The JSON parsers build a local result and hand it over only once the whole text is accepted, so
 * a failure leaves the caller's map or list as it was.
 */
#include "pipeline/VersionMap.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

// Reads one entry; false when a member has the wrong kind.
bool ReadEntry(const Json::Value& value, FileEntry& entry, std::string& error,
               const std::string& key) {
  if (!value.isObject()) {
    error = "entry \"" + key + "\" is not an object";
    return false;
  }
  entry = FileEntry();
  // A missing or null member is accepted and leaves the default: an empty md5 here, a size of 0
  // below.
  if (const Json::Value* md5 = value.find("md5", "md5" + 3); md5 && !md5->isNull()) {
    if (!md5->isString()) {
      error = "\"md5\" of \"" + key + "\" is not a string";
      return false;
    }
    entry.md5 = md5->asString();
  }
  if (const Json::Value* size = value.find("size", "size" + 4); size && !size->isNull()) {
    if (!size->isIntegral() || !size->isInt64() || size->asInt64() < 0) {
      error = "\"size\" of \"" + key + "\" is not a non-negative 64-bit integer";
      return false;
    }
    entry.size = size->asInt64();
  }
  return true;
}

// Parses a decimal part as strtol does (leading blanks and a sign, trailing text ignored);
// false without digits or out of the signed 32-bit range.
bool ParsePart(const std::string& part, std::int32_t& value) {
  const char* begin = part.c_str();
  char* end = nullptr;
  // strtoll leaves errno alone on success, so a stale ERANGE would make a good number look out of
  // range.
  errno = 0;
  const long long number = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

// Compares by first, third, second part.
int Order(const GameVersion& a, const GameVersion& b) {
  // The third part outranks the second: 1_5_2 is below 1_3_4, because 2 < 4 decides before 5 and 3
  // are looked at.
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  if (a.third != b.third) return a.third < b.third ? -1 : 1;
  if (a.second != b.second) return a.second < b.second ? -1 : 1;
  return 0;
}

}  // namespace

bool ParseVersionMap(const std::string& text, VersionMap& map, std::string& error) {
  Json::Value root;
  if (!util::ParseJsonText(text, root, error)) return false;
  if (!root.isObject()) {
    error = "the root is not an object";
    return false;
  }
  const Json::Value* source = &root;
  // Without a "list" the root itself is the map, and then each of its members has to be an object
  // or ReadEntry refuses the text.
  if (const Json::Value* list = root.find("list", "list" + 4); list && !list->isNull())
    source = list;
  if (!source->isObject()) {
    error = "\"list\" is not an object";
    return false;
  }
  VersionMap parsed;
  for (auto it = source->begin(); it != source->end(); ++it) {
    FileEntry entry;
    const std::string key = it.name();
    if (!ReadEntry(*it, entry, error, key)) return false;
    // JsonCpp walks object members in key order, so the end is the right hint and each insertion
    // is cheap. A wrong hint would cost time, not correctness.
    parsed.emplace_hint(parsed.end(), key, std::move(entry));
  }
  map = std::move(parsed);
  return true;
}

std::string MapVersion(const VersionMap& map) {
  const auto it = map.find("version");
  return it == map.end() ? std::string() : it->second.md5;
}

// Looks at the root's own "version" only, which may be a string or an object with "md5". An object
// without "md5" gives an empty string, not the fallback.
std::string MapVersionOfText(const std::string& text, const std::string& fallback) {
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error) || !root.isObject()) return fallback;
  const Json::Value* version = root.find("version", "version" + 7);
  if (!version) return fallback;
  if (version->isString()) return version->asString();
  if (version->isObject()) {
    const Json::Value* md5 = version->find("md5", "md5" + 3);
    return md5 ? util::JsonValueText(*md5) : std::string();
  }
  return fallback;
}

std::string ReadMapVersion(const std::string& path, const std::string& fallback) {
  std::string text;
  if (!util::ReadWholeFile(path, text)) return fallback;
  return MapVersionOfText(text, fallback);
}

// Consumes local: matched keys are erased, and what is left goes to removed, which is appended to
// and not cleared. With local a:1, b:2, d:4 and remote a:1, b:9, c:3, key a matches, b differs and
// c is new, so changed gets b and c and removed gets d.
void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& changed,
                     std::vector<std::string>& removed) {
  changed.clear();
  if (local.empty()) {
    changed = remote;
  } else {
    // Both maps are sorted by key: one walk over both finds every match.
    auto localIt = local.begin();
    for (const auto& [key, entry] : remote) {
      while (localIt != local.end() && localIt->first < key) ++localIt;
      if (localIt != local.end() && localIt->first == key) {
        if (localIt->second.md5 != entry.md5) changed.emplace_hint(changed.end(), key, entry);
        localIt = local.erase(localIt);
      } else {
        changed.emplace_hint(changed.end(), key, entry);
      }
    }
    for (const auto& [key, entry] : local) removed.push_back(key);
  }
  changed.erase("version");
}

bool ParseVersion(const std::string& text, GameVersion& version) {
  version = GameVersion();
  const auto parts = util::SplitText(text, '_');
  if (parts.size() != 3) return false;
  GameVersion parsed;
  if (!ParsePart(parts[0], parsed.first) || !ParsePart(parts[1], parsed.second) ||
      !ParsePart(parts[2], parsed.third))
    return false;
  version = parsed;
  return true;
}

int CompareVersions(const std::string& candidate, const std::string& base,
                    const std::string& reference) {
  if (candidate.empty()) return 0;
  if (base.empty()) return -1;
  GameVersion c, b, r;
  if (!ParseVersion(candidate, c)) return -2;
  if (!ParseVersion(base, b)) return -3;
  const bool haveReference = !reference.empty();
  if (haveReference && !ParseVersion(reference, r)) return -4;
  // A reference equal to the base or the candidate has no further effect. Otherwise the candidate
  // is refused by its side of the reference: base 1_0_3, candidate 1_0_5 and reference 1_0_4 give
  // -5. With reference 1_0_3 the last line decides and gives 1. toReference cannot be 0 here,
  // since equality was ruled out by the condition.
  if (haveReference && Order(r, b) != 0 && Order(r, c) != 0) {
    const int toReference = Order(c, r);
    if (toReference < 0) return -7;
    if (toReference > 0) return -5;
  }
  return Order(c, b) > 0 ? 1 : -6;
}

std::string FormatDisplayVersion(const std::string& text) {
  const auto parts = util::SplitText(text, '_');
  std::int32_t first = 0;
  if (parts.size() != 3 || !ParsePart(parts[0], first)) return text;
  // Splits the first part into pairs of decimal digits and puts the third part before the second.
  // "1020304_7_8" gives 1, 2, 3 and 4, so "1.2.3.4.8.7"; "305_7_8" has no millions and gives
  // "0.3.5.8.7".
  std::int64_t n = first;
  std::string out;
  if (n >= 1000000) {
    out += std::to_string(n / 1000000) + ".";
    n %= 1000000;
  }
  if (n >= 10000) {
    out += std::to_string(n / 10000) + ".";
    n %= 10000;
  } else {
    out += "0.";
  }
  if (n >= 100) {
    out += std::to_string(n / 100) + ".";
    n %= 100;
  } else {
    out += "0.";
  }
  out += std::to_string(n);
  return out + "." + parts[2] + "." + parts[1];
}

bool ParseApplyList(const std::string& text, ApplyList& list) {
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error) || !root.isObject()) return false;
  const Json::Value* version = root.find("version", "version" + 7);
  const Json::Value* files = root.find("fileList", "fileList" + 8);
  if (!version || !version->isString() || !files || !files->isArray()) return false;
  ApplyList parsed;
  parsed.version = version->asString();
  for (const Json::Value& file : *files) {
    if (!file.isString()) return false;
    parsed.files.push_back(file.asString());
  }
  list = std::move(parsed);
  return true;
}

bool ReadApplyList(const std::string& path, ApplyList& list) {
  std::string text;
  return util::ReadWholeFile(path, text) && ParseApplyList(text, list);
}

void WriteApplyList(const std::string& path, const ApplyList& list) {
  // An incomplete list writes nothing, and a file already at the path stays as it is.
  if (list.version.empty() || list.files.empty()) return;
  Json::Value root(Json::objectValue);
  root["version"] = list.version;
  Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
  for (const auto& file : list.files) files.append(file);
  util::WriteFileAtomically(path, util::WriteJsonText(root));
}

}  // namespace pipeline
