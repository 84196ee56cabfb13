/*
 * Converts the two saved records to and from JSON text and maps languages to table indexes. Each
 * record has one field table for both directions; languageCode and gid stand in neither table, so
 * reading leaves them as the caller set them. Values already in the object passed in serve as
 * defaults. Damaged settings go through the same table, fed with the members salvaged from the
 * front of the text.
 */
#include "data/UserSettings.h"

#include <climits>
#include <map>
#include <vector>

#include "data/JsonRecord.h"
#include "util/Json.h"
#include "util/JsonRecovery.h"

namespace data {

namespace {

constexpr JsonField<UserSettings> kUserSettingsFields[] = {
    {"languageType", &UserSettings::languageType},
    {"gamePath", &UserSettings::gamePath},
    {"closeToHide", &UserSettings::closeToHide},
    {"downloadLimit", &UserSettings::downloadLimit},
    {"downloadSpeed", &UserSettings::downloadSpeed},
    {"predlcLimit", &UserSettings::predlcLimit},
    {"predlcSpeed", &UserSettings::predlcSpeed},
    {"automaticStart", &UserSettings::automaticStart},
};

// "downloadSpeed" is also a key of the settings, but there it is a 32-bit number and here a 64-bit
// unsigned one, so the two tables accept different ranges.
constexpr JsonField<DownloadRecord> kDownloadRecordFields[] = {
    {"firstInstall", &DownloadRecord::firstInstall},
    {"downloadSize", &DownloadRecord::downloadSize},
    {"downloadSpeed", &DownloadRecord::downloadSpeed},
    {"downloadTime", &DownloadRecord::downloadTime},
    {"downloadVersion", &DownloadRecord::downloadVersion},
};

}  // namespace

const char* LanguageCodeOf(int languageType) {
  // The strict reader checks a number's kind, not its range, so a saved index can be anything: 17
  // gives "ms", while 18 and -1 give "en".
  return languageType >= 0 && languageType < kLanguageCount ? kLanguageCodes[languageType] : "en";
}

int LanguageIndexForLcid(std::uint32_t lcid) {
  // Built once, at the first call, and only read afterwards. The groups are keyed by language
  // index and must follow the order of kLanguageCodes: 0x0C07 stands under 15, which is "de".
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
  // English identifiers are not listed, so 0x0409 ends here as well and gets 0.
  return it == table.end() ? 0 : it->second;
}

bool ParseUserSettings(const std::string& text, UserSettings& settings) {
  Json::Value root;
  if (!ParseJsonObject(text, root)) return false;
  // Reached only after the whole text has parsed. A member of the wrong kind is passed over
  // without a sign to the caller: the result is still true.
  ReadJsonFields<UserSettings>(root, kUserSettingsFields, ReadPolicy::kStrict, settings);
  return true;
}

std::vector<std::string> RecoverUserSettings(const std::string& text, UserSettings& settings) {
  // There is no failure result: an empty list of keys is the sign that nothing was taken.
  return ReadJsonFields<UserSettings>(util::LeadingMembers(text), kUserSettingsFields,
                                      ReadPolicy::kStrict, settings);
}

std::string WriteUserSettings(const UserSettings& settings) {
  return util::WriteJsonText(WriteJsonFields<UserSettings>(settings, kUserSettingsFields),
                             util::NonAscii::kEscape);
}

bool ParseDownloadRecord(const std::string& text, DownloadRecord& record) {
  Json::Value root;
  if (!ParseJsonObject(text, root)) return false;
  ReadJsonFields<DownloadRecord>(root, kDownloadRecordFields, ReadPolicy::kStrict, record);
  return true;
}

std::string WriteDownloadRecord(const DownloadRecord& record) {
  return util::WriteJsonText(WriteJsonFields<DownloadRecord>(record, kDownloadRecordFields),
                             util::NonAscii::kEscape);
}

}  // namespace data
