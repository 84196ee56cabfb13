#include "core/VersionMap.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace core {

namespace {

// Parses a decimal part as strtol does (leading blanks and a sign, trailing text ignored);
// false without digits or out of the signed 32-bit range.
bool ParsePart(const std::string& part, std::int32_t& value) {
  const char* begin = part.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long long number = std::strtoll(begin, &end, 10);
  // The value is read as long long so that the 32-bit limits can be tested before the cast:
  // 2147483648 is refused instead of wrapping. An empty part leaves end at begin and fails too,
  // while "7abc" gives 7.
  if (end == begin || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

// Compares by first, third, second part.
int Order(const GameVersion& a, const GameVersion& b) {
  // The third part outranks the second: 5_9_1 comes before 5_1_2, because 1 < 2 is decided before
  // 9 and 1 are looked at.
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  if (a.third != b.third) return a.third < b.third ? -1 : 1;
  if (a.second != b.second) return a.second < b.second ? -1 : 1;
  return 0;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each byte as a hexadecimal digit, -1 for other bytes; lowercase only, and any
// case.
struct HexDigitTables {
  std::int8_t lower[256];
  std::int8_t anyCase[256];
};
constexpr HexDigitTables kHexDigitValues = [] {
  HexDigitTables tables{};
  for (int c = 0; c < 256; ++c) tables.lower[c] = tables.anyCase[c] = -1;
  for (int i = 0; i < 10; ++i)
    tables.lower['0' + i] = tables.anyCase['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    tables.lower['a' + i] = tables.anyCase['a' + i] = static_cast<std::int8_t>(10 + i);
    tables.anyCase['A' + i] = static_cast<std::int8_t>(10 + i);
  }
  return tables;
}();

// Compares the texts a1 + a2 and b1 + b2 byte by byte, as std::string compares.
int CompareJoined(std::string_view a1, std::string_view a2, std::string_view b1,
                  std::string_view b2) {
  for (;;) {
    if (a1.empty()) {
      if (a2.empty()) return b1.empty() && b2.empty() ? 0 : -1;
      a1 = a2;
      a2 = {};
    }
    if (b1.empty()) {
      if (b2.empty()) return 1;
      b1 = b2;
      b2 = {};
    }
    const std::size_t n = std::min(a1.size(), b1.size());
    const int c = std::memcmp(a1.data(), b1.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
    a1.remove_prefix(n);
    b1.remove_prefix(n);
  }
}

// A key that names a file where another key needs a folder ("x", or "x/", beside "x/y"):
// such a map can never be put in place, the first file is in the way of the second file's
// folder on every run. `keyAt(i, buffer)` gives the i-th of `count` keys in byte order (in
// `buffer` where it is not stored as one text), `lowerBound(text)` the index of the first key
// not less than `text`. Keys below a file sort after it, though not always next to it ("x-1"
// and "x.bak" come between "x" and "x/y"): the key that follows tells whether any key begins
// with this one, and only then is the folder's range looked up. The "version" entry of the
// flat shape is no file. False when no key is in the way of another; otherwise the first such
// pair in key order.
template <typename KeyAt, typename LowerBound>
bool FindFileInTheWayOf(std::size_t count, KeyAt keyAt, LowerBound lowerBound, std::string& file,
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

}  // namespace

bool DigestFromHex(std::string_view text, DigestCase digits, std::uint8_t (&bytes)[16]) {
  if (text.size() != 32) return false;
  const std::int8_t* value =
      digits == DigestCase::kAnyCase ? kHexDigitValues.anyCase : kHexDigitValues.lower;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = value[static_cast<unsigned char>(text[2 * i])];
    const int low = value[static_cast<unsigned char>(text[2 * i + 1])];
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// --- VersionMap: the stored form ---

VersionMap::VersionMap(std::initializer_list<value_type> entries) {
  for (const auto& [key, entry] : entries) insert_or_assign(key, entry);
}

void VersionMap::clear() { *this = VersionMap(); }

std::string_view VersionMap::FolderOf(const Slot& slot) const {
  const Folder& folder = folders_[slot.folder];
  return std::string_view(text_).substr(folder.offset, folder.length);
}

std::string_view VersionMap::NameOf(const Slot& slot) const {
  return std::string_view(text_).substr(slot.name, slot.nameLength & ~kTextDigest);
}

std::string_view VersionMap::TextDigestOf(const Slot& slot) const {
  return std::string_view(text_).substr(slot.md5.text.offset, slot.md5.text.length);
}

void VersionMap::KeyOf(std::size_t index, std::string& key) const {
  const Slot& slot = slots_[index];
  key.assign(FolderOf(slot)).append(NameOf(slot));
}

void VersionMap::Load(std::size_t index, value_type& entry) const {
  const Slot& slot = slots_[index];
  KeyOf(index, entry.first);
  std::string& md5 = entry.second.md5;
  if (slot.nameLength & kTextDigest) {
    md5.assign(TextDigestOf(slot));
  } else {
    md5.resize(32);
    for (std::size_t i = 0; i < 16; ++i) {
      md5[2 * i] = kHexDigits[slot.md5.bytes[i] >> 4];
      md5[2 * i + 1] = kHexDigits[slot.md5.bytes[i] & 15];
    }
  }
  entry.second.size = slot.size;
}

VersionMap::const_iterator::reference VersionMap::const_iterator::operator*() const {
  if (loaded_ != index_) {
    map_->Load(index_, current_);
    loaded_ = index_;
  }
  return current_;
}

int VersionMap::Compare(const Slot& slot, std::string_view key) const {
  return CompareJoined(FolderOf(slot), NameOf(slot), key, {});
}

std::size_t VersionMap::LowerBound(std::string_view key) const {
  const auto it = std::lower_bound(
      slots_.begin(), slots_.end(), key,
      [this](const Slot& slot, std::string_view wanted) { return Compare(slot, wanted) < 0; });
  return static_cast<std::size_t>(it - slots_.begin());
}

std::uint64_t VersionMap::StoreText(std::string_view text) {
  const std::uint64_t offset = text_.size();
  text_.append(text);
  return offset;
}

std::uint32_t VersionMap::InternFolder(std::string_view folder) {
  if (folder.empty()) return 0;
  for (const std::uint32_t index : recentFolders_) {
    const Folder& known = folders_[index];
    if (index != 0 && std::string_view(text_).substr(known.offset, known.length) == folder)
      return index;
  }
  const auto index = static_cast<std::uint32_t>(folders_.size());
  folders_.push_back(Folder{StoreText(folder), folder.size()});
  recentFolders_[nextRecent_] = index;
  nextRecent_ = (nextRecent_ + 1) % std::size(recentFolders_);
  return index;
}

VersionMap::Slot VersionMap::MakeSlot(std::string_view key, std::int64_t size) {
  const std::size_t slash = key.rfind('/');
  const std::size_t split = slash == std::string_view::npos ? 0 : slash + 1;
  Slot slot;
  slot.size = size;
  slot.folder = InternFolder(key.substr(0, split));
  slot.name = StoreText(key.substr(split));
  slot.nameLength = static_cast<std::uint32_t>(key.size() - split);
  return slot;
}

VersionMap::Slot VersionMap::MakeSlot(std::string_view key, std::string_view md5,
                                      std::int64_t size) {
  Slot slot = MakeSlot(key, size);
  // Only lowercase digits are kept as bytes: any other text reads back as it was given.
  if (!DigestFromHex(md5, DigestCase::kLowercase, slot.md5.bytes)) {
    slot.nameLength |= kTextDigest;
    slot.md5.text.offset = StoreText(md5);
    slot.md5.text.length = md5.size();
  }
  return slot;
}

VersionMap::Slot VersionMap::CopySlot(const VersionMap& from, const Slot& source) {
  Slot slot = source;
  slot.folder = InternFolder(from.FolderOf(source));
  slot.name = StoreText(from.NameOf(source));
  if (source.nameLength & kTextDigest) slot.md5.text.offset = StoreText(from.TextDigestOf(source));
  return slot;
}

VersionMap::const_iterator VersionMap::find(std::string_view key) const {
  const std::size_t at = LowerBound(key);
  return at < slots_.size() && Compare(slots_[at], key) == 0 ? const_iterator(this, at) : end();
}

FileEntry VersionMap::at(std::string_view key) const {
  const auto it = find(key);
  if (it == end()) throw std::out_of_range("no version map entry " + std::string(key));
  return it->second;
}

void VersionMap::insert_or_assign(std::string_view key, const FileEntry& entry) {
  const std::size_t at = LowerBound(key);
  const Slot slot = MakeSlot(key, entry.md5, entry.size);
  if (at < slots_.size() && Compare(slots_[at], key) == 0) {
    slots_[at] = slot;  // the old texts stay unused in text_ until the map is made anew
  } else {
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), slot);
  }
}

void VersionMap::append(std::string_view key, const FileEntry& entry) {
  if (slots_.empty() || Compare(slots_.back(), key) < 0) {
    slots_.push_back(MakeSlot(key, entry.md5, entry.size));
  } else {
    insert_or_assign(key, entry);
  }
}

std::size_t VersionMap::erase(std::string_view key) {
  const std::size_t at = LowerBound(key);
  if (at >= slots_.size() || Compare(slots_[at], key) != 0) return 0;
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(at));
  return 1;
}

void VersionMap::AddUnsorted(std::string_view key, std::string_view md5, std::int64_t size) {
  // A key below the one before starts a new ascending run.
  if (!slots_.empty() && Compare(slots_.back(), key) > 0) runStarts_.push_back(slots_.size());
  slots_.push_back(MakeSlot(key, md5, size));
}

void VersionMap::AddUnsorted(std::string_view key, const std::uint8_t (&digest)[16],
                             std::int64_t size) {
  if (!slots_.empty() && Compare(slots_.back(), key) > 0) runStarts_.push_back(slots_.size());
  Slot slot = MakeSlot(key, size);
  std::memcpy(slot.md5.bytes, digest, sizeof digest);
  slots_.push_back(slot);
}

void VersionMap::SortAdded() {
  if (runStarts_.empty() && slots_.size() < 2) return;
  const auto compare = [this](const Slot& a, const Slot& b) {
    return CompareJoined(FolderOf(a), NameOf(a), FolderOf(b), NameOf(b));
  };
  // Runs merged pairwise, each merge keeping equal keys in the order they came: a text in key
  // order costs one pass, one with its "version" member first (as many tools write it) one
  // merge, and any other order no more than a merge sort.
  std::vector<std::size_t> bounds{0};
  bounds.insert(bounds.end(), runStarts_.begin(), runStarts_.end());
  bounds.push_back(slots_.size());
  runStarts_ = std::vector<std::size_t>();
  const auto less = [&compare](const Slot& a, const Slot& b) { return compare(a, b) < 0; };
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    std::size_t run = 0;
    for (; run + 2 < bounds.size(); run += 2) {
      std::inplace_merge(slots_.begin() + static_cast<std::ptrdiff_t>(bounds[run]),
                         slots_.begin() + static_cast<std::ptrdiff_t>(bounds[run + 1]),
                         slots_.begin() + static_cast<std::ptrdiff_t>(bounds[run + 2]), less);
      merged.push_back(bounds[run + 2]);
    }
    if (run + 1 < bounds.size() && merged.back() != bounds.back()) merged.push_back(bounds.back());
    bounds = std::move(merged);
  }
  // Of equal keys the last added counts.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (kept > 0 && compare(slots_[kept - 1], slots_[i]) == 0) {
      slots_[kept - 1] = slots_[i];
    } else {
      slots_[kept++] = slots_[i];
    }
  }
  slots_.resize(kept);
}

