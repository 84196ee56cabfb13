#include "core/VersionMap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace core {

namespace {

// 32 hexadecimal digits, turned to lowercase as digests are compared; false for any other
// text. A file entry without a real digest would install whatever a server sends.
bool NormalizeDigest(std::string& md5) {
  if (md5.size() != 32) return false;
  for (char& c : md5) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return true;
}

// The version text reaches folder names, the terminal and telemetry: short, and no byte
// that a terminal or a log would take as a command.
constexpr std::size_t kMaxVersionText = 64;
bool IsPlainVersionText(const std::string& text) {
  if (text.size() > kMaxVersionText) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // C1 controls in UTF-8: U+0080..U+009F.
    if (byte == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return false;
  }
  return true;
}

// Reads one entry; false when a member has the wrong kind.
bool ReadEntry(const Json::Value& value, FileEntry& entry, std::string& error,
               const std::string& key) {
  if (!value.isObject()) {
    error = "entry \"" + key + "\" is not an object";
    return false;
  }
  entry = FileEntry();
  if (const Json::Value* md5 = util::MemberOf(value, "md5"); md5 && !md5->isNull()) {
    if (!md5->isString()) {
      error = "\"md5\" of \"" + key + "\" is not a string";
      return false;
    }
    entry.md5 = md5->asString();
  }
  if (const Json::Value* size = util::MemberOf(value, "size"); size && !size->isNull()) {
    if (!size->isIntegral() || !size->isInt64() || size->asInt64() < 0) {
      error = "\"size\" of \"" + key + "\" is not a non-negative 64-bit integer";
      return false;
    }
    entry.size = size->asInt64();
  }
  if (key != "version" && !NormalizeDigest(entry.md5)) {
    error = "\"md5\" of \"" + key + "\" is not 32 hexadecimal digits";
    return false;
  }
  if (key == "version" && !IsPlainVersionText(entry.md5)) {
    error = "the version text is longer than " + std::to_string(kMaxVersionText) +
            " bytes or holds control characters";
    return false;
  }
  return true;
}

// Parses a decimal part as strtol does (leading blanks and a sign, trailing text ignored);
// false without digits or out of the signed 32-bit range.
bool ParsePart(const std::string& part, std::int32_t& value) {
  const char* begin = part.c_str();
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

// Compares by first, third, second part.
int Order(const GameVersion& a, const GameVersion& b) {
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  if (a.third != b.third) return a.third < b.third ? -1 : 1;
  if (a.second != b.second) return a.second < b.second ? -1 : 1;
  return 0;
}

bool KeyLess(const VersionMap::value_type& entry, std::string_view key) {
  return std::string_view(entry.first) < key;
}

// A key that names a file where another key needs a folder ("x", or "x/", beside "x/y"):
// such a map can never be put in place, the first file is in the way of the second file's
// folder on every run. `keyAt(i, buffer)` gives the i-th of `count` keys in byte order (in
// `buffer` where it is not stored as text), `lowerBound(text)` the index of the first key not
// less than `text`. Keys below a file sort after it, though not always next to it ("x-1" and
// "x.bak" come between "x" and "x/y"): the key that follows tells whether any key begins
// with this one, and only then is the folder's range looked up. The "version" entry of the
// flat shape is no file. False when no key is in the way of another; otherwise the first such
// pair in key order.
template <typename KeyAt, typename LowerBound>
bool FindFileInTheWay(std::size_t count, KeyAt keyAt, LowerBound lowerBound, std::string& file,
                      std::string& inside) {
  std::string current, following, other;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::string_view key = keyAt(i, current);
    if (key == "version" || !keyAt(i + 1, following).starts_with(key)) continue;
    std::string_view folder = key;
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) continue;
    const std::string below = std::string(folder) + "/";
    for (std::size_t j = lowerBound(below); j < count; ++j) {
      const std::string_view candidate = keyAt(j, other);
      if (!candidate.starts_with(below)) break;
      if (j == i) continue;  // "x/" itself
      file = std::string(key);
      inside = std::string(candidate);
      return true;
    }
  }
  return false;
}

std::string FileInTheWayText(const std::string& file, const std::string& inside) {
  return "file path \"" + file + "\" is also the folder of \"" + inside + "\"";
}

}  // namespace

VersionMap::VersionMap(std::initializer_list<value_type> entries) {
  for (const auto& [key, entry] : entries) insert_or_assign(key, entry);
}

VersionMap::const_iterator VersionMap::find(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

VersionMap::iterator VersionMap::find(std::string_view key) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

const FileEntry& VersionMap::at(std::string_view key) const {
  const auto it = find(key);
  if (it == end()) throw std::out_of_range("no version map entry " + std::string(key));
  return it->second;
}

FileEntry& VersionMap::operator[](std::string_view key) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
  if (it == entries_.end() || it->first != key)
    it = entries_.insert(it, value_type(std::string(key), FileEntry()));
  return it->second;
}

