// Keeps a record that no longer reads beside it before the launcher writes a fresh one in its
// place, so what the player had can still be looked at or mended by hand. Any thread; no
// state. Callers keep one writer per record (the single-instance rule does for the launcher's).
#pragma once

#include <ctime>
#include <string>

namespace util {

// How many damaged copies of one record stay.
inline constexpr int kDamagedCopiesKept = 3;

// Copies `path` to "<path>.damaged-<time>", the time in UTC as YYYYMMDDTHHMMSSZ (a second copy
// in the same second adds "-2", then "-3", ...), and removes the oldest copies of exactly
// that shape beyond `keep` (never the one just made; other files are left alone). Returns the
// copy's path; empty when it could not be made.
std::string KeepDamagedCopy(const std::string& path, std::time_t now = std::time(nullptr),
                            int keep = kDamagedCopiesKept);

}  // namespace util
