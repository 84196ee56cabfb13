// LauncherCore: the player's settings, the download record, the player id, the service
// settings and the common configuration. UI thread.
#include <algorithm>

#include "core/LauncherCore.h"
#include "data/UserSettings.h"
#include "loop/ThreadRegistry.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/MachineData.h"
#include "platform/Spawn.h"
#include "platform/UserFolders.h"
#include "util/DamagedCopy.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/PathText.h"

#ifndef LAUNCHER_CHANNEL
#define LAUNCHER_CHANNEL "CHANNEL_TW"
#endif

namespace core {

namespace {

constexpr const char* kAutostartName = "VNTLauncher";
constexpr int kTaiwanLanguage = 4;  // "zh_TW"
constexpr char kSettingsComponent[] = "settings";

std::string SavePath(const char* name) { return platform::SaveFolder() + "/" + name; }

// The launcher's own folder without a trailing separator.
std::string OwnFolder() { return util::NormalizeFolderPath(platform::BaseFolder(), false); }

// A settings file that is there but does not read: it is kept beside the one written next,
// and the members it still holds before the damage are taken over the first-start values.
// The game folder, the limits and the close choice are the player's and must not fall back
// to defaults because of a cut or a changed byte further on. False when the damaged file
// could not be kept: it is then not written over.
bool RecoverDamagedSettings(LauncherCore& core) {
  const std::string path = SavePath("EnvConfig.json");
  if (!util::IsFile(path)) return true;  // a first start
  std::string text;
  const bool read = util::ReadWholeFile(path, text);
  if (read && text.empty()) return true;  // nothing to keep
  const std::string kept = util::KeepDamagedCopy(path);
  std::vector<std::string> taken;
  if (read) taken = data::RecoverUserSettings(text, core.userSettings);
  data::UserSettings& settings = core.userSettings;
  settings.languageCode = data::LanguageCodeOf(settings.languageType);
  core.SetGamePath(settings.gamePath);
  // A close choice that survived was made: the first close does not ask again.
  if (std::find(taken.begin(), taken.end(), "closeToHide") != taken.end())
    core.closeQuestionPending = false;
  std::string recovered;
  for (const std::string& key : taken) recovered += (recovered.empty() ? "" : ", ") + key;
  util::Diagnose(kSettingsComponent,
                 std::string("EnvConfig.json ") + (read ? "does not parse" : "cannot be read") +
                     (kept.empty() ? "; it could not be kept, so it is left as it is"
                                   : "; kept as " + util::SplitAtLastSeparator(kept).name) +
                     "; recovered: " + (recovered.empty() ? "nothing" : recovered) +
                     "; the rest takes the first-start values");
  return !kept.empty();
}

}  // namespace

const char* BuildChannel() { return LAUNCHER_CHANNEL; }

void LauncherCore::InitUserData() {
  util::CreateFolderTree(platform::SaveFolder());
  envConfigMissing = false;
  closeQuestionPending = false;
  if (!LoadUserSettings()) {
    envConfigMissing = true;
    closeQuestionPending = true;
    userSettings.languageType = data::LanguageIndexForLcid(platform::UserLcid());
    userSettings.languageCode = data::LanguageCodeOf(userSettings.languageType);
    const std::string own = OwnFolder();
    SetGamePath(IsGameInstalled(own) ? own : platform::DefaultGameFolder());
    if (RecoverDamagedSettings(*this)) SaveUserSettings();
  }
  if (!LoadDownloadRecord()) {
    const std::string gid = downloadRecord.gid;
    downloadRecord = data::DownloadRecord();
    downloadRecord.gid = gid;
    SaveDownloadRecord();
  }
  LoadGameId();
  if (userSettings.gamePath.empty()) SetGamePath(platform::DefaultGameFolder());
  // The build's channel fixes the display language, whatever was stored or asked for on the
  // command line; the stored value keeps what the first start found.
  if (std::string(BuildChannel()) == "CHANNEL_TW") {
    userSettings.languageType = kTaiwanLanguage;
    userSettings.languageCode = data::kLanguageCodes[kTaiwanLanguage];
  }
  LoadServiceSettings();
  PublishUserFacts();
  platform::InstallFonts();
}

void LauncherCore::PublishUserFacts() {
  workerLanguageCode = userSettings.languageCode;
  workerDownloadSpeed = userSettings.downloadSpeed;
  workerGid = downloadRecord.gid;
  workerFirstInstall = downloadRecord.firstInstall;
}

void LauncherCore::MarkGameStarted() {
  if (!workerFirstInstall.exchange(false)) return;
  kit::PostTask(kit::kUiThread, [this] {
    if (!downloadRecord.firstInstall) return;
    downloadRecord.firstInstall = false;
    SaveDownloadRecord();
  });
}

bool LauncherCore::LoadUserSettings() {
  std::string text;
  data::UserSettings loaded = userSettings;
  if (!util::ReadWholeFile(SavePath("EnvConfig.json"), text) ||
      !data::ParseUserSettings(text, loaded))
    return false;
  loaded.languageCode = data::LanguageCodeOf(loaded.languageType);
  userSettings = loaded;
  gamePath_ = userSettings.gamePath;
  return true;
}

void LauncherCore::SaveUserSettings() {
  util::CreateFolderTree(platform::SaveFolder());
  util::WriteFileAtomically(SavePath("EnvConfig.json"), data::WriteUserSettings(userSettings));
}

bool LauncherCore::LoadDownloadRecord() {
  std::string text;
  return util::ReadWholeFile(SavePath("Log.json"), text) &&
         data::ParseDownloadRecord(text, downloadRecord);
}

void LauncherCore::SaveDownloadRecord() {
  util::CreateFolderTree(platform::SaveFolder());
  util::WriteFileAtomically(SavePath("Log.json"), data::WriteDownloadRecord(downloadRecord));
}

void LauncherCore::LoadGameId() {
  downloadRecord.gid.clear();
  const std::string own = SavePath("gid.txt");
  const std::string game = util::JoinPath(GamePath(), "save/gid.txt");
  if (util::IsFile(own)) {
    util::ReadWholeFile(own, downloadRecord.gid);
  } else if (util::IsFile(game)) {
    util::ReadWholeFile(game, downloadRecord.gid);
  }
}

void LauncherCore::ApplySettings(const data::UserSettings& edited) {
  data::UserSettings& current = userSettings;
  bool changed = false;
  bool downloadChanged = false;
  bool predownloadChanged = false;
  std::string autostartValue;
  std::string closeValue;
  if (edited.languageType != current.languageType) {
    current.languageType = edited.languageType;
    current.languageCode = data::LanguageCodeOf(edited.languageType);
    changed = true;
  }
  if (edited.gamePath != current.gamePath) {
    SetGamePath(edited.gamePath);
    changed = true;
  }
  if (edited.closeToHide != current.closeToHide) {
    current.closeToHide = edited.closeToHide;
    closeValue = edited.closeToHide ? "1" : "2";
    changed = true;
  }
  if (edited.downloadSpeed != current.downloadSpeed ||
      edited.downloadLimit != current.downloadLimit) {
    current.downloadSpeed = edited.downloadSpeed;
    current.downloadLimit = edited.downloadLimit;
    downloadChanged = changed = true;
  }
  if (edited.predlcSpeed != current.predlcSpeed || edited.predlcLimit != current.predlcLimit) {
    current.predlcSpeed = edited.predlcSpeed;
    current.predlcLimit = edited.predlcLimit;
    predownloadChanged = changed = true;
  }
  if (edited.automaticStart != current.automaticStart) {
    if (edited.automaticStart) {
      current.automaticStart =
          platform::RegisterAutostart(kAutostartName, platform::ExecutablePath()) >= 0;
    } else {
      platform::UnregisterAutostart(kAutostartName);
      current.automaticStart = false;
    }
    autostartValue = current.automaticStart ? "1" : "0";
    changed = true;
  }
  if (!changed) return;
  SaveUserSettings();
  PublishUserFacts();
  const int downloadLimit = current.downloadLimit ? current.downloadSpeed : 0;
  const int predownloadLimit = current.predlcLimit ? current.predlcSpeed : 0;
  if (onSpeedLimitChanged) {
    if (downloadChanged) onSpeedLimitChanged(true, downloadLimit);
    if (predownloadChanged) onSpeedLimitChanged(false, predownloadLimit);
  }
  if (onSettingsChanged)
    onSettingsChanged(autostartValue, closeValue, downloadLimit, predownloadLimit);
}

bool LauncherCore::IsGameInstalled(const std::string& folder) const {
  return util::IsFile(util::JoinPath(folder.empty() ? GamePath() : folder, "TALO.exe"));
}

void LauncherCore::LoadServiceSettings() {
  std::string text;
  if (util::ReadWholeFile(SavePath("setting.json"), text))
    data::ParseServiceSettings(text, serviceSettings);
}

bool LauncherCore::LoadCommonConfig(kit::ResourceReader& reader) {
  return data::LoadCommonConfig(reader, BuildChannel(), userSettings.languageCode, commonConfig);
}

void LauncherCore::OpenPage(const std::string& text, bool isKey) {
  if (!mainWindow || text.empty()) return;
  std::string address = text;
  if (isKey) {
    const auto it = commonConfig.pageUrls.find(text);
    if (it == commonConfig.pageUrls.end()) return;
    address = it->second;
  }
  platform::OpenAddress(address);
}

}  // namespace core
