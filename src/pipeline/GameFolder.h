// The game folder as the pipeline writes it: made and checked before anything is fetched,
// the maps written and promoted with their failures reported, and downloaded files put in
// place even where a path changed its kind between releases. Worker thread; no state kept.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace core {
class VersionMap;
}

namespace pipeline {

// Creates `folder` when it does not exist yet and proves that a file can be created in it.
// False with `error` (the player's text, naming the folder) when it cannot be used: a path
// that is a file, a folder that cannot be written, a path the system refuses.
bool PrepareGameFolder(const std::string& folder, std::string& error);

// `text` with its "%s" (or "%ls") markers filled with `values`, in order; values without a
// marker are appended after a blank.
std::string FillMarkers(std::string text, const std::vector<std::string>& values);

// The player's text for a folder that cannot be written: "STRING_ERROR_FOLDER_NOT_WRITABLE"
// with its marker filled with `folder`.
std::string FolderNotWritableText(const std::string& folder);

// A folder named inside a sentence of the player's language. In Arabic the path is isolated
// as a left-to-right run, or its slashes would wander to the other end of the path.
std::string FolderInSentence(const std::string& folder);

// Writes a version map to a temporary name beside `path` and renames it over `path` (a link
// planted at the name is replaced, never followed). False with `error` naming the file.
bool WriteMapFile(const std::string& path, const std::string& text, std::string& error);

// Puts the map at `tmpPath` in place of `mapPath` and deletes `tmpPath`. False with `error`
// when the map cannot be copied; the "tmp_" map then stays for the next run.
bool PromoteMapFile(const std::string& tmpPath, const std::string& mapPath, std::string& error);

// Makes room for a file at `path`, below the folder `root`, where a release changed a path's
// kind: a folder where the file goes, a file where one of its folders goes. With
// `oldRelease` (the map the folder was installed from) only what that release listed is
// removed, then the folders left empty, so nothing of the player's goes; without it (the
// update folder, the launcher's own) anything in the way is. A link at `path` itself is removed,
// never written through; missing folders are created, and each folder on the way must be a real
// folder (a link is never followed). False when `path` is not below `root` or the way stays
// blocked; `blocked` then gets the path in the way. A caller placing a whole release passes
// `checked`: the folders found or made real folders so far, which the files after the first in
// a folder do not check again.
using CheckedFolders = std::unordered_set<std::string>;
bool ClearWayFor(const std::string& path, const std::string& root,
                 const core::VersionMap* oldRelease = nullptr, std::string* blocked = nullptr,
                 CheckedFolders* checked = nullptr);

// Programs a map delivers ("*.exe") must be startable once in place: `target`, the file of
// `key`, is made executable.
void MarkProgram(const std::string& key, const std::string& target);

// What follows the move of `key`'s file into the game folder `game`: a program made startable,
// and the resource file that servers deliver with underscores copied to the name with blanks
// the game opens. False when that copy failed.
bool FinishPlacedGameFile(const std::string& game, const std::string& key);

// Moves `source` to `destination` below `root`, after ClearWayFor.
bool PlaceFile(const std::string& source, const std::string& destination, const std::string& root,
               const core::VersionMap* oldRelease, std::string* blocked = nullptr,
               CheckedFolders* checked = nullptr);

}  // namespace pipeline
