/*
 * Moves single members of a parsed JSON object into typed fields. The TakeJsonMember overloads
 * share one course: Find fetches the member, a kind test follows, and only then is the field
 * assigned. ReadJsonFields picks the overload by the type of the field it visits, and
 * ParseJsonObject supplies the root.
 */
#include "data/JsonRecord.h"

#include "util/Json.h"

namespace data {

namespace {

// The member, or nullptr when it is missing (and, when converting, when it is null).
const Json::Value* Find(const Json::Value& root, const char* key, ReadPolicy policy) {
  const Json::Value* value = util::MemberOf(root, key);
  // jsoncpp counts null as convertible to false, 0 and "", so without this a null would overwrite
  // a default. The strict tests refuse null by themselves.
  if (value && policy == ReadPolicy::kConverting && value->isNull()) return nullptr;
  return value;
}

}  // namespace

bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy, bool& field) {
  const Json::Value* value = Find(root, key, policy);
  if (!value) return false;
  if (!(policy == ReadPolicy::kStrict ? value->isBool()
                                      : value->isConvertibleTo(Json::booleanValue)))
    return false;
  field = value->asBool();
  return true;
}

bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::int32_t& field) {
  const Json::Value* value = Find(root, key, policy);
  if (!value) return false;
  // jsoncpp judges by value: 5.0 passes the strict test and 5.5 does not, while converting turns
  // 5.5 into 5. Testing the range first matters because asInt throws on a number that does not
  // fit.
  if (!(policy == ReadPolicy::kStrict ? value->isIntegral() && value->isInt()
                                      : value->isConvertibleTo(Json::intValue)))
    return false;
  field = value->asInt();
  return true;
}

bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::uint64_t& field) {
  const Json::Value* value = Find(root, key, policy);
  if (!value) return false;
  // A negative number fails under either policy, so it cannot wrap into a huge count.
  if (!(policy == ReadPolicy::kStrict ? value->isIntegral() && value->isUInt64()
                                      : value->isConvertibleTo(Json::uintValue)))
    return false;
  field = value->asUInt64();
  return true;
}

bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::string& field) {
  const Json::Value* value = Find(root, key, policy);
  if (!value) return false;
  if (!(policy == ReadPolicy::kStrict ? value->isString()
                                      : value->isConvertibleTo(Json::stringValue)))
    return false;
  field = value->asString();
  return true;
}

bool TakeJsonMember(const Json::Value& root, const char* key, ReadPolicy policy,
                    std::vector<std::string>& field) {
  const Json::Value* value = Find(root, key, policy);
  if (!value) return false;
  if (value->isArray()) {
    // Collected apart so that a strict refusal halfway, as on ["a", 5], leaves the field whole.
    // Converting makes {"a", "5"} of the same list and skips nulls and nested values.
    std::vector<std::string> items;
    for (const Json::Value& item : *value) {
      if (item.isString() || (policy == ReadPolicy::kConverting && !item.isNull() &&
                              item.isConvertibleTo(Json::stringValue))) {
        items.push_back(item.asString());
      } else if (policy == ReadPolicy::kStrict) {
        return false;  // a strict list is texts only
      }
    }
    // An empty array counts as taken and empties the field.
    field = std::move(items);
    return true;
  }
  if (policy == ReadPolicy::kConverting && value->isConvertibleTo(Json::stringValue)) {
    field = {value->asString()};
    return true;
  }
  return false;
}

bool ParseJsonObject(const std::string& text, Json::Value& root) {
  std::string error;
  return util::ParseJsonText(text, root, error) && root.isObject();
}

}  // namespace data
