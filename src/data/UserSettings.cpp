#include "data/UserSettings.h"

#include <climits>
#include <map>
#include <vector>

#include "util/Json.h"

namespace data {

namespace {

const Json::Value* Member(const Json::Value& root, const char* key) {
  return util::MemberOf(root, key);
}

void TakeInt(const Json::Value& root, const char* key, int& field) {
  const Json::Value* value = Member(root, key);
  if (value && value->isIntegral() && value->isInt()) field = value->asInt();
}

void TakeBool(const Json::Value& root, const char* key, bool& field) {
  const Json::Value* value = Member(root, key);
  if (value && value->isBool()) field = value->asBool();
}

void TakeString(const Json::Value& root, const char* key, std::string& field) {
  const Json::Value* value = Member(root, key);
  if (value && value->isString()) field = value->asString();
}

void TakeUInt64(const Json::Value& root, const char* key, std::uint64_t& field) {
  const Json::Value* value = Member(root, key);
  if (value && value->isIntegral() && value->isUInt64()) field = value->asUInt64();
}

bool ParseObject(const std::string& text, Json::Value& root) {
  std::string error;
  return util::ParseJsonText(text, root, error) && root.isObject();
}

}  // namespace

const char* LanguageCodeOf(int languageType) {
  return languageType >= 0 && languageType < kLanguageCount ? kLanguageCodes[languageType]
                                                              : "en";
}

int LanguageIndexForLcid(std::uint32_t lcid) {
  static const std::map<std::uint32_t, int> table = [] {
    const std::pair<int, std::vector<std::uint32_t>> groups[] = {
        {1, {0x0804, 0x20804}},
        {2, {0x0411}},
        {3, {0x0412}},
        {4, {0x0404, 0x0C04, 0x1004, 0x1404, 0x30404}},
        {5, {0x042A}},
        {6, {0x040C}},
        {7, {0x0421}},
        {8, {0x0410, 0x0810}},
        {9, {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A,
             0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
        {10, {0x041F}},
        {11, {0x041E}},
        {12, {0x0416, 0x0816}},
        {13, {0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01}},
        {14, {0x0419}},
        {15, {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407, 0x10407}},
        {16, {0x0415}},
        {17, {0x043E, 0x083E}},
    };
    std::map<std::uint32_t, int> result;
    for (const auto& [index, lcids] : groups)
      for (std::uint32_t id : lcids) result[id] = index;
    return result;
  }();
  const auto it = table.find(lcid);
  return it == table.end() ? 0 : it->second;
}

bool ParseUserSettings(const std::string& text, UserSettings& settings) {
  Json::Value root;
  if (!ParseObject(text, root)) return false;
  TakeInt(root, "languageType", settings.languageType);
  TakeString(root, "gamePath", settings.gamePath);
  TakeBool(root, "closeToHide", settings.closeToHide);
  TakeBool(root, "downloadLimit", settings.downloadLimit);
  TakeInt(root, "downloadSpeed", settings.downloadSpeed);
  TakeBool(root, "predlcLimit", settings.predlcLimit);
  TakeInt(root, "predlcSpeed", settings.predlcSpeed);
  TakeBool(root, "automaticStart", settings.automaticStart);
  return true;
}

std::string WriteUserSettings(const UserSettings& settings) {
  Json::Value root(Json::objectValue);
  root["languageType"] = settings.languageType;
  root["gamePath"] = settings.gamePath;
  root["closeToHide"] = settings.closeToHide;
  root["downloadLimit"] = settings.downloadLimit;
  root["downloadSpeed"] = settings.downloadSpeed;
  root["predlcLimit"] = settings.predlcLimit;
  root["predlcSpeed"] = settings.predlcSpeed;
  root["automaticStart"] = settings.automaticStart;
  return util::WriteJsonText(root, util::NonAscii::kEscape);
}

bool ParseDownloadRecord(const std::string& text, DownloadRecord& record) {
  Json::Value root;
  if (!ParseObject(text, root)) return false;
  TakeBool(root, "firstInstall", record.firstInstall);
  TakeUInt64(root, "downloadSize", record.downloadSize);
  TakeUInt64(root, "downloadSpeed", record.downloadSpeed);
  TakeUInt64(root, "downloadTime", record.downloadTime);
  TakeString(root, "downloadVersion", record.downloadVersion);
  return true;
}

std::string WriteDownloadRecord(const DownloadRecord& record) {
  Json::Value root(Json::objectValue);
  root["firstInstall"] = record.firstInstall;
  root["downloadSize"] = static_cast<Json::UInt64>(record.downloadSize);
  root["downloadSpeed"] = static_cast<Json::UInt64>(record.downloadSpeed);
  root["downloadTime"] = static_cast<Json::UInt64>(record.downloadTime);
  root["downloadVersion"] = record.downloadVersion;
  return util::WriteJsonText(root, util::NonAscii::kEscape);
}

}  // namespace data
