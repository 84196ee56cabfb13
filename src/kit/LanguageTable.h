// The texts of one interface language: "resources/lang/<code>.ini", lines of "key = text".
// Reading rules (kept exactly, the shipped tables depend on them):
// - from the package the whole file is split at LF, and a NUL byte also ends a line; from
//   disk it is read line by line, at most 4095 bytes at a time (a longer line is cut there);
// - blanks and characters below code 30 (CR, tab) are trimmed at both ends of the line and
//   of both pieces; empty lines are skipped;
// - the line is cut at every "=", empty pieces dropped; only exactly two pieces count, so a
//   text containing "=" or an empty text makes the line ignored;
// - a key containing ";" is a comment; a later line with the same key wins;
// - a UTF-8 byte-order mark is not removed: it stays part of the first line.
// UI thread.
#pragma once

#include <map>
#include <string>

namespace kit {

class LanguageTable {
 public:
  void LoadFromPackageBytes(const std::string& bytes);
  // False (and the table left empty) when the file cannot be opened.
  bool LoadFromFile(const std::string& path);
  void Clear() { texts_.clear(); }
  bool empty() const { return texts_.empty(); }

  // The text of `key` with the two-character sequences "\r" and "\n" turned into CR and LF;
  // empty when the key is missing.
  std::string Text(const std::string& key) const;

 private:
  void AddLine(const std::string& line);

  std::map<std::string, std::string> texts_;
};

}  // namespace kit
