/*
 * Collects facts about the host from /etc, /proc, libc calls and the CPUID instruction, and turns
 * a locale name into a Windows locale number. The functions share no mutable state, and a failed
 * system call gives an empty or zero result, not an error. A few build on others: AdapterAddresses
 * formats what AdapterHardwareAddresses finds, HostIpv4Address resolves ComputerName, and UserLcid
 * feeds UserLocaleName into LcidOfLocale.
 */
#include "platform/MachineData.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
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
  // Blank or empty text has to leave here: substr with npos as its start would throw.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string MachineGuid() {
  std::string text;
  util::ReadWholeFile("/etc/machine-id", text);
  // The id file ends in a newline, which must not become part of the id.
  return Trim(text);
}

std::string ProcessorName() {
  std::string text;
  util::ReadWholeFile("/proc/cpuinfo", text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // /proc/cpuinfo repeats its block for each logical processor; the first usable line wins. Tabs
    // stand between the key and the colon, so the colon is searched for and Trim drops the blank
    // after it.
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
      // 12 is the length of "PRETTY_NAME=".
      std::string value = Trim(line.substr(12));
      // The value is normally quoted. The size test keeps size() - 2 from wrapping around when the
      // value is a single quote character.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

std::string ComputerName() {
  char buffer[256] = {};
  // One byte is held back and the buffer starts zeroed, so the text stays terminated even if the
  // host name had to be cut.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

std::string CpuIdText() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return {};
  char vendor[13] = {};
  // The vendor text is spread over the registers in the order EBX, EDX, ECX, four characters each;
  // the thirteenth byte stays zero as the terminator.
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  // The number comes first with no separator: a highest leaf of 22 gives "22" directly followed by
  // the twelve vendor characters.
  return std::to_string(eax) + vendor;
#else
  return {};
#endif
}

std::array<std::uint32_t, 4> CpuIdRegisters() {
  std::array<std::uint32_t, 4> registers{};
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Kept in register order, so the vendor text reads from indexes 1, 3, 2, unlike the order
  // CpuIdText assembles.
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) registers = {eax, ebx, ecx, edx};
#endif
  return registers;
}

std::vector<std::vector<std::uint8_t>> AdapterHardwareAddresses() {
  // Keyed by interface name, which sorts the result and keeps one address per name whatever order
  // the system lists them in.
  std::map<std::string, std::vector<std::uint8_t>> byName;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (const ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface is listed once per address family, and an entry may have no address. Only the
    // AF_PACKET entry carries the hardware address, and only there is the cast to sockaddr_ll
    // valid.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    // Some virtual interfaces, such as tunnels, have no hardware address.
    if (link->sll_halen == 0) continue;
    // The bytes are copied because link points into the list that freeifaddrs releases.
    byName[it->ifa_name] =
        std::vector<std::uint8_t>(link->sll_addr, link->sll_addr + link->sll_halen);
  }
  ::freeifaddrs(list);
  std::vector<std::vector<std::uint8_t>> addresses;
  for (auto& [name, address] : byName) addresses.push_back(address);
  return addresses;
}

std::string HostIpv4Address() {
  const std::string host = ComputerName();
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Of several
  // results the first is used.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
  ::freeaddrinfo(found);
  return text;
}

std::vector<std::string> AdapterAddresses() {
  std::vector<std::string> addresses;
  for (const auto& bytes : AdapterHardwareAddresses()) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Room for a colon, two digits and the terminator. Bytes 0x0a, 0xff give "0a:ff", as the
      // first one goes without a colon.
      char part[4];
      std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", bytes[i]);
      text += part;
    }
    addresses.push_back(text);
  }
  return addresses;
}

std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the search moves on to the next name.
    if (value && *value) return value;
  }
  return {};
}

std::uint32_t LcidOfLocale(const std::string& locale) {
  // "ll_CC.codeset@modifier": the codeset and modifier do not matter.
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  // Accepts the hyphen form too: "es-ES" is looked up as "es_ES".
  std::replace(name.begin(), name.end(), '-', '_');
  // An LCID holds the language in its low ten bits and the regional variant above them: fr_CA is
  // 0x0C0C, language 0x0C with variant 3.
  static const std::map<std::string, std::uint32_t> byName = {
      {"en_US", 0x0409}, {"en_GB", 0x0809}, {"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404},
      {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"vi_VN", 0x042A},
      {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"id_ID", 0x0421},
      {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A},
      {"es_CR", 0x140A}, {"es_PA", 0x180A}, {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A},
      {"es_PE", 0x280A}, {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A},
      {"es_PY", 0x3C0A}, {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A},
      {"es_PR", 0x500A}, {"tr_TR", 0x041F}, {"th_TH", 0x041E}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
      {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001}, {"ar_DZ", 0x1401},
      {"ar_MA", 0x1801}, {"ar_JO", 0x2C01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401}, {"ar_AE", 0x3801},
      {"ar_BH", 0x3C01}, {"ru_RU", 0x0419}, {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07},
      {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"pl_PL", 0x0415}, {"ms_MY", 0x043E}, {"ms_BN", 0x083E},
  };
  // Fallback by language alone. The value must be one of the regional ones above: "pt" takes that
  // of pt_PT, "zh" that of zh_CN.
  static const std::map<std::string, std::uint32_t> byLanguage = {
      {"en", 0x0409}, {"zh", 0x0804}, {"ja", 0x0411}, {"ko", 0x0412}, {"vi", 0x042A},
      {"fr", 0x040C}, {"id", 0x0421}, {"it", 0x0410}, {"es", 0x0C0A}, {"tr", 0x041F},
      {"th", 0x041E}, {"pt", 0x0816}, {"ar", 0x0401}, {"ru", 0x0419}, {"de", 0x0407},
      {"pl", 0x0415}, {"ms", 0x043E},
  };
  // The exact region is tried before the bare language, or regional entries would never be
  // reached. "de_AT.UTF-8" gives 0x0C07, "de_XX" falls back to "de" and 0x0407, and "C.UTF-8"
  // matches neither table and ends at 0x0409.
  if (const auto it = byName.find(name); it != byName.end()) return it->second;
  if (const auto it = byLanguage.find(name.substr(0, name.find('_'))); it != byLanguage.end())
    return it->second;
  return 0x0409;
}

std::uint32_t UserLcid() { return LcidOfLocale(UserLocaleName()); }

}  // namespace platform
