// PrepareState: the local version map (read, or hashed from the installed files) and the gate
// answer with the download addresses.
#include "pipeline/PrepareState.h"

#include <algorithm>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/GameMapAhead.h"
#include "pipeline/MapTrust.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "transfer/HttpDownloader.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/OwnNames.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

// What exception/response.txt keeps of an answer that did not parse: enough to see what the
// server sent, never a whole huge answer.
constexpr std::size_t kResponseExcerpt = 64 * 1024;

}  // namespace

void PrepareState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  PausePreDownloadForPipeline();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  pending.clear();
  status = 0;
  hashSelf = false;
  if (mode == core::kGameMode) {
    GameMapAhead::Instance().NoteGamePrepare();
    // A folder that cannot take the game fails here, before anything is fetched.
    std::string error;
    if (!PrepareGameFolder(core.GamePath(), error)) {
      errorTitle = error;
      status = -1;
      return;
    }
    PrepareGame();
  } else {
    GameMapAhead::Instance().BeginRun();
    PrepareLauncher();
  }
  gateAsked = false;
}

void PrepareState::PrepareLauncher() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  for (const std::string& folder : {platform::UpdateFolder(), platform::ExceptionFolder()})
    if (!util::IsFolder(folder)) util::CreateFolderTree(folder);
  // Every start begins here. A killed run (a self-update's copy, a settings write) may have
  // left temporaries in the launcher's folders; the game folder's go with its write probe.
  for (const std::string& folder :
       {std::string("."), platform::SaveFolder(), platform::UpdateFolder()})
    util::SweepTemporariesOnce(folder);
  localSlot = core::VersionSlot::kLocalLauncher;
  remoteSlot = core::VersionSlot::kRemoteLauncher;
  mapPath = "./launcher_version_map.txt";
  tmpMapPath = "./tmp_launcher_version_map.txt";
  core.Asks().skinChange = 0;
  core::VersionMap& local = core.Worker().versionMaps[localSlot];
  std::string text;
  std::string error;
  if (!util::ReadWholeFile(mapPath, text) || !core::ParseVersionMap(text, local, error)) {
    scanRoot = ".";
    for (const char* name : {"resources.zip", "SourceHanSansCNRegular.ttf",
                             "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"})
      pending.push_back(util::JoinPath(scanRoot, name));
    util::ListFilesRecursive(util::JoinPath(scanRoot, "cef"), pending, {});
  }
  // The running executable is always compared by its real content, hashed with the check.
  hashSelf = true;
}

void PrepareState::PrepareGame() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string game = core.GamePath();
  // Servers deliver this file under the name with underscores; the game opens it by the name
  // with blanks.
  const std::string delivered = util::JoinPath(game, "TALO_Data/Resources/unity_default_resources");
  const std::string expected = util::JoinPath(game, "TALO_Data/Resources/unity default resources");
  if (util::IsFile(delivered) && !util::IsFile(expected)) util::CopyFileOver(delivered, expected);
  localSlot = core::VersionSlot::kLocalGame;
  remoteSlot = core::VersionSlot::kRemoteGame;
  mapPath = util::JoinPath(game, "version_map.txt");
  tmpMapPath = util::JoinPath(game, "tmp_version_map.txt");
  std::string text;
  std::string error;
  // Looked at before this run writes its own "tmp_" map. A folder hashed in full needs no
  // second look at its files.
  core.Worker().gameUpdateUnfinished = util::IsFile(tmpMapPath);
  if (!util::ReadWholeFile(mapPath, text) ||
      !core::ParseVersionMap(text, core.Worker().versionMaps[localSlot], error)) {
    core.Worker().gameUpdateUnfinished = false;
    scanRoot = game;
    util::ListFilesRecursive(scanRoot, pending, {"save", "update", "exception", "cef_temp"});
  }
  haveRemoteMap = false;
}

void PrepareState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (!TakeCheck()) return;
  // The gate is asked once the local files are hashed, as the answer may depend on them.
  // Update waits in this state for the answer.
  if (status == 0 && !gateAsked) {
    gateAsked = true;
    // The publisher's silence is counted from the run's first question to it: a long check of
    // the local files before it is no silence.
    core.Offline().CheckBegan();
    transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
    downloader.RequestMemory(downloader.GateBases(), GateQuery(), "", RequestRoute(),
                             core::kPrepare);
    return;
  }
  // A game run that needs no remote map, or fails here, takes nothing asked ahead.
  if (mode == core::kGameMode && status != 0 && (status < 0 || haveRemoteMap))
    GameMapAhead::Instance().Drop();
  if (status > 0) {
    std::unique_ptr<core::State> next;
    if (haveRemoteMap) {
      next = std::make_unique<CheckVersionState>(mode);
    } else {
      next = std::make_unique<RequestRemoteState>(mode);
    }
    core.ChangeState(std::move(next));
  } else if (status < 0) {
    core.ChangeState(FailureState(*this));
  }
}

void PrepareState::Exit(core::State*) {
  pending.clear();
  check.reset();
}

