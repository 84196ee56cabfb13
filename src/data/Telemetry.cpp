#include "data/Telemetry.h"

#include <algorithm>
#include <cctype>

#include "core/LauncherCore.h"
#include "kit/ThreadRegistry.h"
#include "core/VersionMap.h"
#include "platform/MachineData.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "platform/Folders.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace data {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The members every kind carries, in their place of the kind's table.
void Stamp(Json::Value& body, const char* logType) {
  body["log_type"] = logType;
  body["game_id"] = "10043";
}

void Date(Json::Value& body) {
  const util::DateTimeText now = util::GetDateTimeText();
  body["event_date"] = now.date;
  body["event_time"] = now.date + " " + now.time;
}

enum class Delivery { kNow, kQueue };

void Deliver(const Json::Value& body, Delivery delivery) {
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  const std::string text = util::WriteCompactJsonText(body);
  if (delivery == Delivery::kNow) {
    downloader.PostJson(text);
  } else {
    downloader.telemetryQueue.push_back(text);
  }
}

template <typename Build>
void OnWorker(Build build, Delivery delivery) {
  kit::PostTask(kit::kWorkerThread, [build = std::move(build), delivery] {
    Deliver(build(), delivery);
  });
}

}  // namespace

std::uint32_t CpuHash(const std::array<std::uint32_t, 4>& registers) {
  std::uint32_t sum = 0;
  for (std::uint32_t value : registers) sum += (value & 0xFFFF) + (value >> 16);
  return sum;
}

bool AdapterHash(const std::vector<std::vector<std::uint8_t>>& adapters, std::uint32_t& hash) {
  if (adapters.empty()) return false;
  auto one = [](const std::vector<std::uint8_t>& address) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < address.size(); ++i)
      sum = static_cast<std::uint16_t>(sum + (i % 2 ? address[i] << 8 : address[i]));
    return sum;
  };
  if (adapters.size() == 1) {
    hash = one(adapters[0]);
    return true;
  }
  const std::uint32_t a = one(adapters[0]);
  const std::uint32_t b = one(adapters[1]);
  hash = (std::min(a, b) << 16) | std::max(a, b);
  return true;
}

const std::string& MachineId() {
  static const std::string id = [] {
    std::string text = platform::ComputerName() + "%" +
                       std::to_string(CpuHash(platform::CpuIdRegisters()));
    std::uint32_t adapters = 0;
    if (AdapterHash(platform::AdapterHardwareAddresses(), adapters))
      text += "%" + std::to_string(adapters);
    return text;
  }();
  return id;
}

Json::Value BuildUiClick(const std::string& kind, const std::string& action) {
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepcstarteruiclick");
  body["pc_id"] = MachineId();
  body["uitype"] = kind;
  body["action"] = Lower(action);
  Date(body);
  return body;
}

Json::Value BuildLauncherDetail(const std::string& actionId, const std::string& speed,
                                const std::string& size, const std::string& time) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepclauncherdetail");
  body["idfa"] = platform::MachineGuid();
  body["channel"] = core.downloadRecord.gid;
  body["game_version"] = core.localGameVersion.Get();
  body["download_game_version"] = core.targetGameVersion.Get();
  body["language"] = core.userSettings.languageCode;
  body["cpu"] = platform::ProcessorName();
  body["system_type"] = "win";
  body["system_ver"] = platform::SystemVersion();
  body["action_id"] = actionId;
  if (actionId == "15" || actionId == "17" || actionId == "22") {
    body["speed"] = speed;
    body["size"] = size;
    body["download_time"] = time;
  }
  Date(body);
  return body;
}

Json::Value BuildLauncherStep(std::string printInfo, const std::string& speed,
                              const std::string& size, const std::string& actionType,
                              const std::string& step) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepclauncher");
  body["pc_id"] = MachineId();
  body["action_type"] = Lower(actionType);
  body["step"] = Lower(step);
  Date(body);
  body["language"] = core.userSettings.languageCode;
  body["install_game_path"] = core.GamePath();
  body["install_launcher_path"] = platform::BaseFolder();
  body["speed"] = speed;
  body["limit_speed"] = std::to_string(core.userSettings.downloadSpeed);
  body["size"] = size;
  if (const std::string ip = platform::HostIpv4Address(); !ip.empty()) body["ip"] = ip;
  body["system_language"] = core.userSettings.languageCode;
  body["system"] = platform::ProductName();
  body["lowest_speed"] = transfer::SizeText(downloader.minSpeed);
  body["highest_speed"] = transfer::SizeText(downloader.maxSpeed);
  body["lowest_speed_location"] = downloader.minSpeedFile;
  body["game_version"] = core.localGameVersion.Get();
  body["download_game_version"] = core.remoteVersion.Get();
  body["left_capacity"] =
      transfer::SizeText(static_cast<std::int64_t>(util::GetDiskSpace(core.GamePath()).freeBytes));
  if (Lower(step) == "pre_install") {
    bool starting = false;
    if (printInfo == "rungame") {
      printInfo.clear();
      starting = true;
    }
    const std::string target = core.predownloadTarget.Get();
    std::string value;
    if (target.empty() || core::CompareVersions(target, core.localGameVersion.Get(),
                                                    core.targetGameVersion.Get()) != 1) {
      value = "-1";
    } else if (starting) {
      value = "1";
    } else {
      value = core::LauncherCore::IsGameRunning() ? "1" : "0";
    }
    body["if_install_play"] = value;
  }
  body["print_info"] = printInfo;
  return body;
}

Json::Value BuildSettings(const std::string& autostart, const std::string& close,
                          int downloadLimit, int predownloadLimit) {
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepcstartersetting");
  body["pc_id"] = MachineId();
  body["language"] = core::LauncherCore::Instance().userSettings.languageCode;
  if (!autostart.empty()) body["if_autostart"] = autostart;
  if (!close.empty()) body["close_set"] = close;
  body["install_speed_limit"] = std::to_string(downloadLimit);
  body["pre_install_speed_limit"] = std::to_string(predownloadLimit);
  Date(body);
  return body;
}

void ReportUiClick(std::string kind, std::string action) {
  OnWorker([kind, action] { return BuildUiClick(kind, action); }, Delivery::kQueue);
}

void ReportLauncherDetail(std::string actionId, std::string speed, std::string size,
                          std::string time) {
  OnWorker([=] { return BuildLauncherDetail(actionId, speed, size, time); }, Delivery::kNow);
}

void ReportLauncherStep(std::string printInfo, std::string speed, std::string size,
                        std::string actionType, std::string step, bool sendNow) {
  OnWorker([=] { return BuildLauncherStep(printInfo, speed, size, actionType, step); },
           sendNow ? Delivery::kNow : Delivery::kQueue);
}

void ReportSettings(std::string autostart, std::string close, int downloadLimit,
                    int predownloadLimit) {
  OnWorker([=] { return BuildSettings(autostart, close, downloadLimit, predownloadLimit); },
           Delivery::kQueue);
}

}  // namespace data
