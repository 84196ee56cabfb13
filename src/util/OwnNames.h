// The names the launcher gives its own files inside folders whose other names it does not
// choose: a game folder, the update folder that mirrors a release, the launcher folder. Each
// begins with kOwnNameMarker, and no file of a release may begin with it (the version map
// reader refuses such a key), so none of them is ever a game file, and what a killed run left
// of them is found by its exact shape without touching a file of the player's.
//
//   temporary      ".vantora~" + 16 lowercase hexadecimal digits + ".tmp"
//                  beside a file that a rename replaces, or proving a folder writable
//   resume record  ".vantora~" + the file's name + ".cfg", beside the partial file
//
// Callable from any thread. The folders swept are kept for the whole process behind one lock.
#pragma once

#include <string>
#include <string_view>

namespace util {

inline constexpr std::string_view kOwnNameMarker = ".vantora~";

// Whether `name` (no folder) has exactly the shape of a temporary.
bool IsTemporaryName(std::string_view name);

// The name of the resume record of the file named `name`, in the same folder.
std::string ResumeRecordName(std::string_view name);

// Whether a component of the relative path (separated by '/' or '\') begins with the marker.
bool TakesOwnName(std::string_view relativePath);

struct Temporary {
  int fd = -1;       // open for writing; -1: not created (errno says why)
  std::string path;  // the folder joined with the temporary's name
};

// Creates a new, empty temporary in `folder` (exclusively, never through a link) with `mode`.
// The first temporary of the process in a folder sweeps that folder first
// (SweepTemporariesOnce), so a sweep never meets a temporary of this process.
Temporary CreateTemporary(const std::string& folder, unsigned mode);

// Removes the temporaries directly in `folder` (not below it): what a killed run left. Only
// regular files and links of exactly the temporary shape go; a folder of that shape stays.
// Once per folder and process, whatever text names the folder: the launcher calls it where it
// writes (the file operations of FileOps do), so no tree is ever scanned. Another process
// writing into the same folder at the same moment is not expected: one launcher runs per user,
// and its replace mode waits for it to end.
void SweepTemporariesOnce(const std::string& folder);

}  // namespace util
