// The player's settings ("EnvConfig.json") and the download record ("Log.json").
// UI thread owns them.
#pragma once

#include <cstdint>
#include <string>

namespace data {

struct UserSettings {
  int languageType = 0;        // index into the display languages
  std::string gamePath;        // game installation folder
  bool closeToHide = false;    // the close button hides to the notification area
  bool downloadLimit = false;  // game download speed limit on
  int downloadSpeed = 4096;    // game download limit
  bool predlcLimit = false;    // pre-download speed limit on
  int predlcSpeed = 4096;      // pre-download limit
  bool automaticStart = false; // start with the session
  std::string languageCode = "en";
};

struct DownloadRecord {
  bool firstInstall = true;  // the launcher has not yet started the game
  std::int64_t downloadSize = 0;
  std::int64_t downloadSpeed = 0;
  std::int64_t downloadTime = 0;
  std::string downloadVersion;
  std::string gid;  // content of "gid.txt"
};

}  // namespace data
