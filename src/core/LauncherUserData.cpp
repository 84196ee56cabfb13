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
// A build that defines no channel gets "CHANNEL_TW", and InitUserData compares against exactly
// this text, so such a build runs with the display language fixed.
#define LAUNCHER_CHANNEL "CHANNEL_TW"
#endif

namespace core {

namespace {

// Registering and unregistering both go by this name. With a changed name, UnregisterAutostart
// would no longer name the entry an earlier build had registered.
constexpr const char* kAutostartName = "VNTLauncher";
// An index into data::kLanguageCodes, so it has to move together with that table.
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
  // An empty file counts as a first start: no copy is made, and returning true lets the caller
  // write the new file over it.
  if (read && text.empty()) return true;  // nothing to keep
  // The copy is made before anything is recovered or saved, even when the read failed. An empty
  // name means it could not be made, and that decides the return value.
  const std::string kept = util::KeepDamagedCopy(path);
  std::vector<std::string> taken;
  // Recovery writes into the live settings, so InitUserData must have put the first-start values
  // there already; members that are not recovered keep them.
  if (read) taken = data::RecoverUserSettings(text, core.User().userSettings);
  data::UserSettings& settings = core.User().userSettings;
  // The code is derived from the type, so it is worked out again in case the recovered type
  // differs from the first-start one.
  settings.languageCode = data::LanguageCodeOf(settings.languageType);
  // Recovery changed only the path inside the settings; passing it through SetGamePath brings
  // gamePath_ in line with it.
  core.SetGamePath(settings.gamePath);
  // A close choice that survived was made: the first close does not ask again.
  if (std::find(taken.begin(), taken.end(), "closeToHide") != taken.end())
    core.User().closeQuestionPending = false;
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

// The order matters: settings come first because the game id is looked up under the game path,
// then the record, then the id, then the channel's language. PublishUserFacts comes after all of
// these, since it copies their results for the worker.
void LauncherCore::InitUserData() {
  util::CreateFolderTree(platform::SaveFolder());
  user_.envConfigMissing = false;
  user_.closeQuestionPending = false;
  // A failed load leaves the old settings in place, so this branch fills in language and game
  // folder itself. A first start and a damaged file both come here; RecoverDamagedSettings tells
  // them apart.
  if (!LoadUserSettings()) {
    user_.envConfigMissing = true;
    user_.closeQuestionPending = true;
    user_.userSettings.languageType = data::LanguageIndexForLcid(platform::UserLcid());
    user_.userSettings.languageCode = data::LanguageCodeOf(user_.userSettings.languageType);
    const std::string own = OwnFolder();
    // A launcher lying beside an installed game adopts its own folder; otherwise the platform's
    // default folder is taken.
    SetGamePath(IsGameInstalled(own) ? own : platform::DefaultGameFolder());
    // Nothing is saved when the damaged file could not be kept. The recovered values then live in
    // memory only, until a later save.
    if (RecoverDamagedSettings(*this)) SaveUserSettings();
  }
  if (!LoadDownloadRecord()) {
    const std::string gid = user_.downloadRecord.gid;
    // LoadDownloadRecord parses straight into the live record, so after a failure it is replaced
    // by a fresh one and only the gid is carried over.
    user_.downloadRecord = data::DownloadRecord();
    user_.downloadRecord.gid = gid;
    SaveDownloadRecord();
  }
  LoadGameId();
  if (user_.userSettings.gamePath.empty()) SetGamePath(platform::DefaultGameFolder());
  // The build's channel fixes the display language, whatever was stored or asked for on the
  // command line; the stored value keeps what the first start found.
  if (std::string(BuildChannel()) == "CHANNEL_TW") {
    // This comes after the save above, so InitUserData does not write the fixed language itself,
    // and before PublishUserFacts, so the worker sees the fixed code.
    user_.userSettings.languageType = kTaiwanLanguage;
    user_.userSettings.languageCode = data::kLanguageCodes[kTaiwanLanguage];
  }
  LoadServiceSettings();
  PublishUserFacts();
  platform::InstallFonts();
}

// Copies the few values the worker needs out of user_, which belongs to the UI thread. The copies
// do not follow later changes, so code that changes one of these values has to publish again, as
// ApplySettings does.
void LauncherCore::PublishUserFacts() {
  facts_.workerLanguageCode = user_.userSettings.languageCode;
  facts_.workerDownloadSpeed = user_.userSettings.downloadSpeed;
  facts_.workerGid = user_.downloadRecord.gid;
  facts_.workerFirstInstall = user_.downloadRecord.firstInstall;
}

void LauncherCore::MarkGameStarted() {
  // The exchange lets only the call that finds the flag set go on, so repeated starts post no
  // further task. The record itself is changed and saved in the posted task, on the UI thread.
  if (!facts_.workerFirstInstall.exchange(false)) return;
  kit::PostTask(kit::kUiThread, [this] {
    if (!user_.downloadRecord.firstInstall) return;
    user_.downloadRecord.firstInstall = false;
    SaveDownloadRecord();
  });
}

bool LauncherCore::LoadUserSettings() {
  std::string text;
  // Parsing works on a copy, so a file that breaks off halfway leaves the current settings
  // untouched.
  data::UserSettings loaded = user_.userSettings;
  if (!util::ReadWholeFile(SavePath("EnvConfig.json"), text) ||
      !data::ParseUserSettings(text, loaded))
    return false;
  loaded.languageCode = data::LanguageCodeOf(loaded.languageType);
  user_.userSettings = loaded;
  gamePath_ = user_.userSettings.gamePath;
  return true;
}

void LauncherCore::SaveUserSettings() {
  util::CreateFolderTree(platform::SaveFolder());
  util::WriteFileAtomically(SavePath("EnvConfig.json"),
                            data::WriteUserSettings(user_.userSettings));
}

bool LauncherCore::LoadDownloadRecord() {
  std::string text;
  return util::ReadWholeFile(SavePath("Log.json"), text) &&
         data::ParseDownloadRecord(text, user_.downloadRecord);
}

void LauncherCore::SaveDownloadRecord() {
  util::CreateFolderTree(platform::SaveFolder());
  util::WriteFileAtomically(SavePath("Log.json"), data::WriteDownloadRecord(user_.downloadRecord));
}

void LauncherCore::LoadGameId() {
  // The gid from the record is dropped first: gid.txt in the save folder wins, then the game's own
  // save/gid.txt, and with neither the id stays empty. The game's file is not tried when the
  // launcher's exists but cannot be read.
  user_.downloadRecord.gid.clear();
  const std::string own = SavePath("gid.txt");
  const std::string game = util::JoinPath(GamePath(), "save/gid.txt");
  if (util::IsFile(own)) {
    util::ReadWholeFile(own, user_.downloadRecord.gid);
  } else if (util::IsFile(game)) {
    util::ReadWholeFile(game, user_.downloadRecord.gid);
  }
}

// Takes over only the fields that differ and notes which groups changed. If nothing differs, it
// neither saves nor notifies. Otherwise it saves and publishes first, so the callbacks run with
// the new values already in place.
void LauncherCore::ApplySettings(const data::UserSettings& edited) {
  data::UserSettings& current = user_.userSettings;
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
  // Speed and switch count as one setting. With the speed left at 500 and the limit switched off,
  // downloadChanged is set and the callback gets 0.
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
      // What is stored is the outcome, not the wish: if registration returns a negative number,
      // automaticStart stays false and autostartValue becomes "0".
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
  if (wiring_.onSpeedLimitChanged) {
    // The first argument tells the two limits apart: true for the game download, false for the
    // pre-download.
    if (downloadChanged) wiring_.onSpeedLimitChanged(true, downloadLimit);
    if (predownloadChanged) wiring_.onSpeedLimitChanged(false, predownloadLimit);
  }
  // An empty autostartValue or closeValue means that setting did not change. Both limits are
  // passed every time, changed or not.
  if (wiring_.onSettingsChanged)
    wiring_.onSettingsChanged(autostartValue, closeValue, downloadLimit, predownloadLimit);
}

// An empty folder asks about the current game path.
bool LauncherCore::IsGameInstalled(const std::string& folder) const {
  return util::IsFile(util::JoinPath(folder.empty() ? GamePath() : folder, "TALO.exe"));
}

void LauncherCore::LoadServiceSettings() {
  std::string text;
  if (!util::ReadWholeFile(SavePath("setting.json"), text)) return;
  // Starts from the current settings, so whatever the parser does not set keeps its value. A
  // missing file changes nothing.
  data::ServiceSettings loaded = serviceSettings_;
  data::ParseServiceSettings(text, loaded);
  SetServiceSettings(loaded);
}

// Uses the language code as it stands at the call, so InitUserData has to run first for the
// channel's language to count.
bool LauncherCore::LoadCommonConfig(kit::ResourceReader& reader) {
  return data::LoadCommonConfig(reader, BuildChannel(), user_.userSettings.languageCode,
                                user_.commonConfig);
}

void LauncherCore::OpenPage(const std::string& text, bool isKey) {
  if (!mainWindow_ || text.empty()) return;
  std::string address = text;
  if (isKey) {
    const auto it = user_.commonConfig.pageUrls.find(text);
    // A key the common configuration does not hold opens nothing; the key is not tried as an
    // address.
    if (it == user_.commonConfig.pageUrls.end()) return;
    address = it->second;
  }
  platform::OpenAddress(address);
}

}  // namespace core
