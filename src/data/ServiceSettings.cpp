#include "data/ServiceSettings.h"

#include "data/JsonRecord.h"
#include "util/Json.h"

namespace data {

namespace {

constexpr JsonField<ServiceSettings> kServiceSettingsFields[] = {
    {"GateKey", &ServiceSettings::GateKey},
    {"GateURLs", &ServiceSettings::GateURLs},
    {"QaGate", &ServiceSettings::QaGate},
    {"ActivityURL", &ServiceSettings::ActivityURL},
    {"RefreshInterval", &ServiceSettings::RefreshInterval},
    {"UpdateInterval", &ServiceSettings::UpdateInterval},
    {"TrackURL", &ServiceSettings::TrackURL},
    {"CaFile", &ServiceSettings::CaFile},
    {"MapPublicKeys", &ServiceSettings::MapPublicKeys},
};

}  // namespace

bool ParseServiceSettings(const std::string& text, ServiceSettings& settings) {
  Json::Value root;
  if (!ParseJsonObject(text, root)) return false;
  ServiceSettings parsed = settings;
  ReadJsonFields<ServiceSettings>(root, kServiceSettingsFields, ReadPolicy::kConverting, parsed);
  // Present and empty differs from absent, which the table cannot tell apart.
  if (const Json::Value* proxy = util::MemberOf(root, "Proxy"); proxy && proxy->isString())
    parsed.Proxy = proxy->asString();
  settings = std::move(parsed);
  return true;
}

}  // namespace data
