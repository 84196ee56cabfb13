// The user's folders, taken from the environment so tests can isolate themselves by setting
// HOME and the XDG variables. Any thread; nothing is cached.
#pragma once

#include <string>

namespace platform {

// The folder for the instance lock and the message port: $XDG_RUNTIME_DIR, else a per-user
// folder under the temp folder. Created with mode 0700 if missing; a folder owned by another
// user or reachable by others is refused (empty result).
std::string RuntimeFolder();

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string ConfigHome();

// $XDG_DATA_HOME, else $HOME/.local/share.
std::string DataHome();

// The user's font folder (fontconfig reads it): DataHome()/fonts.
std::string FontFolder();

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

}  // namespace platform
