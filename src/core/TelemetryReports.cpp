/*
 * Turns each report call into a JSON text made on the worker thread. A report operation wraps its
 * arguments in a build function, OnWorker posts that as a task, and the task takes the current
 * facts, builds the body and hands it to Deliver. Deliver either gives the text to the downloader
 * or pushes it on the one shared queue.
 */
#include "core/TelemetryReports.h"

#include "core/LauncherCore.h"
#include "core/VersionMap.h"
#include "loop/ThreadRegistry.h"
#include "platform/Folders.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Json.h"

namespace core {

namespace {

enum class Delivery {
  kNow,    // posted at once, beside the transfers (the worker goes on meanwhile)
  kQueue,  // queued; the ready state drains the queue
};

// The body becomes text here, so a queued event keeps the facts of the moment it was built,
// however late it is posted.
void Deliver(const Json::Value& body, Delivery delivery) {
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  const std::string text = util::WriteCompactJsonText(body);
  if (delivery == Delivery::kNow) {
    downloader.RequestPostJson(text, nullptr);
  } else {
    QueuedReports().Push(text);
  }
}

// `build` runs after the caller has returned, so it must own all it uses; the callers capture by
// value for this reason.
template <typename Build>
void OnWorker(Build build, Delivery delivery) {
  kit::PostTask(kit::kWorkerThread, [build = std::move(build), delivery] {
    Deliver(build(TelemetryFactsNow()), delivery);
  });
}

}  // namespace

TelemetryQueue& QueuedReports() {
  // Made on the first call. The queue has no lock of its own, so it must stay on the worker.
  static TelemetryQueue queue;  // worker thread
  return queue;
}

data::TelemetryFacts TelemetryFactsNow() {
  LauncherCore& core = LauncherCore::Instance();
  // One reading serves all three speed fields below, so they belong together.
  const transfer::TransferProgress progress = transfer::HttpDownloader::Instance().Progress();
  data::TelemetryFacts facts;
  facts.languageCode = core.Facts().workerLanguageCode.Get();
  facts.gid = core.Facts().workerGid.Get();
  facts.localGameVersion = core.Publish().localGameVersion.Get();
  facts.targetGameVersion = core.Publish().targetGameVersion.Get();
  facts.remoteVersion = core.Publish().remoteVersion.Get();
  facts.gamePath = core.GamePath();
  facts.launcherPath = platform::BaseFolder();
  facts.downloadSpeed = core.Facts().workerDownloadSpeed;
  facts.minSpeed = progress.lowestSpeed;
  facts.maxSpeed = progress.highestSpeed;
  facts.minSpeedFile = progress.lowestSpeedFile;
  // Needs gamePath, which is filled in above.
  facts.freeBytes = static_cast<std::int64_t>(util::GetDiskSpace(facts.gamePath).freeBytes);
  const std::string target = core.Publish().predownloadTarget.Get();
  // Only 1 means newer; equal, empty or unreadable versions give other values. With local and
  // target game version both 20_0_0, a pre-download of 30_0_0 gives 1, while 20_0_0 gives -6 and
  // counts as not newer.
  facts.predownloadNewer = !target.empty() && CompareVersions(target, facts.localGameVersion,
                                                              facts.targetGameVersion) == 1;
  facts.gameRunning = LauncherCore::IsGameRunning();
  return facts;
}

void ReportUiClick(std::string kind, std::string action) {
  // This body uses none of the facts; the parameter is there because OnWorker passes them to every
  // build function.
  OnWorker([kind, action](const data::TelemetryFacts&) { return data::BuildUiClick(kind, action); },
           Delivery::kQueue);
}

void ReportLauncherDetail(std::string actionId, std::string speed, std::string size,
                          std::string time) {
  OnWorker(
      [=](const data::TelemetryFacts& facts) {
        return data::BuildLauncherDetail(facts, actionId, speed, size, time);
      },
      Delivery::kNow);
}

void ReportLauncherStep(std::string printInfo, std::string speed, std::string size,
                        std::string actionType, std::string step, bool sendNow) {
  OnWorker(
      [=](const data::TelemetryFacts& facts) {
        return data::BuildLauncherStep(facts, printInfo, speed, size, actionType, step);
      },
      sendNow ? Delivery::kNow : Delivery::kQueue);
}

void ReportSettings(std::string autostart, std::string close, int downloadLimit,
                    int predownloadLimit) {
  // Shares the queue with clicks and steps, and leaves it in the order pushed.
  OnWorker(
      [=](const data::TelemetryFacts& facts) {
        return data::BuildSettings(facts, autostart, close, downloadLimit, predownloadLimit);
      },
      Delivery::kQueue);
}

void ReportPlayerAction(PlayerAction action) {
  struct Ids {
    const char* detailId;
    const char* name;
  };
  // Rows follow the order of PlayerAction, whose value is the index: kContinue is 2 and picks
  // "16", "continue". A new action needs its row at the same place.
  static constexpr Ids kIds[] = {
      {"14", "install"}, {"18", "play"}, {"16", "continue"}, {"20", "update"}};
  const Ids& ids = kIds[static_cast<int>(action)];
  ReportLauncherDetail(ids.detailId, "", "", "");
  ReportUiClick("click_button", ids.name);
  ReportLauncherStep("", "", "", "", ids.name, false);
}

}  // namespace core
