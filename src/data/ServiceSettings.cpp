#include "data/ServiceSettings.h"

#include "data/JsonRecord.h"
#include "util/Json.h"

namespace data {

namespace {

constexpr char kMapKeysName[] = "MapPublicKeys";

constexpr JsonField<ServiceSettings> kServiceSettingsFields[] = {
    {"GateKey", &ServiceSettings::GateKey},
    {"GateURLs", &ServiceSettings::GateURLs},
    {"QaGate", &ServiceSettings::QaGate},
    {"ActivityURL", &ServiceSettings::ActivityURL},
    {"RefreshInterval", &ServiceSettings::RefreshInterval},
    {"UpdateInterval", &ServiceSettings::UpdateInterval},
    {"TrackURL", &ServiceSettings::TrackURL},
    {"CaFile", &ServiceSettings::CaFile},
    {kMapKeysName, &ServiceSettings::MapPublicKeys},
};

const char* KindName(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return "null";
    case Json::arrayValue:
      return "an array";
    case Json::objectValue:
      return "an object";
    default:
      return "a value";
  }
}

// What of the key list cannot be a key text; empty when every part can. A single text and
// numbers, which convert to texts, are left to the key reader.
std::string KeyListProblem(const Json::Value& keys) {
  const std::string quoted = std::string("\"") + kMapKeysName + "\"";
  if (keys.isNull() || keys.isObject())
    return quoted + " is " + KindName(keys) + ", not a list of key texts";
  if (!keys.isArray()) return keys.asString().empty() ? quoted + " is an empty text" : "";
  if (keys.empty()) return quoted + " holds no key";
  for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
    const Json::Value& item = keys[i];
    const std::string where = kMapKeysName + ("[" + std::to_string(i) + "]");
    if (item.isNull() || item.isArray() || item.isObject())
      return where + " is " + KindName(item) + ", not a key text";
    if (item.isString() && item.asString().empty()) return where + " is an empty text";
  }
  return {};
}

}  // namespace

bool ParseServiceSettings(const std::string& text, ServiceSettings& settings) {
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error) || !root.isObject()) {
    // The rest of the file is ignored, but a key list it meant to give must not turn into
    // no key list: the maps stay checked, against no key.
    if (text.find(kMapKeysName) != std::string::npos) {
      settings.mapKeysNamed = true;
      settings.mapKeysProblem = "setting.json does not parse (" +
                                (error.empty() ? std::string("its root is not an object") : error) +
                                ") and names \"" + kMapKeysName + "\"";
    }
    return false;
  }
  ServiceSettings parsed = settings;
  ReadJsonFields<ServiceSettings>(root, kServiceSettingsFields, ReadPolicy::kConverting, parsed);
  // Present and empty differs from absent, which the table cannot tell apart.
  if (const Json::Value* proxy = util::MemberOf(root, "Proxy"); proxy && proxy->isString())
    parsed.Proxy = proxy->asString();
  if (const Json::Value* keys = util::MemberOf(root, kMapKeysName)) {
    parsed.mapKeysNamed = true;
    const std::string problem = KeyListProblem(*keys);
    if (!problem.empty()) parsed.mapKeysProblem = "setting.json: " + problem;
  }
  settings = std::move(parsed);
  return true;
}

}  // namespace data
