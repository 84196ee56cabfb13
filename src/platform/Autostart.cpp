/*
 * Manages the desktop entry that starts a program with the session. RegisterAutostart writes the
 * path through QuoteExec, and ReadAutostart undoes that with UnquoteExec, so the two must stay
 * inverse for an unchanged entry to be recognized and not rewritten.
 */
#include "platform/Autostart.h"

#include <unistd.h>

#include <sstream>

#include "platform/UserFolders.h"
#include "util/FileOps.h"

namespace platform {

namespace {

std::string EntryPath(const std::string& name) {
  return ConfigHome() + "/autostart/" + name + ".desktop";
}

// Quoting of the Exec key of desktop entries: the path in double quotes, with '"', '`', '$'
// and '\' escaped by a backslash.
std::string QuoteExec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Keeps only the quoted path and drops what follows the closing quote: "/opt/a\$b" --x gives
// /opt/a$b. A value that does not start with a quote is returned whole, arguments included.
std::string UnquoteExec(const std::string& value) {
  if (value.size() < 2 || value.front() != '"') return value;
  std::string path;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      path.push_back(value[++i]);
    } else if (value[i] == '"') {
      break;
    } else {
      path.push_back(value[i]);
    }
  }
  return path;
}

}  // namespace

std::string ReadAutostart(const std::string& name) {
  std::string text;
  if (!util::ReadWholeFile(EntryPath(name), text)) return {};
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A prefix test; the first Exec line found wins, whichever group it stands in.
    if (line.rfind("Exec=", 0) == 0) return UnquoteExec(line.substr(5));
  }
  return {};
}

int RegisterAutostart(const std::string& name, const std::string& executablePath) {
  if (name.empty() || executablePath.empty()) return -1;
  if (ReadAutostart(name) == executablePath) return 0;
  const std::string folder = ConfigHome() + "/autostart";
  util::CreateFolderTree(folder);
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      name +
      "\n"
      "Exec=" +
      QuoteExec(executablePath) +
      "\n"
      "X-GNOME-Autostart-enabled=true\n";
  return util::WriteFileAtomically(EntryPath(name), entry) ? 1 : -1;
}

bool UnregisterAutostart(const std::string& name) {
  const std::string path = EntryPath(name);
  // A failed unlink still counts as success when no file is there, so removing twice is harmless.
  return ::unlink(path.c_str()) == 0 || !util::IsFile(path);
}

}  // namespace platform
