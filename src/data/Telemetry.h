// Usage events for the publisher's tracking endpoint. The report operations may be called
// from any thread: they copy their arguments and post a task to the worker thread, which
// builds the body there and posts it at once or queues it for the ready state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

namespace data {

void ReportUiClick(std::string kind, std::string action);
void ReportLauncherDetail(std::string actionId, std::string speed, std::string size,
                          std::string time);
void ReportLauncherStep(std::string printInfo, std::string speed, std::string size,
                        std::string actionType, std::string step, bool sendNow);
void ReportSettings(std::string autostart, std::string close, int downloadLimit,
                    int predownloadLimit);

// Body builders, on the worker thread; exposed for tests.
Json::Value BuildUiClick(const std::string& kind, const std::string& action);
Json::Value BuildLauncherDetail(const std::string& actionId, const std::string& speed,
                                const std::string& size, const std::string& time);
Json::Value BuildLauncherStep(std::string printInfo, const std::string& speed,
                              const std::string& size, const std::string& actionType,
                              const std::string& step);
Json::Value BuildSettings(const std::string& autostart, const std::string& close,
                          int downloadLimit, int predownloadLimit);

// Computer name, "%", the CPUID hash, and "%" with the adapter hash when adapters are known.
// Computed once per process.
const std::string& MachineId();
std::uint32_t CpuHash(const std::array<std::uint32_t, 4>& registers);
// 0 adapters: no hash (false).
bool AdapterHash(const std::vector<std::vector<std::uint8_t>>& adapters, std::uint32_t& hash);

}  // namespace data
