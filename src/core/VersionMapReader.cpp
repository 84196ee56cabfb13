// Reading version map texts: the map itself and its version.
//
// A map of a million files is some 60 to 150 MB of JSON; jsoncpp's tree of it takes several
// times that and seconds to build and free. So a map is first read by the plain reader
// (util/PlainJson.h), straight into the compact VersionMap, and only a text it does not take
// (comments, a trailing comma, a number with a fraction, an entry of the wrong kind, ...) goes
// through jsoncpp as before. The plain reader gives up wherever jsoncpp could read a text
// otherwise or refuse it, so every outcome and every error text is the one jsoncpp's path
// gives (the reader fuzzer checks both against each other).
#include "core/VersionMapReader.h"

#include "util/FileOps.h"
#include "util/Json.h"
#include "util/OwnNames.h"
#include "util/PathText.h"
#include "util/PlainJson.h"

namespace core {

namespace {

using util::PlainJsonReader;
using Kind = PlainJsonReader::Kind;

// 32 hexadecimal digits, turned to lowercase as digests are compared; false for any other
// text. A file entry without a real digest would install whatever a server sends.
bool NormalizeDigest(std::string& md5) {
  std::uint8_t bytes[16];
  if (!DigestFromHex(md5, DigestCase::kAnyCase, bytes)) return false;
  for (char& c : md5)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return true;
}

// The version text reaches folder names, the terminal and telemetry: short, and no byte
// that a terminal or a log would take as a command.
constexpr std::size_t kMaxVersionText = 64;
bool IsPlainVersionText(std::string_view text) {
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

// The checks of an entry's texts that both readers share: a file's md5 is a digest (made
// lowercase), the "version" entry's md5 a plain version text.
bool CheckEntryTexts(const std::string& key, std::string& md5, std::string& error) {
  if (key != "version" && !NormalizeDigest(md5)) {
    error = "\"md5\" of \"" + key + "\" is not 32 hexadecimal digits";
    return false;
  }
  if (key == "version" && !IsPlainVersionText(md5)) {
    error = "the version text is longer than " + std::to_string(kMaxVersionText) +
            " bytes or holds control characters";
    return false;
  }
  return true;
}

// --- jsoncpp's path ---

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
  return CheckEntryTexts(key, entry.md5, error);
}

std::string FileInTheWayText(const std::string& file, const std::string& inside) {
  return "file path \"" + file + "\" is also the folder of \"" + inside + "\"";
}

}  // namespace

bool ParseVersionMapThroughJsoncpp(const std::string& text, VersionMap& map, std::string& error) {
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
  std::string file, inside;
  if (FindFileInTheWay(source->getMemberNames(), file, inside)) {
    error = FileInTheWayText(file, inside);
    return false;
  }
  VersionMap parsed;
  parsed.reserve(source->size());
  for (auto it = source->begin(); it != source->end(); ++it) {
    FileEntry entry;
    const std::string key = it.name();
    // Keys are joined to the game, launcher and update folders: only paths that stay inside.
    if (key != "version" && !util::IsSafeRelativePath(key)) {
      error = "file path \"" + key + "\" leaves its folder";
      return false;
    }
    // The launcher's temporaries and records beside the files carry names of this shape.
    if (util::TakesOwnName(key)) {
      error = "file path \"" + key + "\" takes a name the launcher keeps for its own files";
      return false;
    }
    if (!ReadEntry(*it, entry, error, key)) return false;
    parsed.append(key, entry);
  }
  map = std::move(parsed);
  return true;
}

namespace {

// --- the plain path ---

// The entries of one object of the text: the root's members, or those of "list".
struct PlainSource {
  VersionMap map;
  bool entries = true;  // every member so far is an entry jsoncpp's path takes
};

// Texts reused from entry to entry, so reading a member allocates nothing.
struct PlainScratch {
  std::string name, md5, key;
};

// Reads the member value that comes next as the entry `key` of `source`. An entry jsoncpp's
// path would refuse marks the source; false when the text is not plain.
bool ReadPlainEntry(PlainJsonReader& reader, std::string_view key, PlainSource& source,
                    PlainScratch& scratch) {
  if (reader.Peek() != Kind::kObject) {
    source.entries = false;
    return reader.Skip();
  }
  if (!reader.BeginObject()) return false;
  bool first = true;
  std::string_view name;
  std::string_view md5;  // null and missing alike read as empty
  std::int64_t size = 0;
  bool kinds = true;  // "md5" a string, "size" a non-negative integer, where given
  while (reader.NextMember(first, name, scratch.name)) {
    const Kind kind = reader.Peek();
    if (name == "md5" && kind == Kind::kString) {
      if (!reader.ReadString(md5, scratch.md5)) return false;
      continue;
    }
    if (name == "size" && kind == Kind::kNumber) {
      if (!reader.ReadInteger(size)) return false;
      if (size < 0) kinds = false;
      continue;
    }
    if (name == "md5" || name == "size") {
      if (kind != Kind::kNull) kinds = false;
      if (name == "md5") md5 = {};
      if (name == "size") size = 0;
    }
    if (!reader.Skip()) return false;
  }
  if (reader.failed()) return false;
  if (!source.entries) return true;  // refused already: only the text's form still counts
  // The rules of ReadEntry and CheckEntryTexts, without copying the texts.
  if (key == "version") {
    if (!kinds || !IsPlainVersionText(md5)) {
      source.entries = false;
    } else {
      source.map.AddUnsorted(key, md5, size);
    }
    return true;
  }
  scratch.key.assign(key);
  std::uint8_t digest[16];
  if (!kinds || !util::IsSafeRelativePath(scratch.key) || util::TakesOwnName(key) ||
      !DigestFromHex(md5, DigestCase::kAnyCase, digest)) {
    source.entries = false;
    return true;
  }
  source.map.AddUnsorted(key, digest, size);
  return true;
}

bool ReadPlainEntries(PlainJsonReader& reader, PlainSource& source, PlainScratch& scratch) {
  if (!reader.BeginObject()) return false;
  bool first = true;
  std::string_view key;
  std::string keyScratch;
  while (reader.NextMember(first, key, keyScratch))
    if (!ReadPlainEntry(reader, key, source, scratch)) return false;
  return !reader.failed();
}

}  // namespace

PlainMapRead ParseVersionMapPlain(std::string_view text, VersionMap& map, std::string& error) {
  PlainJsonReader reader(text);
  if (reader.Peek() != Kind::kObject || !reader.BeginObject()) return PlainMapRead::kNotPlain;
  // Room for as many entries as the text can hold (an entry takes 45 bytes of it at least):
  // taken from the system only as far as it is filled.
  constexpr std::size_t kSmallestEntry = 45;
  PlainSource root;
  root.map.reserve(text.size() / kSmallestEntry, text.size() / 2);
  PlainSource list;
  Kind listKind = Kind::kNull;  // of the last "list" member; null or none: the root is the map
  PlainScratch scratch;
  bool first = true;
  std::string_view key;
  std::string keyScratch;
  while (reader.NextMember(first, key, keyScratch)) {
    if (key == "list") {
      listKind = reader.Peek();
      list = PlainSource();
      if (listKind == Kind::kObject)
        list.map.reserve(text.size() / kSmallestEntry, text.size() / 2);
      // As the root's entry it is no object (or the root is not the map).
      root.entries = false;
      if (listKind == Kind::kObject ? !ReadPlainEntries(reader, list, scratch) : !reader.Skip())
        return PlainMapRead::kNotPlain;
      continue;
    }
    if (!ReadPlainEntry(reader, key, root, scratch)) return PlainMapRead::kNotPlain;
  }
  if (reader.failed() || !reader.Finish()) return PlainMapRead::kNotPlain;
  PlainSource& source = listKind == Kind::kNull ? root : list;
  if (!source.entries || (listKind != Kind::kNull && listKind != Kind::kObject))
    return PlainMapRead::kNotPlain;
  source.map.SortAdded();
  std::string file, inside;
  if (source.map.FindFileInTheWay(file, inside)) {
    error = FileInTheWayText(file, inside);
    return PlainMapRead::kRefused;
  }
  map = std::move(source.map);
  return PlainMapRead::kRead;
}

namespace {

// What a plain text's "version" member is.
struct PlainVersion {
  enum class Found {
    kNone,    // no "version" member
    kText,    // a string, or an object (`text` is its "md5" as text)
    kNull,    // null
    kOther,   // a number, a boolean or an array
    kObject,  // an object whose "md5" is an object or an array: jsoncpp writes that out
  } found = Found::kNone;
  bool fromObject = false;  // the member is an object
  std::string text;
  bool arrays = false;  // some member of the root is an array
};

// The "md5" member's value as JsonValueText gives it; false for an object or an array.
bool ReadPlainScalarText(PlainJsonReader& reader, std::string& text, std::string& scratch) {
  std::string_view value;
  std::int64_t number = 0;
  switch (reader.Peek()) {
    case Kind::kString:
      if (!reader.ReadString(value, scratch)) return false;
      text.assign(value);
      return true;
    case Kind::kNumber:
      if (!reader.ReadInteger(number)) return false;
      text = std::to_string(number);
      return true;
    case Kind::kTrue:
    case Kind::kFalse:
    case Kind::kNull:
      text = reader.Peek() == Kind::kTrue ? "true" : reader.Peek() == Kind::kFalse ? "false" : "";
      return reader.Skip();
    default:
      return false;
  }
}

// False when the text is not plain: jsoncpp's path decides.
bool ScanPlainVersion(std::string_view text, PlainVersion& version) {
  PlainJsonReader reader(text);
  if (reader.Peek() != Kind::kObject || !reader.BeginObject()) return false;
  bool first = true;
  std::string_view key;
  std::string keyScratch, scratch;
  while (reader.NextMember(first, key, keyScratch)) {
    const Kind kind = reader.Peek();
    if (kind == Kind::kArray) version.arrays = true;
    if (key != "version") {
      if (!reader.Skip()) return false;
      continue;
    }
    version = PlainVersion{PlainVersion::Found::kOther, false, {}, version.arrays};
    if (kind == Kind::kString) {
      std::string_view value;
      if (!reader.ReadString(value, scratch)) return false;
      version.found = PlainVersion::Found::kText;
      version.text.assign(value);
      continue;
    }
    if (kind == Kind::kNull) version.found = PlainVersion::Found::kNull;
    if (kind != Kind::kObject) {
      if (!reader.Skip()) return false;
      continue;
    }
    version.found = PlainVersion::Found::kText;
    version.fromObject = true;
    if (!reader.BeginObject()) return false;
    bool inner = true;
    std::string_view name;
    while (reader.NextMember(inner, name, scratch)) {
      if (name != "md5") {
        if (!reader.Skip()) return false;
        continue;
      }
      if (const Kind md5 = reader.Peek(); md5 == Kind::kObject || md5 == Kind::kArray) {
        version.found = PlainVersion::Found::kObject;
        if (!reader.Skip()) return false;
        continue;
      }
      version.found = PlainVersion::Found::kText;
      std::string md5Scratch;
      if (!ReadPlainScalarText(reader, version.text, md5Scratch)) return false;
    }
    if (reader.failed()) return false;
  }
  return !reader.failed() && reader.Finish();
}

}  // namespace

bool MapVersionOfTextPlain(std::string_view text, const std::string& fallback,
                           std::string& result) {
  PlainVersion plain;
  if (!ScanPlainVersion(text, plain) || plain.found == PlainVersion::Found::kObject) return false;
  result = plain.found == PlainVersion::Found::kText ? plain.text : fallback;
  return true;
}

std::string MapVersionOfTextThroughJsoncpp(const std::string& text, const std::string& fallback) {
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

bool FindMapVersionPlain(std::string_view text, bool& found, std::string& version) {
  // FindJsonMember looks into arrays of the root too: those texts take jsoncpp's path.
  PlainVersion plain;
  if (!ScanPlainVersion(text, plain) || plain.arrays || plain.found == PlainVersion::Found::kObject)
    return false;
  found = plain.found != PlainVersion::Found::kNone && plain.found != PlainVersion::Found::kNull;
  if (found) version = plain.found == PlainVersion::Found::kText ? plain.text : std::string();
  return true;
}

bool FindMapVersionThroughJsoncpp(const std::string& text, std::string& version) {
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

bool ParseVersionMap(const std::string& text, VersionMap& map, std::string& error) {
  switch (ParseVersionMapPlain(text, map, error)) {
    case PlainMapRead::kRead:
      return true;
    case PlainMapRead::kRefused:
      return false;
    case PlainMapRead::kNotPlain:
      break;
  }
  return ParseVersionMapThroughJsoncpp(text, map, error);
}

std::string MapVersion(const VersionMap& map) {
  const auto it = map.find("version");
  return it == map.end() ? std::string() : it->second.md5;
}

std::string MapVersionOfText(const std::string& text, const std::string& fallback) {
  std::string result;
  if (MapVersionOfTextPlain(text, fallback, result)) return result;
  return MapVersionOfTextThroughJsoncpp(text, fallback);
}

bool FindMapVersion(const std::string& text, std::string& version) {
  bool found = false;
  if (FindMapVersionPlain(text, found, version)) return found;
  return FindMapVersionThroughJsoncpp(text, version);
}

std::string ReadMapVersion(const std::string& path, const std::string& fallback) {
  std::string text;
  if (!util::ReadWholeFile(path, text)) return fallback;
  return MapVersionOfText(text, fallback);
}

}  // namespace core
