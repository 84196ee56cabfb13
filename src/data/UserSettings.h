// The player's settings ("save/EnvConfig.json") and the download record ("save/Log.json").
// The UI thread owns them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data {

// The display languages, indexed by `languageType`.
inline constexpr const char* kLanguageCodes[18] = {"en",    "zh_CN", "ja", "ko", "zh_TW", "vi",
                                                   "fr",    "id",    "it", "es", "tr",    "th",
                                                   "pt_BR", "ar",    "ru", "de", "pl",    "ms"};
inline constexpr int kLanguageCount = 18;

// The code of a language index; "en" outside the table.
const char* LanguageCodeOf(int languageType);

// The language index of a Windows locale identifier (LCID); 0 ("en") when not listed.
int LanguageIndexForLcid(std::uint32_t lcid);

struct UserSettings {
  int languageType = 0;             // index into kLanguageCodes
  std::string gamePath;             // game installation folder
  bool closeToHide = false;         // the close button hides to the notification area
  bool downloadLimit = false;       // game download speed limit on
  int downloadSpeed = 4096;         // game download limit, KB/s
  bool predlcLimit = false;         // pre-download speed limit on
  int predlcSpeed = 4096;           // pre-download limit, KB/s
  bool automaticStart = false;      // start with the session
  std::string languageCode = "en";  // code of languageType; not stored
  bool operator==(const UserSettings&) const = default;
};

struct DownloadRecord {
  bool firstInstall = true;  // the launcher has not yet started the game
  std::uint64_t downloadSize = 0;
  std::uint64_t downloadSpeed = 0;
  std::uint64_t downloadTime = 0;
  std::string downloadVersion;
  std::string gid;  // content of "gid.txt"; not stored in Log.json
};

// Readers take each member only when it has the expected JSON kind; the others keep their
// values. False (and nothing taken) for a text the JSON reader rejects or a root that is not
// an object.
bool ParseUserSettings(const std::string& text, UserSettings& settings);
std::string WriteUserSettings(const UserSettings& settings);
// For a text ParseUserSettings refuses: takes the members that are complete before the damage
// (util::LeadingMembers), each only with its expected kind, as ParseUserSettings would; the
// other fields keep their values. Returns the keys taken.
std::vector<std::string> RecoverUserSettings(const std::string& text, UserSettings& settings);
bool ParseDownloadRecord(const std::string& text, DownloadRecord& record);
std::string WriteDownloadRecord(const DownloadRecord& record);

}  // namespace data
