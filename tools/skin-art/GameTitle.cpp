/*
 * Splits each line at its first '=' and returns the first non-empty title; a file that cannot be
 * opened gives no lines, hence nothing.
 */
#include "GameTitle.h"

#include <fstream>

namespace skinart {
namespace {

std::string Trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> ReadGameTitle(const std::string& iniFile) {
  std::ifstream in(iniFile);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (Trimmed(line.substr(0, eq)) != "STRING_GAME_TITLE") continue;
    const std::string title = Trimmed(line.substr(eq + 1));
    // An empty value does not end the search: a later line may still supply the title.
    if (!title.empty()) return title;
  }
  return std::nullopt;
}

}  // namespace skinart
