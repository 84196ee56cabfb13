/*
 * Builds the JSON bodies of four kinds of usage event, and the machine id that three of them
 * carry. Each builder stamps the kind and the game, adds its own members from the arguments and
 * the caller's facts, and dates the body with the current time. The launcher detail event
 * identifies the machine by platform::MachineGuid instead of MachineId. Platform queries run
 * inside the builders, on the calling thread, and the finished body is returned to the caller.
 */
#include "data/Telemetry.h"

#include <algorithm>
#include <cctype>

#include "platform/MachineData.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace data {

namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The members every kind carries, in their place of the kind's table.
void Stamp(Json::Value& body, const char* logType) {
  body["log_type"] = logType;
  body["game_id"] = "10043";
}

void Date(Json::Value& body) {
  // One reading serves both members, so the date and the time cannot disagree around midnight.
  const util::DateTimeText now = util::GetDateTimeText();
  body["event_date"] = now.date;
  body["event_time"] = now.date + " " + now.time;
}

}  // namespace

// Adds the low and high 16-bit halves of each register: 0x00010002 gives 2 + 1 = 3. Four registers
// reach at most 8 * 65535 = 524280, so the sum cannot overflow.
std::uint32_t CpuHash(const std::array<std::uint32_t, 4>& registers) {
  std::uint32_t sum = 0;
  for (std::uint32_t value : registers) sum += (value & 0xFFFF) + (value >> 16);
  return sum;
}

bool AdapterHash(const std::vector<std::vector<std::uint8_t>>& adapters, std::uint32_t& hash) {
  if (adapters.empty()) return false;
  auto one = [](const std::vector<std::uint8_t>& address) {
    std::uint16_t sum = 0;
    // Even positions add as low bytes and odd ones as high bytes, so the bytes 01 02 03 give 1 +
    // 0x200 + 3 = 0x204. The cast keeps the low 16 bits when the sum passes 65535.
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
  // Ordering the two sums makes the hash the same whichever adapter is listed first: 5 and 3 give
  // 0x00030005 both ways round. Adapters after the second do not count.
  hash = (std::min(a, b) << 16) | std::max(a, b);
  return true;
}

const std::string& MachineId() {
  static const std::string id = [] {
    std::string text =
        platform::ComputerName() + "%" + std::to_string(CpuHash(platform::CpuIdRegisters()));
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

Json::Value BuildLauncherDetail(const TelemetryFacts& facts, const std::string& actionId,
                                const std::string& speed, const std::string& size,
                                const std::string& time) {
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepclauncherdetail");
  body["idfa"] = platform::MachineGuid();
  body["channel"] = facts.gid;
  body["game_version"] = facts.localGameVersion;
  body["download_game_version"] = facts.targetGameVersion;
  body["language"] = facts.languageCode;
  body["cpu"] = platform::ProcessorName();
  body["system_type"] = "win";
  body["system_ver"] = platform::SystemVersion();
  body["action_id"] = actionId;
  // For other actions the three transfer arguments are dropped, and their members are absent
  // rather than empty.
  if (actionId == "15" || actionId == "17" || actionId == "22") {
    body["speed"] = speed;
    body["size"] = size;
    body["download_time"] = time;
  }
  Date(body);
  return body;
}

Json::Value BuildLauncherStep(const TelemetryFacts& facts, std::string printInfo,
                              const std::string& speed, const std::string& size,
                              const std::string& actionType, const std::string& step) {
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepclauncher");
  body["pc_id"] = MachineId();
  body["action_type"] = Lower(actionType);
  body["step"] = Lower(step);
  Date(body);
  body["language"] = facts.languageCode;
  body["install_game_path"] = facts.gamePath;
  body["install_launcher_path"] = facts.launcherPath;
  body["speed"] = speed;
  body["limit_speed"] = std::to_string(facts.downloadSpeed);
  body["size"] = size;
  // The member is left out when there is no address, rather than sent empty.
  if (const std::string ip = platform::HostIpv4Address(); !ip.empty()) body["ip"] = ip;
  body["system_language"] = facts.languageCode;
  body["system"] = platform::ProductName();
  body["lowest_speed"] = util::SizeText(facts.minSpeed);
  body["highest_speed"] = util::SizeText(facts.maxSpeed);
  body["lowest_speed_location"] = facts.minSpeedFile;
  body["game_version"] = facts.localGameVersion;
  body["download_game_version"] = facts.remoteVersion;
  body["left_capacity"] = util::SizeText(facts.freeBytes);
  // The step is compared in lower case, while "rungame" must match exactly. In other steps
  // "rungame" goes out unchanged in print_info, and if_install_play is absent.
  if (Lower(step) == "pre_install") {
    bool starting = false;
    if (printInfo == "rungame") {
      printInfo.clear();
      starting = true;
    }
    std::string value;
    // The lack of a newer pre-download wins over the other cases, so a game being started still
    // reports "-1". With one, a start reports "1" even while facts.gameRunning is false.
    if (!facts.predownloadNewer) {
      value = "-1";
    } else if (starting) {
      value = "1";
    } else {
      value = facts.gameRunning ? "1" : "0";
    }
    body["if_install_play"] = value;
  }
  // Has to follow the branch above, which may have cleared printInfo.
  body["print_info"] = printInfo;
  return body;
}

Json::Value BuildSettings(const TelemetryFacts& facts, const std::string& autostart,
                          const std::string& close, int downloadLimit, int predownloadLimit) {
  Json::Value body(Json::objectValue);
  Stamp(body, "zqrolepcstartersetting");
  body["pc_id"] = MachineId();
  body["language"] = facts.languageCode;
  // An empty text leaves its member out, so a caller can report one of the two choices alone; both
  // speed limits are sent regardless.
  if (!autostart.empty()) body["if_autostart"] = autostart;
  if (!close.empty()) body["close_set"] = close;
  body["install_speed_limit"] = std::to_string(downloadLimit);
  body["pre_install_speed_limit"] = std::to_string(predownloadLimit);
  Date(body);
  return body;
}

}  // namespace data
