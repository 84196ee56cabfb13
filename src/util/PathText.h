// Path and text helpers. Pure functions, callable from any thread.
//
// The native separator is '/'. Every helper also accepts '\' as a separator, so paths and
// lists written on Windows keep working.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Every '\' becomes '/'. With `trailingSeparator`, one '/' is appended unless the path already
// ends with one; without it, all trailing separators are removed.
std::string NormalizeFolderPath(const std::string& path, bool trailingSeparator);

struct SplitPath {
  bool ok = false;     // false: no separator, or the only one is the first character
  std::string folder;  // text before the last separator
  std::string name;    // text after it
};
// Cuts the path (separators normalised) at its last separator.
SplitPath SplitAtLastSeparator(const std::string& path);

// Cuts `text` at every occurrence of `delimiter`. Empty parts count, but a delimiter at the
// very end adds no part. An empty text or a NUL delimiter gives no parts.
std::vector<std::string> SplitText(const std::string& text, char delimiter);

// "%02d:%02d:%02d": hours, minutes below 60, seconds below 60. Negative input counts as 0.
std::string FormatDuration(std::int64_t seconds);

// "%5.2fG" from 2^30 bytes, "%5.2fM" from 2^20, else "%5.2fKB".
std::string SizeText(std::int64_t bytes);

struct DateTimeText {
  std::string date;  // "%4d-%02d-%02d" of the current UTC time
  std::string time;  // "%02d:%02d:%02d"
};
DateTimeText GetDateTimeText();

// A relative path that stays inside the folder it is joined to: not empty, not absolute
// (no leading separator, no drive letter), without a ".." component and without empty
// components (no doubled or trailing separator).
bool IsSafeRelativePath(const std::string& path);

// Whether `text` is well-formed UTF-8 (no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF). Settings store texts as UTF-8 JSON: any other byte
// sequence would come back changed.
bool IsValidUtf8(std::string_view text);

// Joins a folder and a relative path with exactly one '/' between them.
std::string JoinPath(const std::string& folder, const std::string& relative);

}  // namespace util
