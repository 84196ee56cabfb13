// The launcher's fixed folders. The launcher folder is the process's current folder ("."),
// set to the executable's folder at start; the texts below are relative to it and are built
// once, on first use (guarded, so either thread may be first).
#pragma once

#include <string>

namespace platform {

const std::string& SaveFolder();         // "./save": settings files
const std::string& UpdateFolder();       // "./update": downloads, deferred-update lists
const std::string& ExceptionFolder();    // "./exception": "response.txt"
const std::string& PredownloadFolder();  // "./update/predownload": one sub-folder per version
// The executable's folder (with a trailing separator) followed by "Vantora Game".
const std::string& DefaultGameFolder();

// The executable's folder with a trailing '/'; "./" when it cannot be determined.
std::string BaseFolder();

// Makes `folder` the launcher's folder in place of the executable's: a front end that
// serves a launcher installed elsewhere. Once at start, before any thread.
void SetLauncherFolder(const std::string& folder);

}  // namespace platform
