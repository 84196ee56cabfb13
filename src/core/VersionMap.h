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
#include <iterator>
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
//
// Stored compactly, for maps of a million files: the entries are one sorted array of fixed
// records, a key's folder is kept once for all the keys in it, a digest of 32 lowercase
// hexadecimal digits is kept as its 16 bytes, and the texts share one buffer. An entry is
// made into a pair of texts only when it is read through an iterator: that pair lives in the
// iterator, valid until the iterator moves on or goes away (copy what must outlive it).
class VersionMap {
 public:
  using value_type = std::pair<std::string, FileEntry>;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = VersionMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class VersionMap;
    const_iterator(const VersionMap* map, std::size_t index) : map_(map), index_(index) {}
    const VersionMap* map_ = nullptr;
    std::size_t index_ = 0;
    mutable std::size_t loaded_ = SIZE_MAX;  // the index `current_` was made for
    mutable value_type current_;
  };
  using iterator = const_iterator;  // entries change through the map's own operations

  VersionMap() = default;
  VersionMap(std::initializer_list<value_type> entries);

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, slots_.size()); }
  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void clear();
  void reserve(std::size_t count) { slots_.reserve(count); }
  // Room for `count` entries whose keys and texts take up to `textBytes`.
  void reserve(std::size_t count, std::size_t textBytes) {
    slots_.reserve(count);
    text_.reserve(textBytes);
  }

  const_iterator find(std::string_view key) const;
  std::size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
  // The entry under `key`; throws std::out_of_range when there is none.
  FileEntry at(std::string_view key) const;
  // Sets the entry under `key`.
  void insert_or_assign(std::string_view key, const FileEntry& entry);
  // Adds an entry whose key sorts after every key present (the reader's order); falls back to
  // a sorted insert otherwise.
  void append(std::string_view key, const FileEntry& entry);
  // Removes the entry under `key`; returns how many were removed (0 or 1).
  std::size_t erase(std::string_view key);

  // For readers of a whole map: adds entries in any order; SortAdded then puts them in key
  // order, the last of equal keys kept (as a JSON object's last member of a name counts).
  void AddUnsorted(std::string_view key, std::string_view md5, std::int64_t size);
  // The same for a file whose digest is given as its 16 bytes.
  void AddUnsorted(std::string_view key, const std::uint8_t (&digest)[16], std::int64_t size);
  void SortAdded();

  // The first key in key order that names a file where another key needs a folder ("x", or
  // "x/", beside "x/y"), and that other key. The flat shape's "version" entry is no file.
  bool FindFileInTheWay(std::string& file, std::string& inside) const;

  bool operator==(const VersionMap& other) const;

 private:
  friend void DiffVersionMaps(VersionMap&, const VersionMap&, VersionMap&,
                              std::vector<std::string>&);
  static constexpr std::uint32_t kTextDigest = 0x80000000u;  // in nameLength: md5 held as text

  struct Slot {
    std::int64_t size = 0;
    std::uint64_t name = 0;        // offset in text_ of the key's last part
    std::uint32_t nameLength = 0;  // its bytes, and kTextDigest
    std::uint32_t folder = 0;      // index in folders_
    union {
      std::uint8_t bytes[16];  // a digest of 32 lowercase hexadecimal digits
      struct {
        std::uint64_t offset;  // any other md5 text, in text_
        std::uint64_t length;
      } text;
    } md5{};
  };
  // A key's folder with its trailing "/", in text_; folders_[0] is the empty one.
  struct Folder {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  std::string_view FolderOf(const Slot& slot) const;
  std::string_view NameOf(const Slot& slot) const;
  std::string_view TextDigestOf(const Slot& slot) const;
  void KeyOf(std::size_t index, std::string& key) const;
  void Load(std::size_t index, value_type& entry) const;
  // <0, 0, >0 as the slot's key sorts before, equal to, or after `key`.
  int Compare(const Slot& slot, std::string_view key) const;
  std::size_t LowerBound(std::string_view key) const;
  bool SameDigest(const Slot& mine, const VersionMap& other, const Slot& theirs) const;
  // A slot for `key` with the entry's texts stored; not placed.
  Slot MakeSlot(std::string_view key, std::string_view md5, std::int64_t size);
  // The same without the md5.
  Slot MakeSlot(std::string_view key, std::int64_t size);
  // The same for another map's slot.
  Slot CopySlot(const VersionMap& from, const Slot& slot);
  std::uint32_t InternFolder(std::string_view folder);
  std::uint64_t StoreText(std::string_view text);

  std::vector<Slot> slots_;  // in key order (but while entries are added unsorted)
  std::vector<Folder> folders_{Folder{}};
  std::string text_;  // the names, folders and md5 texts of the slots
  // The folders used last: keys come mostly in order, so a key's folder is nearly always one
  // of them (a folder found nowhere is stored again: more room, never a wrong key).
  std::uint32_t recentFolders_[8] = {};
  std::uint32_t nextRecent_ = 0;
  std::vector<std::size_t> runStarts_;  // where AddUnsorted met a key below the one before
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

// Which hexadecimal digits a digest text may use.
enum class DigestCase {
  kLowercase,  // as the map keeps a digest: any other text is kept as text
  kAnyCase,    // as a map may give it
};
// The 16 bytes of a digest written as 32 hexadecimal digits; false for any other text.
bool DigestFromHex(std::string_view text, DigestCase digits, std::uint8_t (&bytes)[16]);

// FindFileInTheWay over keys given in byte order.
bool FindFileInTheWay(const std::vector<std::string>& sortedKeys, std::string& file,
                      std::string& inside);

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
