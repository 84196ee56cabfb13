/*
 * Turns the lines of a language file into a key and text map. Both loaders empty the table and
 * pass raw lines to AddLine, which trims, splits and stores them. Escapes stay as written in the
 * map and are resolved by Text at each lookup.
 */
#include "kit/LanguageTable.h"

#include <cstdio>
#include <vector>

namespace kit {

namespace {

// Takes an unsigned char so that the bytes of UTF-8 letters, 128 and up, do not turn negative and
// get trimmed.
bool IsTrimmed(unsigned char c) { return c == ' ' || c < 30; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void LanguageTable::AddLine(const std::string& raw) {
  const std::string line = Trim(raw);
  if (line.empty()) return;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t equals = line.find('=', start);
    const std::size_t end = equals == std::string::npos ? line.size() : equals;
    // Empty pieces do not count: "a==b" still stores b under a, while "a=b=c" gives three pieces
    // and is dropped.
    if (end > start) pieces.push_back(line.substr(start, end - start));
    if (equals == std::string::npos) break;
    start = equals + 1;
  }
  if (pieces.size() != 2) return;
  const std::string key = Trim(pieces[0]);
  if (key.find(';') != std::string::npos) return;
  texts_[key] = Trim(pieces[1]);
}

void LanguageTable::LoadFromPackageBytes(const std::string& bytes) {
  texts_.clear();
  std::size_t start = 0;
  // Runs one step past the last byte so that a final line without a line feed is added too.
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\0') {
      AddLine(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
}

bool LanguageTable::LoadFromFile(const std::string& path) {
  texts_.clear();
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  char buffer[4096];  // 4095 bytes and the terminator, as a line buffer of that size reads
  while (std::fgets(buffer, sizeof buffer, file)) AddLine(buffer);  // a NUL ends the text
  std::fclose(file);
  return true;
}

std::string LanguageTable::Text(const std::string& key) const {
  const auto found = texts_.find(key);
  if (found == texts_.end()) return {};
  const std::string& text = found->second;
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Any other backslash is kept, also one at the very end of the text.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      result += text[i + 1] == 'n' ? '\n' : '\r';
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace kit