bool VersionMap::SameDigest(const Slot& mine, const VersionMap& other, const Slot& theirs) const {
  const bool text = mine.nameLength & kTextDigest;
  if (text != static_cast<bool>(theirs.nameLength & kTextDigest)) return false;
  if (text) return TextDigestOf(mine) == other.TextDigestOf(theirs);
  return std::memcmp(mine.md5.bytes, theirs.md5.bytes, 16) == 0;
}

bool VersionMap::operator==(const VersionMap& other) const {
  if (slots_.size() != other.slots_.size()) return false;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& mine = slots_[i];
    const Slot& theirs = other.slots_[i];
    if (mine.size != theirs.size || !SameDigest(mine, other, theirs) ||
        CompareJoined(FolderOf(mine), NameOf(mine), other.FolderOf(theirs), other.NameOf(theirs)) !=
            0)
      return false;
  }
  return true;
}

bool VersionMap::FindFileInTheWay(std::string& file, std::string& inside) const {
  return FindFileInTheWayOf(
      slots_.size(),
      [this](std::size_t i, std::string& buffer) {
        KeyOf(i, buffer);
        return std::string_view(buffer);
      },
      [this](const std::string& text) { return LowerBound(text); }, file, inside);
}

bool FindFileInTheWay(const std::vector<std::string>& sortedKeys, std::string& file,
                      std::string& inside) {
  return FindFileInTheWayOf(
      sortedKeys.size(),
      [&sortedKeys](std::size_t i, std::string&) { return std::string_view(sortedKeys[i]); },
      [&sortedKeys](const std::string& text) {
        return static_cast<std::size_t>(
            std::lower_bound(sortedKeys.begin(), sortedKeys.end(), text) - sortedKeys.begin());
      },
      file, inside);
}

