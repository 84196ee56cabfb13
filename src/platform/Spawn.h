// Starting programs: an argument vector, never a shell. Any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts `executable` with `arguments` (argument 0 is the executable path) in `workingFolder`
// (empty: the caller's). Descriptors other than 0-2 are not inherited. The child is reaped in
// the background, so the caller never waits for it. Returns its process id, or -1.
pid_t SpawnProgram(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::string& workingFolder);

// Opens an http:, https: or mailto: address with the desktop's handler (xdg-open). Other
// addresses are refused (false).
bool OpenAddress(const std::string& address);

}  // namespace platform
