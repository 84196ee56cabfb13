// What the states share: the result routes, the gate query and answer, the entry states.
#include "pipeline/PipelineCommon.h"

#include <cctype>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/GameStart.h"
#include "pipeline/States.h"
#include "util/Diagnostics.h"
#include "util/Json.h"

namespace pipeline {

void InstallPipeline(core::LauncherCore& core) {
  core.Hooks().stateFactory.prepare = [](int mode) -> std::unique_ptr<core::State> {
    return std::make_unique<PrepareState>(mode);
  };
  core.Hooks().stateFactory.preDownload = []() -> std::unique_ptr<core::State> {
    return std::make_unique<PreDownloadState>();
  };
  core.Hooks().stateFactory.startGame = [] { StartInstalledGame(); };
}

transfer::MemoryResultCallback RequestRoute() {
  // The answer comes from a later Pump: a state entered meanwhile, even one of the same kind,
  // did not ask for it.
  const std::uint64_t asked = core::LauncherCore::Instance().Worker().stateChangeCount;
  return [asked](std::uint32_t kind, int code, const std::string& request, const char* data,
                 std::int64_t size, const std::string& message) {
    core::LauncherCore& core = core::LauncherCore::Instance();
    if (core.Worker().stateChangeCount != asked) return;
    core::State* current = core.Worker().currentState.get();
    if (current && current->Kind() == static_cast<int>(kind))
      current->OnRequestDone(code, request, data, static_cast<std::size_t>(size), message);
  };
}

transfer::FileCompletion FileRoute(core::StateKind kind) {
  return [kind](const transfer::FileResult& result) {
    core::State* current = core::LauncherCore::Instance().Worker().currentState.get();
    if (current && current->Kind() == kind) current->OnFileDone(result);
  };
}

namespace {

std::uint64_t preDownloadRuns = 0;  // worker thread

}  // namespace

std::vector<std::string>& DownloadAddresses() {
  static std::vector<std::string> addresses;  // worker thread
  return addresses;
}

void NewPreDownloadRun() { ++preDownloadRuns; }

transfer::MemoryResultCallback PreDownloadRequestRoute() {
  const std::uint64_t run = preDownloadRuns;
  return [run](std::uint32_t, int code, const std::string& request, const char* data,
               std::int64_t size, const std::string& message) {
    if (run != preDownloadRuns) return;  // asked by a pre-download that has ended
    if (core::State* state = core::LauncherCore::Instance().Worker().preDownloadState.get())
      state->OnRequestDone(code, request, data, static_cast<std::size_t>(size), message);
  };
}

transfer::FileCompletion PreDownloadFileRoute() {
  return [](const transfer::FileResult& result) {
    if (core::State* state = core::LauncherCore::Instance().Worker().preDownloadState.get())
      state->OnFileDone(result);
  };
}

bool IsPlainName(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (const char c : text) {
    // Compared as unsigned, because a signed char would make the bytes of non-ASCII names negative
    // and so refuse them as control bytes. "1.2.0" passes, "../x" fails at its slash.
    const auto byte = static_cast<unsigned char>(c);
    // Separators leave the folder; control bytes reach the terminal with the name.
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string GateQuery() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const data::ServiceSettings& settings = core.Service();
  std::string query = settings.GateKey.empty()
                          ? "get/urls?key=WIN10TW_" + core.Publish().localGameVersion.Get()
                          : "get/urls?key=" + settings.GateKey;
  query += "&udid=" + data::MachineId();
  if (settings.QaGate) query += "&is_qa=true";
  std::string compact;
  compact.reserve(query.size());
  for (const char c : query)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  return compact;
}

bool ParseGameGateAnswer(const std::string& body, std::vector<std::string>& dlcAddresses,
                         std::vector<std::string>& preDlcAddresses, std::string& error) {
  // Cleared first, so a failed answer cannot leave addresses from an earlier check in use.
  dlcAddresses.clear();
  preDlcAddresses.clear();
  Json::Value root;
  if (!util::ParseJsonText(body, root, error)) return false;
  if (!util::ReadTextListMember(root, "DlcAddr", dlcAddresses)) {
    error = "Get DlcAddr failed";
    return false;
  }
  // "Others" is optional and holds a JSON text of its own, hence the second parse. If it is absent
  // or does not parse, preDlcAddresses stays empty and the answer still counts; EnterGameState
  // then shows the empty pre-download page.
  Json::Value others;
  if (util::FindJsonMember(root, "Others", others)) {
    Json::Value inner;
    std::string ignored;
    if (util::ParseJsonText(util::JsonValueText(others), inner, ignored))
      util::ReadTextListMember(inner, "PreDlcAddr", preDlcAddresses);
  }
  return true;
}

void PausePreDownloadForPipeline() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (!core.Worker().preDownloadState) return;
  if (IsPreDownloading(*core.Worker().preDownloadState)) {
    transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
    downloader.ReportSpeedStep("pause");
    downloader.CancelAll();
    core.Asks().predownloadRequested = !core.Asks().predownloadUserPaused;
    core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageKeep, core::kPreDlcPagePaused);
    core.NotifyGame(core::WM_PREDLC_STATUS, 0, core::kPreDlcGamePaused);
  }
  core.Worker().preDownloadState->Exit(nullptr);
  core.Worker().preDownloadState.reset();
}

// A state of another type makes the cast null and the answer false.
bool IsPreDownloading(const core::State& state) {
  const auto* predownload = dynamic_cast<const PreDownloadState*>(&state);
  return predownload && predownload->stage() == core::PreDownloadStage::kDownloading;
}

void StartSkinReload() {
  // The state that started the reload stays current, idle, until the hand-back; a pipeline
  // started meanwhile (a click, a periodic check) owns the machine after that and is kept.
  const std::uint64_t waitingSince = core::LauncherCore::Instance().Worker().stateChangeCount;
  kit::PostTask(kit::kUiThread, [waitingSince] {
    core::LauncherCore& core = core::LauncherCore::Instance();
    if (core.Hooks().reloadSkinPackage) core.Hooks().reloadSkinPackage();
    core.Asks().skinChange = 0;
    if (core.ReloadCommonConfig()) core.NotifyUi(core::WM_LINKS_READY, 0, 0);
    kit::PostTask(kit::kWorkerThread, [waitingSince] {
      core::LauncherCore& worker = core::LauncherCore::Instance();
      if (worker.Worker().stateChangeCount != waitingSince) return;
      worker.ChangeState(std::make_unique<EnterGameState>());
    });
  });
}

void EnterReadyState(core::State& finished) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (core.Asks().skinChange != 0) {
    finished.status = 0;
    StartSkinReload();
    return;
  }
  core.ChangeState(std::make_unique<EnterGameState>());  // deletes `finished`
}

// A failed launcher update is only written to the diagnostics and the ready state follows; a
// failed game update gets the error box. The new state holds its own copies of the texts, so it
// does not depend on the failed one.
std::unique_ptr<core::State> FailureState(const core::State& failed) {
  util::Diagnose(failed.mode == core::kLauncherMode ? "launcher update" : "game update",
                 failed.errorTitle + " " + failed.errorText);
  if (failed.mode == core::kLauncherMode) return std::make_unique<EnterGameState>();
  return std::make_unique<ExceptionState>(failed.errorTitle, failed.errorText);
}

}  // namespace pipeline
