// JSON records bound to structs by one table of fields per format: the same table reads and
// writes a record, so a key is spelled once. Any thread; no state.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace data {

// Which members a reader takes into a field.
enum class ReadPolicy {
  // Only a member of exactly the field's JSON kind (a bool for a bool, an integer that fits
  // for a number, an array of texts for a list); records the launcher writes itself.
  kStrict,
  // Any member jsoncpp converts to the field's kind; null counts as missing, and a list also
  // takes a single text. Files a publisher writes by hand.
  kConverting,
};

template <typename Record>
struct JsonField {
  using Member = std::variant<bool Record::*, std::int32_t Record::*, std::uint64_t Record::*,
                              std::string Record::*, std::vector<std::string> Record::*>;
  const char* key;
  Member member;
};

// Reads one member into `field` when the policy takes it (true); otherwise `field` keeps its
// value (false).
bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy, bool& field);
bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::int32_t& field);
bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::uint64_t& field);
bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::string& field);
bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::vector<std::string>& field);

// Parses `text` into an object root; false for any reader error or another kind of root.
bool ParseJsonObject(const std::string& text, Json::Value& root);

// Reads every field the policy takes; returns the keys of those taken, in table order.
template <typename Record>
std::vector<std::string> ReadJsonFields(const Json::Value& root,
                                        std::span<const JsonField<Record>> fields,
                                        ReadPolicy policy, Record& record) {
  std::vector<std::string> taken;
  for (const JsonField<Record>& field : fields) {
    const bool took = std::visit(
        [&](auto member) { return TakeJsonMember(root, field.key, policy, record.*member); },
        field.member);
    if (took) taken.push_back(field.key);
  }
  return taken;
}

template <typename Record>
Json::Value WriteJsonFields(const Record& record, std::span<const JsonField<Record>> fields) {
  Json::Value root(Json::objectValue);
  for (const JsonField<Record>& field : fields) {
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, std::uint64_t>) {
            root[field.key] = static_cast<Json::UInt64>(value);
          } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
            Json::Value list(Json::arrayValue);
            for (const std::string& item : value) list.append(item);
            root[field.key] = list;
          } else {
            root[field.key] = value;
          }
        },
        field.member);
  }
  return root;
}

}  // namespace data
