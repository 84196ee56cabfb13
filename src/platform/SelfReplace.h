// Process start and the self-replacement chain.
//
// The chain runs across three processes: the launcher sets the update folder and its lists
// up and, when it ends, hands off with StartReplaceHelper; the copy "launcher_temp.exe" in
// replace mode waits for the launcher to be gone, copies the new launcher over the old one,
// applies the deferred lists, starts the restart program and deletes itself; the next start
// installs fonts that are still missing and retries a font list that stayed.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts `executable` with an argument vector (no shell), in `workingFolder` when given.
// An empty path starts nothing. Does not wait and reports nothing.
void RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                const std::string& workingFolder);

// Copies "./launcher.exe" to "./launcher_temp.exe" and starts it as
// `launcher_temp.exe replace <source> <target> <restartProgram>`; with `replaceLauncher` the
// source is "./update/launcher.exe" and the target "./launcher.exe", else both are empty.
// False when the copy could not be made (nothing is started then).
bool StartReplaceHelper(const std::string& restartProgram, bool replaceLauncher);

// The replace mode of launcher_temp.exe: the steps after the hand-off, ending the process.
// `waitMs` is the pause that lets the old launcher end first.
[[noreturn]] void RunReplaceMode(const std::string& source, const std::string& target,
                                 const std::string& restartProgram, int waitMs);

// Deletes the running executable when it is "launcher_temp.exe" (a launcher started by hand
// in replace mode never deletes itself), then ends the process with code 0. No shell.
[[noreturn]] void DeleteSelfAndExit();

// Applies "./update/cef_update.txt": each listed path is copied from the update folder to the
// launcher folder, its folder created first, and the source deleted once copied. Entries that
// are absolute or contain ".." are refused, and a list with such an entry is kept.
void ApplyCefUpdate();

// Applies "./update/font_update.txt": each listed font goes into the font folder, then into
// the launcher folder, then leaves the update folder. The list is deleted only when every
// copy into the font folder worked and no entry was refused (absolute or with "..").
void ApplyFontUpdate();

}  // namespace platform
