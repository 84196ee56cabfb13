#include "pipeline/RequestRemoteState.h"

#include <algorithm>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/GameMapAhead.h"
#include "pipeline/MapTrust.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace pipeline {

void RequestRemoteState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  const bool game = mode == core::kGameMode;
  remoteSlot = game ? core::VersionSlot::kRemoteGame : core::VersionSlot::kRemoteLauncher;
  tmpMapPath = game ? util::JoinPath(core.GamePath(), "tmp_version_map.txt")
                    : "./tmp_launcher_version_map.txt";
  status = 0;
  mapBases = DownloadAddresses();
  lookAhead = game;
  if (game) return;  // Update takes the map asked ahead, or asks
  // Update waits in this state for the answer, while the worker goes on pumping.
  RequestRemoteMap(mapBases, MapName(), RequestRoute(), core::kRequestRemote);
  // The game's map does not depend on the launcher's: it goes out beside it.
  GameMapAhead::Instance().Ask(GameMapAhead::Clock::now());
}

const char* RequestRemoteState::MapName() const {
  return mode == core::kGameMode ? "version_map.txt" : "launcher_version_map.txt";
}

void RequestRemoteState::OnRequestDone(int code, const std::string& request, const char* data,
                                       std::size_t size, const std::string& message) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_CHECK_PROGRESS, 0, 95);
  status = -1;
  if (code < 0) {
    errorTitle = "Request Failed:" + util::SafeExcerpt(message);
    errorText = util::SafeExcerpt(request);
    return;
  }
  core::VersionMap& remote = core.Worker().versionMaps[remoteSlot];
  {
    // The copy of the body goes before the map is read back: a map of a million files is
    // 60 MB or more of text.
    const std::string body = data ? std::string(data, size) : std::string();
    std::string error;
    // A map without a valid signature (when keys are known) is a map that cannot be read.
    const bool game = mode == core::kGameMode;
    // The signature came with the map, from where the map came from.
    if (!AcceptRemoteMap(game ? MapRole::kGame : MapRole::kLauncher, MapName(), body, error)) {
      errorTitle = "Load Failed:" + util::SafeExcerpt(error);
      errorText = util::SafeExcerpt(body);
      return;
    }
    if (!core::ParseVersionMap(body, remote, error)) {
      // The map is the server's text: only an excerpt without control characters goes on.
      errorTitle = "Load Failed:" + util::SafeExcerpt(error);
      errorText = util::SafeExcerpt(body);
      return;
    }
    // No "Ready" without a map: a "tmp_" map that cannot be written ends the run here.
    if (!WriteMapFile(tmpMapPath, body, error)) {
      errorTitle = "Write Failed";
      errorText = error;
      return;
    }
  }
  if (mode == core::kGameMode) core.Publish().targetGameVersion = core::MapVersion(remote);
  std::string written;
  std::string version;
  if (util::ReadWholeFile(tmpMapPath, written) && core::FindMapVersion(written, version))
    core.Publish().remoteVersion = version;
  status = 1;
}

void RequestRemoteState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (lookAhead && status == 0) {
    const AheadAnswer ahead = GameMapAhead::Instance().Take(
        mapBases, GameMapAhead::Clock::now(),
        [this](std::uint32_t, int code, const std::string& request, const char* data,
               std::int64_t size, const std::string& message) {
          OnRequestDone(code, request, data, static_cast<std::size_t>(size), message);
        },
        core::kRequestRemote);
    if (ahead == AheadAnswer::kWaiting) return;
    lookAhead = false;
    if (ahead == AheadAnswer::kNone) {
      RequestRemoteMap(mapBases, MapName(), RequestRoute(), core::kRequestRemote);
      return;
    }
  }
  if (status > 0) {
    core.ChangeState(std::make_unique<CheckVersionState>(mode));
  } else if (status < 0) {
    core.ChangeState(FailureState(*this));
  }
}

}  // namespace pipeline