void VersionMap::insert_or_assign(std::string key, FileEntry entry) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(entry);
  } else {
    entries_.insert(it, value_type(std::move(key), std::move(entry)));
  }
}

void VersionMap::append(std::string key, FileEntry entry) {
  if (entries_.empty() || entries_.back().first < key) {
    entries_.emplace_back(std::move(key), std::move(entry));
  } else {
    insert_or_assign(std::move(key), std::move(entry));
  }
}

std::size_t VersionMap::erase(std::string_view key) {
  const auto it = find(key);
  if (it == entries_.end()) return 0;
  entries_.erase(it);
  return 1;
}

bool ParseVersionMap(const std::string& text, VersionMap& map, std::string& error) {
  Json::Value root;
  if (!util::ParseJsonText(text, root, error)) return false;
  if (!root.isObject()) {
    error = "the root is not an object";
    return false;
  }
  const Json::Value* source = &root;
  if (const Json::Value* list = util::MemberOf(root, "list"); list && !list->isNull())
    source = list;
  if (!source->isObject()) {
    error = "\"list\" is not an object";
    return false;
  }
  // Member names come in byte order; a file in the way of another is told before any entry.
  const std::vector<std::string> names = source->getMemberNames();
  std::string file, inside;
  if (FindFileInTheWay(
          names.size(),
          [&names](std::size_t i, std::string&) { return std::string_view(names[i]); },
          [&names](const std::string& text) {
            return static_cast<std::size_t>(std::lower_bound(names.begin(), names.end(), text) -
                                            names.begin());
          },
          file, inside)) {
    error = FileInTheWayText(file, inside);
    return false;
  }
  VersionMap parsed;
  parsed.reserve(source->size());
  for (auto it = source->begin(); it != source->end(); ++it) {
    FileEntry entry;
    std::string key = it.name();
    // Keys are joined to the game, launcher and update folders: only paths that stay inside.
    if (key != "version" && !util::IsSafeRelativePath(key)) {
      error = "file path \"" + key + "\" leaves its folder";
      return false;
    }
    if (!ReadEntry(*it, entry, error, key)) return false;
    parsed.append(std::move(key), std::move(entry));
  }
  map = std::move(parsed);
  return true;
}

std::string MapVersion(const VersionMap& map) {
  const auto it = map.find("version");
  return it == map.end() ? std::string() : it->second.md5;
}

std::string MapVersionOfText(const std::string& text, const std::string& fallback) {
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error) || !root.isObject()) return fallback;
  const Json::Value* version = util::MemberOf(root, "version");
  if (!version) return fallback;
  if (version->isString()) return version->asString();
  if (version->isObject()) {
    const Json::Value* md5 = util::MemberOf(*version, "md5");
    return md5 ? util::JsonValueText(*md5) : std::string();
  }
  return fallback;
}

bool FindMapVersion(const std::string& text, std::string& version) {
  Json::Value root;
  Json::Value member;
  std::string error;
  if (!util::ParseJsonText(text, root, error) || !util::FindJsonMember(root, "version", member))
    return false;
  if (member.isString()) {
    version = member.asString();
  } else {
    const Json::Value* md5 = util::MemberOf(member, "md5");
    version = md5 ? util::JsonValueText(*md5) : std::string();
  }
  return true;
}

std::string ReadMapVersion(const std::string& path, const std::string& fallback) {
  std::string text;
  if (!util::ReadWholeFile(path, text)) return fallback;
  return MapVersionOfText(text, fallback);
}

void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& changed,
                     std::vector<std::string>& removed) {
  changed.clear();
  if (local.empty()) {
    changed = remote;
  } else {
    // Both maps are sorted by key: one walk over both finds every match. The local entries
    // the remote map still lists leave `local`; the others stay, in order.
    auto& mine = local.entries_;
    std::size_t kept = 0;
    std::size_t at = 0;
    for (const auto& [key, entry] : remote) {
      while (at < mine.size() && mine[at].first < key) {
        if (kept != at) mine[kept] = std::move(mine[at]);
        ++kept;
        ++at;
      }
      if (at < mine.size() && mine[at].first == key) {
        if (mine[at].second.md5 != entry.md5) changed.entries_.emplace_back(key, entry);
        ++at;
      } else {
        changed.entries_.emplace_back(key, entry);
      }
    }
    for (; at < mine.size(); ++at, ++kept) {
      if (kept != at) mine[kept] = std::move(mine[at]);
    }
    mine.resize(kept);
    for (const auto& [key, entry] : mine) removed.push_back(key);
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
  const Json::Value* version = util::MemberOf(root, "version");
  const Json::Value* files = util::MemberOf(root, "fileList");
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
  if (list.version.empty() || list.files.empty()) return;
  Json::Value root(Json::objectValue);
  root["version"] = list.version;
  Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
  for (const auto& file : list.files) files.append(file);
  util::WriteFileAtomically(path, util::WriteJsonText(root));
}

}  // namespace core
