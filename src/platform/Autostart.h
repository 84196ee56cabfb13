// Start with the session: an XDG autostart entry "<name>.desktop" in ConfigHome()/autostart
// whose Exec is the quoted executable path. Any thread.
#pragma once

#include <string>

namespace platform {

// 0: the entry already starts this executable (nothing written); 1: written; -1: failure.
int RegisterAutostart(const std::string& name, const std::string& executablePath);

// Removes the entry; true when none is left.
bool UnregisterAutostart(const std::string& name);

// The executable path the entry starts; empty when there is no entry.
std::string ReadAutostart(const std::string& name);

}  // namespace platform