void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& changed,
                     std::vector<std::string>& removed) {
  changed.clear();
  if (local.empty()) {
    changed = remote;
  } else {
    // Both maps are sorted by key: one walk over both finds every match. The local entries
    // the remote map still lists leave `local`, which is made anew from the others: its
    // texts are freed with it.
    using Slot = VersionMap::Slot;
    const std::vector<Slot>& mine = local.slots_;
    VersionMap kept;
    std::size_t at = 0;
    for (const Slot& theirs : remote.slots_) {
      int order = -1;
      while (at < mine.size() &&
             (order = CompareJoined(local.FolderOf(mine[at]), local.NameOf(mine[at]),
                                    remote.FolderOf(theirs), remote.NameOf(theirs))) < 0) {
        kept.slots_.push_back(kept.CopySlot(local, mine[at]));
        ++at;
      }
      if (at < mine.size() && order == 0) {
        if (!local.SameDigest(mine[at], remote, theirs))
          changed.slots_.push_back(changed.CopySlot(remote, theirs));
        ++at;
      } else {
        changed.slots_.push_back(changed.CopySlot(remote, theirs));
      }
    }
    for (; at < mine.size(); ++at) kept.slots_.push_back(kept.CopySlot(local, mine[at]));
    local = std::move(kept);
    std::string key;
    for (std::size_t i = 0; i < local.slots_.size(); ++i) {
      local.KeyOf(i, key);
      removed.push_back(key);
    }
  }
  changed.erase("version");
}

