#include "util/DamagedCopy.h"

#include <dirent.h>

#include <algorithm>
#include <vector>

#include "util/FileOps.h"
#include "util/PathText.h"

namespace util {

namespace {

constexpr char kInfix[] = ".damaged-";
constexpr std::size_t kStampLength = 16;  // YYYYMMDDTHHMMSSZ
constexpr int kMaxSameSecond = 999;

// A copy's place in time: its stamp, then its same-second number (1 for none).
struct CopyName {
  std::string name;
  std::string stamp;
  int number = 1;
};

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads "<record>.damaged-YYYYMMDDTHHMMSSZ[-N]"; false for any other name.
bool ReadCopyName(const std::string& name, const std::string& record, CopyName& copy) {
  const std::string prefix = record + kInfix;
  if (name.size() < prefix.size() + kStampLength || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  const std::string_view stamp = std::string_view(name).substr(prefix.size(), kStampLength);
  if (!AllDigits(stamp.substr(0, 8)) || stamp[8] != 'T' || !AllDigits(stamp.substr(9, 6)) ||
      stamp[15] != 'Z')
    return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size() + kStampLength);
  copy.name = name;
  copy.stamp = std::string(stamp);
  copy.number = 1;
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-' || !AllDigits(rest.substr(1)) ||
      rest[1] == '0')
    return false;
  copy.number = std::stoi(std::string(rest.substr(1)));
  return true;
}

std::string Stamp(std::time_t now) {
  std::tm utc{};
  if (!gmtime_r(&now, &utc)) return "19700101T000000Z";
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

}  // namespace

std::string KeepDamagedCopy(const std::string& path, std::time_t now, int keep) {
  const SplitPath split = SplitAtLastSeparator(path);
  const std::string folder = split.ok ? split.folder : ".";
  const std::string record = split.ok ? split.name : path;
  const std::string stamp = Stamp(now);
  std::vector<CopyName> others;
  int number = 1;  // above every copy of this second, so the names keep their order
  for (const std::string& name : NamesIn(folder)) {
    CopyName parsed;
    if (!ReadCopyName(name, record, parsed)) continue;
    others.push_back(parsed);
    if (parsed.stamp == stamp) number = std::max(number, parsed.number + 1);
  }
  if (number > kMaxSameSecond) return {};
  const std::string copy =
      path + kInfix + stamp + (number == 1 ? "" : "-" + std::to_string(number));
  if (IsFile(copy) || IsFolder(copy) || !CopyFileOver(path, copy)) return {};

  std::sort(others.begin(), others.end(), [](const CopyName& a, const CopyName& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
  });
  // The copy just made counts as the newest, whatever the clock said before.
  const std::size_t othersKept = keep > 1 ? static_cast<std::size_t>(keep - 1) : 0;
  for (std::size_t i = 0; i + othersKept < others.size(); ++i)
    DeleteFile(JoinPath(folder, others[i].name));
  return copy;
}

}  // namespace util
