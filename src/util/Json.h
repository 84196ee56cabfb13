// JSON helpers over jsoncpp. Readers use the default CharReaderBuilder settings and reject a
// text with any error; writers indent with one tab and keep UTF-8 as it is.
#pragma once

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

namespace util {

// False for an empty text, a parse failure or any reader error; `error` then says why.
bool ParseJsonText(std::string_view text, Json::Value& root, std::string& error);

// How a writer treats characters outside ASCII.
enum class NonAscii {
  kKeep,    // written as UTF-8
  kEscape,  // written as \u escapes (the writer's default)
};

// One tab per level: the form of the JSON files the launcher writes.
std::string WriteJsonText(const Json::Value& value, NonAscii nonAscii = NonAscii::kKeep);

// Compact, UTF-8 kept: the form of request bodies.
std::string WriteCompactJsonText(const Json::Value& value);

// The member `key` of an object (null members included); nullptr when absent or when `value`
// is not an object.
const Json::Value* MemberOf(const Json::Value& value, std::string_view key);

// The member `key` of an object, not null. Members are visited in name order; an array member
// is searched element by element (objects only, by the same rules), so a key inside an object
// that stands in an array is found too. Objects that are direct members are not searched.
bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value& found);

// A value as text: strings as they are, numbers and booleans in their JSON form, null empty,
// arrays and objects as compact JSON.
std::string JsonValueText(const Json::Value& value);

// Empties `list`; if the object has the member, an array gives each element as text in order,
// any other value gives itself as one text. True when the list is not empty.
bool ReadTextListMember(const Json::Value& object, const std::string& key,
                        std::vector<std::string>& list);

// Appends the texts of a file whose root is a JSON array. False when the file cannot be read
// or parsed, or its root is not an array.
bool ReadStringListFile(const std::string& path, std::vector<std::string>& list);

// Writes the texts as a JSON array (an empty list writes null, which the reader rejects).
bool WriteStringListFile(const std::string& path, const std::vector<std::string>& list);

}  // namespace util
