#include "data/ServiceSettings.h"

#include "util/Json.h"

namespace data {

namespace {

const Json::Value* Present(const Json::Value& root, const char* key) {
  const Json::Value* value = util::MemberOf(root, key);
  return value && !value->isNull() ? value : nullptr;
}

void TakeText(const Json::Value& root, const char* key, std::string& field) {
  const Json::Value* value = Present(root, key);
  if (value && value->isConvertibleTo(Json::stringValue)) field = value->asString();
}

void TakeBool(const Json::Value& root, const char* key, bool& field) {
  const Json::Value* value = Present(root, key);
  if (value && value->isConvertibleTo(Json::booleanValue)) field = value->asBool();
}

void TakeInt(const Json::Value& root, const char* key, std::int32_t& field) {
  const Json::Value* value = Present(root, key);
  if (value && value->isConvertibleTo(Json::intValue)) field = value->asInt();
}

}  // namespace

bool ParseServiceSettings(const std::string& text, ServiceSettings& settings) {
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error) || !root.isObject()) return false;
  ServiceSettings parsed = settings;
  TakeText(root, "GateKey", parsed.GateKey);
  if (const Json::Value* urls = Present(root, "GateURLs")) {
    if (urls->isArray()) {
      parsed.GateURLs.clear();
      for (const Json::Value& url : *urls) {
        if (url.isConvertibleTo(Json::stringValue) && !url.isNull())
          parsed.GateURLs.push_back(url.asString());
      }
    } else if (urls->isConvertibleTo(Json::stringValue)) {
      parsed.GateURLs = {urls->asString()};
    }
  }
  TakeBool(root, "QaGate", parsed.QaGate);
  TakeText(root, "ActivityURL", parsed.ActivityURL);
  TakeInt(root, "RefreshInterval", parsed.RefreshInterval);
  TakeInt(root, "UpdateInterval", parsed.UpdateInterval);
  TakeText(root, "TrackURL", parsed.TrackURL);
  TakeText(root, "CaFile", parsed.CaFile);
  settings = std::move(parsed);
  return true;
}

}  // namespace data