bool ParseVersion(const std::string& text, GameVersion& version) {
  // A failed parse leaves 0, 0, 0 rather than the caller's old value, since the parts are gathered
  // in `parsed` and copied only when all three are good.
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
  // The empty checks come before parsing, so an empty candidate gives 0 even when the base is
  // empty or malformed.
  if (candidate.empty()) return 0;
  if (base.empty()) return -1;
  GameVersion c, b, r;
  if (!ParseVersion(candidate, c)) return -2;
  if (!ParseVersion(base, b)) return -3;
  const bool haveReference = !reference.empty();
  if (haveReference && !ParseVersion(reference, r)) return -4;
  // Entered only when the reference differs from both versions, so one of the two returns inside
  // is always taken. Candidate 3_0_0, base 1_0_0 and reference 2_0_0 give -5; with reference 1_0_0
  // the block is skipped and the result is 1.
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
  // The first part is cut into pairs of decimal digits from the right. 1020304 gives 1 and leaves
  // 20304, then 2 leaving 304, then 3 leaving 4. Below a million the leading number is omitted,
  // but the next two are filled with "0.", so 5_0_0 shows as 0.0.5.0.0.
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
  // The third part stands before the second, matching their rank in Order. Both are copied as text
  // without a numeric check.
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
    // One element that is not a string refuses the whole list, and `list` keeps its old content.
    // An empty array is accepted.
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
  // The member names and kinds must match what ParseApplyList requires, or the saved list is
  // refused when read back.
  Json::Value root(Json::objectValue);
  root["version"] = list.version;
  Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
  for (const auto& file : list.files) files.append(file);
  util::WriteFileAtomically(path, util::WriteJsonText(root));
}

}  // namespace core
