// Paths inside the skin package. Skins and callers write them Windows-style or with doubled
// separators; the archive stores them with single "/". Pure functions, any thread.
#pragma once

#include <optional>
#include <string>

namespace kit {

// "\" becomes "/", doubled "/" are merged, "." parts dropped and ".." parts taken back.
// Empty when the path is absolute or would climb above the package root, so a skin can never
// read outside it.
std::optional<std::string> NormalizePackagePath(const std::string& path);

// The folder part of a normalised path, with its trailing "/" ("main/" for "main/skin.xml"),
// empty for a file at the root.
std::string PackageFolderOf(const std::string& path);

}  // namespace kit
