// Version maps: which files make up an installed set, with the MD5 and size of each, and
// which version the set is. Also the apply list and the game version texts.
//
// Map files come in two shapes, told apart by their content: the list shape
// {"version": "...", "list": {key: entry}} and the flat shape {key: entry, "version":
// {"md5": "<version>"}}. An entry is {"md5": "<32 hex>", "size": <bytes>}.
// These functions keep no state and may run on any thread; LauncherCore's slots are the
// worker thread's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

struct FileEntry {
  std::string md5;        // 32 lowercase hexadecimal digits; empty when the entry gave none
  std::int64_t size = 0;  // bytes; 64-bit so files of 2 GiB and more are described right
  bool operator==(const FileEntry&) const = default;
};

// Key (path relative to the set's folder, "/" separators) to entry, in byte order of keys.
// Kept as one sorted array: maps of a few hundred thousand files are read, compared and
// freed several times faster than as a tree, and every walk over them is in key order.
class VersionMap {
 public:
  using value_type = std::pair<std::string, FileEntry>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  VersionMap() = default;
  VersionMap(std::initializer_list<value_type> entries);

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void reserve(std::size_t count) { entries_.reserve(count); }

  const_iterator find(std::string_view key) const;
  iterator find(std::string_view key);
  std::size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
  // The entry under `key`; throws std::out_of_range when there is none.
  const FileEntry& at(std::string_view key) const;
  // The entry under `key`, created empty if missing.
  FileEntry& operator[](std::string_view key);
  // Sets the entry under `key`.
  void insert_or_assign(std::string key, FileEntry entry);
  // Adds an entry whose key sorts after every key present (the reader's order); falls back to
  // a sorted insert otherwise.
  void append(std::string key, FileEntry entry);
  // Removes the entry under `key`; returns how many were removed (0 or 1).
  std::size_t erase(std::string_view key);

  bool operator==(const VersionMap& other) const { return entries_ == other.entries_; }

 private:
  friend void DiffVersionMaps(VersionMap&, const VersionMap&, VersionMap&,
                              std::vector<std::string>&);
  std::vector<value_type> entries_;
};

// The files an interrupted apply already moved, for one target version.
struct ApplyList {
  std::string version;
  std::vector<std::string> files;
};

// Parses map text of either shape into `map`. False for an empty text, a reader error, a root
// or entry that is not an object, a file entry whose "md5" is not 32 hexadecimal digits (kept
// in lowercase), or a "size" that is not a non-negative integer; `error` says why and `map` is
// left as it was. The entry "version" is not a file: its "md5" holds the version text.
bool ParseVersionMap(const std::string& text, VersionMap& map, std::string& error);

// The "md5" of the entry "version" (flat shape), or empty text.
std::string MapVersion(const VersionMap& map);

// The version a map text gives: its "version" member as a string, or the "md5" of a
// "version" object. Returns `fallback` when the text gives none or does not parse.
std::string MapVersionOfText(const std::string& text, const std::string& fallback);

// The version of map text as answers from a server are read: the "version" member is looked
// up with FindJsonMember (a null member counts as missing, objects standing in arrays are
// searched too); its text when it is a string, else the text of its "md5" (empty when that is
// missing). False when no such member is found.
bool FindMapVersion(const std::string& text, std::string& version);

// MapVersionOfText for a file; `fallback` when it cannot be read.
std::string ReadMapVersion(const std::string& path, const std::string& fallback);

// Fills `changed` with the remote entries that are new or whose MD5 differs (sizes are not
// compared) and removes every remote key from `local`; the keys left in `local` (files the
// remote map no longer lists) are appended to `removed`. An empty local map counts the whole
// remote map as changed. "version" is never a change.
void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& changed,
                     std::vector<std::string>& removed);

// Game version text "first_second_third". Ordered by first, then third, then second part.
struct GameVersion {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = 0;
};
bool ParseVersion(const std::string& text, GameVersion& version);

// Whether `candidate` may be pre-downloaded over `base`, given the version the pipeline works
// towards (`reference`, may be empty):
//   1 newer than base (reference empty or equal to base or candidate), 0 candidate empty,
//  -1 base empty, -2/-3/-4 candidate/base/reference unparsable, -5 newer than a differing
//  reference, -6 not newer than base, -7 older than a differing reference.
int CompareVersions(const std::string& candidate, const std::string& base,
                    const std::string& reference);

// Display form: 1020304_11_7 shows as 1.2.3.4.7.11, 10203_5_0 as 1.2.3.0.5. Texts that are
// not three parts with a numeric first part stay as they are.
std::string FormatDisplayVersion(const std::string& text);

bool ParseApplyList(const std::string& text, ApplyList& list);
bool ReadApplyList(const std::string& path, ApplyList& list);
// Writes only a list with a version and at least one file; otherwise an existing file stays.
void WriteApplyList(const std::string& path, const ApplyList& list);

// The make_version tool: writes "launcher_version_map.txt" of the current folder for
// launcher.exe, resources.zip, the four fonts and every file under cef/ that can be read.
void MakeVersionMap(const std::string& versionText);

}  // namespace core
