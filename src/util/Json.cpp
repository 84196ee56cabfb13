/*
 * Wraps jsoncpp for parsing, writing and looking up values. The file readers and writers pass
 * through ParseJsonText and WriteJsonText, and list elements become strings through JsonValueText,
 * so numbers or nested values in a list are accepted as text.
 */
#include "util/Json.h"

#include <memory>

#include "util/FileOps.h"

namespace util {

bool ParseJsonText(std::string_view text, Json::Value& root, std::string& error) {
  root = Json::Value();
  error.clear();
  if (text.empty()) {
    error = "empty text";
    return false;
  }
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &error);
  } catch (const std::exception& e) {  // nesting past the reader's limit throws
    error = e.what();
    ok = false;
  }
  // A message from the reader counts as a failure even when parse returned true. The root is reset
  // so a caller cannot pick up a half-built tree.
  if (!ok || !error.empty()) {
    if (error.empty()) error = "parse failed";
    root = Json::Value();
    return false;
  }
  return true;
}

std::string WriteJsonText(const Json::Value& value, NonAscii nonAscii) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = nonAscii == NonAscii::kKeep;
  return Json::writeString(builder, value);
}

std::string WriteCompactJsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// The pointer leads into `value` and holds only while that value lives and is not changed.
const Json::Value* MemberOf(const Json::Value& value, std::string_view key) {
  if (!value.isObject()) return nullptr;
  return value.find(key.data(), key.data() + key.size());
}

bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value& found) {
  if (!value.isObject()) return false;
  // The first match in name order wins, even one inside an array: for "b" in {"a":[{"b":1}],"b":2}
  // the result is 1, because "a" is searched before "b" is reached. A null match is passed over
  // and the search goes on.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json::Value& member = *it;
    if (it.name() == key && !member.isNull()) {
      found = member;
      return true;
    }
    if (member.isArray()) {
      for (const Json::Value& element : member) {
        if (element.isObject() && FindJsonMember(element, key, found)) return true;
      }
    }
  }
  return false;
}

std::string JsonValueText(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return {};
    case Json::stringValue:
      return value.asString();
    // asString throws for arrays and objects, so these are serialized instead.
    case Json::arrayValue:
    case Json::objectValue:
      return WriteCompactJsonText(value);
    default:
      return value.asString();
  }
}

bool ReadTextListMember(const Json::Value& object, const std::string& key,
                        std::vector<std::string>& list) {
  list.clear();
  Json::Value member;
  if (!FindJsonMember(object, key, member)) return false;
  if (member.isArray()) {
    // A null element becomes an empty text and still counts: [null] gives one entry and true,
    // while [] gives false.
    for (const Json::Value& element : member) list.push_back(JsonValueText(element));
  } else {
    list.push_back(JsonValueText(member));
  }
  return !list.empty();
}

bool ReadStringListFile(const std::string& path, std::vector<std::string>& list) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  Json::Value root;
  std::string error;
  if (!ParseJsonText(text, root, error) || !root.isArray()) return false;
  // Entries already in `list` stay in front; on failure the list is left untouched.
  for (const Json::Value& element : root) list.push_back(JsonValueText(element));
  return true;
}

bool WriteStringListFile(const std::string& path, const std::vector<std::string>& list) {
  Json::Value root;  // null for an empty list
  for (const auto& text : list) root.append(text);
  return WriteFileAtomically(path, WriteJsonText(root));
}

}  // namespace util
