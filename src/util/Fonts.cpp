/*
 * Copies the fonts of kFontTable from the program's resources into the platform's font folder, and
 * deletes them again by the same table.
 */
#include "util/Fonts.h"

#include "platform/Resources.h"
#include "platform/UserFolders.h"
#include "util/FileOps.h"
#include "util/PathText.h"
#include "util/Process.h"

namespace util {

int InstallFonts() {
  const std::string folder = platform::FontFolder();
  CreateFolderTree(folder);
  for (const FontRow& row : kFontTable) {
    const std::string path = JoinPath(folder, row.file);
    if (IsFile(path)) continue;
    const auto bytes = platform::FindResource("FONTS", row.resource);
    // Fonts written before a failure stay, and ApplyFontUpdate is not reached; a later call skips
    // those files and carries on.
    if (!bytes) return 0;
    const std::string content(reinterpret_cast<const char*>(bytes->data), bytes->size);
    if (!WriteFileAtomically(path, content)) return 0;
  }
  ApplyFontUpdate();
  return 1;
}

void UninstallFonts() {
  const std::string folder = platform::FontFolder();
  for (const FontRow& row : kFontTable) DeleteFile(JoinPath(folder, row.file));
}

}  // namespace util
