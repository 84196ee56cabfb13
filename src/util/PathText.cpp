/*
 * Rewrites, cuts, joins and checks path texts, formats durations, sizes and the current time, and
 * checks UTF-8. The path functions work on the text alone and do not ask the file system, so links
 * are not resolved and nothing needs to exist. Those that cut or normalise turn backslashes into
 * '/' first, while IsSafeRelativePath accepts either separator as it scans. JoinPath does not
 * check its relative part; a caller with a path from outside asks IsSafeRelativePath first.
 */
#include "util/PathText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace util {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

std::string NormalizeFolderPath(const std::string& path, bool trailingSeparator) {
  std::string result = WithForwardSlashes(path);
  if (trailingSeparator) {
    // An empty path becomes "/", the root, which is why JoinPath handles an empty folder before it
    // comes here.
    if (result.empty() || result.back() != '/') result.push_back('/');
  } else {
    while (!result.empty() && result.back() == '/') result.pop_back();
  }
  return result;
}

SplitPath SplitAtLastSeparator(const std::string& path) {
  SplitPath split;
  const std::string normal = WithForwardSlashes(path);
  const auto pos = normal.rfind('/');
  // "name" and "/name" both give ok false, while "/a/b" gives "/a" and "b". A trailing separator
  // is accepted: "a/" gives "a" and an empty name.
  if (pos == std::string::npos || pos == 0) return split;
  split.ok = true;
  split.folder = normal.substr(0, pos);
  split.name = normal.substr(pos + 1);
  return split;
}

std::vector<std::string> SplitText(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  if (text.empty() || delimiter == '\0') return parts;
  std::string::size_type start = 0;
  // With ';', "a;;b;" gives "a", "" and "b": after the last delimiter `start` equals the size, so
  // the loop ends without an empty part.
  while (start < text.size()) {
    const auto pos = text.find(delimiter, start);
    if (pos == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

std::string FormatDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buffer[64];
  // Hours are not wrapped into days: 90061 seconds gives "25:01:01".
  std::snprintf(buffer, sizeof buffer, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buffer;
}

DateTimeText GetDateTimeText() {
  // The clock is read once for both texts, so date and time cannot fall on different sides of
  // midnight.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[32];
  char time[32];
  std::snprintf(date, sizeof date, "%4d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  return {date, time};
}

bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || IsSeparator(path.front())) return false;
  // Refuses "C:" and "C:x", and with them every path whose second character is a colon, whatever
  // the first one is.
  if (path.size() >= 2 && path[1] == ':') return false;
  // One pass over the parts (a map checks a million keys).
  std::string::size_type start = 0;
  // Runs one step past the last character, so the end of the text closes the final part just as a
  // separator does; the size tests below keep that step from reading a character.
  for (std::string::size_type at = 0; at <= path.size(); ++at) {
    // System calls take the path as a C string, which a NUL would cut short: the path opened would
    // not be the path checked.
    if (at < path.size() && path[at] == '\0') return false;
    if (at < path.size() && !IsSeparator(path[at])) continue;
    // In "a/../b" the second part starts at 2 and ends at 4, so its length is 2 and it is refused
    // as "..". A part such as "..." or ".cfg" passes.
    const std::string::size_type length = at - start;
    if (length == 0) return false;  // an empty part: "a//b", or a trailing separator
    // The folder itself, or the one above.
    if (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.')))
      return false;
    start = at + 1;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  std::string result = NormalizeFolderPath(folder, true);
  std::string::size_type skip = 0;
  while (skip < relative.size() && IsSeparator(relative[skip])) ++skip;
  // Only the folder is normalised: "a\b" and "/c\d" give "a/b/c\d".
  result.append(relative, skip, std::string::npos);
  return result;
}

std::string SizeText(std::int64_t bytes) {
  char text[64];
  const float value = static_cast<float>(bytes);
  // The unit is chosen from the exact byte count, before rounding, so 1048575 bytes prints as
  // "1024.00KB", not as "1.00M".
  if (bytes >= (1LL << 30)) {
    std::snprintf(text, sizeof text, "%5.2fG", value / static_cast<float>(1LL << 30));
  } else if (bytes >= (1LL << 20)) {
    std::snprintf(text, sizeof text, "%5.2fM", value / static_cast<float>(1LL << 20));
  } else {
    std::snprintf(text, sizeof text, "%5.2fKB", value / 1024.0f);
  }
  return text;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;  // a continuation byte without its lead, or 0xF8 and above
    }
    // Must come before the loop below, which reads `length` bytes without looking at the end; a
    // sequence cut by the end of the text is refused here.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace util
