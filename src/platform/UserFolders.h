// The user's folders, taken from the environment so tests can isolate themselves by setting
// HOME and the XDG variables. Any thread; nothing is cached.
#pragma once

#include <string>

namespace platform {

// The folder for the instance lock, the game lock and the message port. The launcher, a
// second start, the game and launcher-message all find it by this one rule. Candidates, best
// first: $XDG_RUNTIME_DIR; "vnt-launcher-<uid>" in $TMPDIR (else /tmp); "vnt-launcher" in the
// cache folder. A candidate counts only as this user's own: a real folder (lstat, not a
// link) owned by this user (st_uid) that no one else may enter (mode 0700; made so when
// missing). Another account can make the folder in the temp folder first; the cache folder
// then serves. Of the own candidates, the first where a launcher holds the instance lock
// wins, so a later process follows the running launcher even where a better folder became
// usable since; with none held, the first own candidate.
struct RuntimeFolderChoice {
  std::string folder;      // empty: no folder of this user's own could be had
  std::string passedOver;  // why better candidates were not taken (for stderr); empty: none
};
RuntimeFolderChoice ChooseRuntimeFolder();
// ChooseRuntimeFolder().folder.
std::string RuntimeFolder();

// $XDG_CACHE_HOME, else $HOME/.cache.
std::string CacheHome();

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string ConfigHome();

// $XDG_DATA_HOME, else $HOME/.local/share.
std::string DataHome();

// The user's font folder (fontconfig reads it): DataHome()/fonts.
std::string FontFolder();

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

}  // namespace platform