bool PrepareState::TakeCheck() {
  if (!check) {
    if (pending.empty() && !hashSelf) return true;
    std::vector<std::string> paths = std::move(pending);
    pending.clear();
    if (hashSelf) paths.push_back(kSelfPath);
    hashSelf = false;
    lastPercent = -1;
    check = std::make_unique<HashJob>(std::move(paths));
  }
  core::LauncherCore& core = core::LauncherCore::Instance();
  const int percent = static_cast<int>(check->Share() * 90);
  if (percent > lastPercent) {  // each step once, never backwards
    core.NotifyUi(core::WM_CHECK_PROGRESS, 0, percent);
    lastPercent = percent;
  }
  // Stopped half-way (a shut-down): nothing is concluded from a partial check; the next run
  // checks again.
  if (!transfer::HttpDownloader::Instance().Running()) check->Stop();
  if (!check->Complete()) return false;
  if (lastPercent < 90) core.NotifyUi(core::WM_CHECK_PROGRESS, 0, 90);
  core::VersionMap& local = core.Worker().versionMaps[localSlot];
  const std::string prefix = util::NormalizeFolderPath(scanRoot.empty() ? "." : scanRoot, true);
  const std::vector<std::string>& paths = check->Paths();
  const std::vector<util::Md5Result>& results = check->Results();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i] == kSelfPath && mode != core::kGameMode) {
      if (results[i].ok) {
        local.insert_or_assign("launcher.exe", core::FileEntry{results[i].md5, results[i].count});
      } else {
        local.erase("launcher.exe");
      }
      continue;
    }
    if (!results[i].ok) continue;  // unreadable files count as missing
    std::string key =
        paths[i].compare(0, prefix.size(), prefix) == 0 ? paths[i].substr(prefix.size()) : paths[i];
    std::replace(key.begin(), key.end(), '\\', '/');
    local.insert_or_assign(std::move(key), core::FileEntry{results[i].md5, results[i].count});
  }
  check.reset();
  return true;
}

void PrepareState::OnRequestDone(int code, const std::string& request, const char* data,
                                 std::size_t size, const std::string& message) {
  status = -1;
  if (code >= 0) core::LauncherCore::Instance().NotePublisherAnswered();
  const std::string_view body = data ? std::string_view(data, size) : std::string_view();
  if (mode == core::kGameMode) {
    OnGameGateAnswer(code, request, body, message);
  } else {
    OnLauncherGateAnswer(code, body);
  }
}

void PrepareState::OnLauncherGateAnswer(int code, std::string_view body) {
  // Failures here are silent: the launcher goes on with its current files.
  if (code < 0) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  Json::Value root;
  Json::Value others;
  Json::Value inner;
  std::string error;
  if (!util::ParseJsonText(body, root, error) || !util::FindJsonMember(root, "Others", others) ||
      !others.isString() || !util::ParseJsonText(others.asString(), inner, error))
    return;
  std::vector<std::string> addresses;
  if (!util::ReadTextListMember(inner, "DlcAddr", addresses)) return;
  // The same answer names the game's addresses: its map can go out beside the launcher's,
  // unless the game's own question will find the map in the answer itself.
  std::vector<std::string> gameAddresses;
  Json::Value cdn;
  if (util::ReadTextListMember(root, "DlcAddr", gameAddresses) &&
      (MapSignaturesRequired() || !util::FindJsonMember(root, "CDN", cdn)))
    GameMapAhead::Instance().NoteAddresses(std::move(gameAddresses));
  core.Worker().forceLauncherUpdate = false;
  DownloadAddresses() = addresses;
  Json::Value activity;
  if (util::FindJsonMember(inner, "ActivityAddr", activity) && activity.isString()) {
    const std::string language = core.Facts().workerLanguageCode.Get();
    core.Publish().activityAddress =
        activity.asString() + "&lang=" + (language.empty() ? std::string("en") : language);
  }
  Json::Value force;
  if (util::FindJsonMember(inner, "ForceUpdateLauncher", force) &&
      !util::JsonValueText(force).empty())
    core.Worker().forceLauncherUpdate = true;
  status = 1;
}

void PrepareState::OnGameGateAnswer(int code, const std::string& request, std::string_view body,
                                    const std::string& message) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (code < 0) {
    errorTitle = "Request Failed:" + util::SafeExcerpt(message);
    errorText = util::SafeExcerpt(request);
    return;
  }
  Json::Value root;
  std::string error;
  // The answer is the server's text: what reaches the player, the terminal or a report is an
  // excerpt without control characters.
  if (!util::ParseJsonText(body, root, error)) {
    errorTitle = "Parse Failed:" + util::SafeExcerpt(error);
    errorText = util::SafeExcerpt(body);
    if (body.size() > 128) {
      util::WriteFileAtomically(util::JoinPath(platform::ExceptionFolder(), "response.txt"),
                                util::SafeExcerpt(body, kResponseExcerpt));
      errorText = "The information has been saved to file:exception/response.txt";
    }
    return;
  }
  std::vector<std::string> addresses;
  if (!util::ReadTextListMember(root, "DlcAddr", addresses)) {
    errorTitle = "Invalid DlcAddr";
    errorText = util::SafeExcerpt(body);
    return;
  }
  DownloadAddresses() = addresses;
  Json::Value cdn;
  // An inline map comes without a signature: with publisher keys known it is left aside and
  // the signed map is fetched from the download servers instead.
  if (!MapSignaturesRequired() && util::FindJsonMember(root, "CDN", cdn)) {
    const std::string text = util::JsonValueText(cdn);
    std::string mapError;
    if (core::ParseVersionMap(text, core.Worker().versionMaps[remoteSlot], mapError)) {
      std::string writeError;
      if (!WriteMapFile(tmpMapPath, text, writeError)) {
        errorTitle = "Write Failed";
        errorText = writeError;
        return;
      }
      haveRemoteMap = true;
    }
  }
  status = 1;
}

}  // namespace pipeline
