// Machine facts for telemetry, from the Linux sources: machine id, processor name, kernel
// release, distribution name, host name, CPUID vendor, network adapter addresses, locale.
// Any thread; each call reads afresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::string MachineGuid();    // /etc/machine-id
std::string ProcessorName();  // "model name" of /proc/cpuinfo
std::string SystemVersion();  // kernel release (uname)
std::string ProductName();    // PRETTY_NAME of /etc/os-release
std::string ComputerName();   // gethostname
std::string CpuIdText();      // CPUID leaf 0: highest leaf and vendor text
// CPUID leaf 0 as EAX, EBX, ECX, EDX; zeros where the instruction is not available.
std::array<std::uint32_t, 4> CpuIdRegisters();
// Hardware addresses of the network adapters as bytes, loopback left out, in name order.
std::vector<std::vector<std::uint8_t>> AdapterHardwareAddresses();
// The first IPv4 address of the host name, dotted; empty when there is none.
std::string HostIpv4Address();
// Hardware addresses of the network adapters ("aa:bb:cc:dd:ee:ff"), loopback left out,
// in interface name order.
std::vector<std::string> AdapterAddresses();
// LC_ALL, else LC_MESSAGES, else LANG ("es_ES.UTF-8"); empty when none is set.
std::string UserLocaleName();
// The Windows locale identifier (LCID) of UserLocaleName(): "es_ES.UTF-8" gives 0x0C0A.
// A language without a known region takes its main country; unknown locales give 0x0409.
std::uint32_t UserLcid();
std::uint32_t LcidOfLocale(const std::string& locale);

}  // namespace platform
