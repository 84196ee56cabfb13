#include "platform/MachineData.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "util/FileOps.h"

namespace platform {

namespace {

std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string MachineGuid() {
  std::string text;
  util::ReadWholeFile("/etc/machine-id", text);
  return Trim(text);
}

std::string ProcessorName() {
  std::string text;
  util::ReadWholeFile("/proc/cpuinfo", text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return Trim(line.substr(colon + 1));
    }
  }
  return {};
}

std::string SystemVersion() {
  utsname name{};
  return ::uname(&name) == 0 ? name.release : "";
}

std::string ProductName() {
  std::string text;
  util::ReadWholeFile("/etc/os-release", text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string value = Trim(line.substr(12));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

std::string ComputerName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

std::string CpuIdText() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return {};
  char vendor[13] = {};
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  return std::to_string(eax) + vendor;
#else
  return {};
#endif
}

std::vector<std::string> AdapterAddresses() {
  std::map<std::string, std::string> byName;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (const ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    if (link->sll_halen == 0) continue;
    std::string text;
    for (int i = 0; i < link->sll_halen; ++i) {
      char part[4];
      std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", link->sll_addr[i]);
      text += part;
    }
    byName[it->ifa_name] = text;
  }
  ::freeifaddrs(list);
  std::vector<std::string> addresses;
  for (auto& [name, address] : byName) addresses.push_back(address);
  return addresses;
}

std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

}  // namespace platform
