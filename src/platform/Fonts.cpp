/*
 * Puts the built-in fonts on disk and takes them off again; both functions walk kFontTable and
 * build the same paths from it.
 */
#include "platform/Fonts.h"

#include "platform/Resources.h"
#include "platform/SelfReplace.h"
#include "platform/UserFolders.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace platform {

int InstallFonts() {
  const std::string folder = platform::FontFolder();
  util::CreateFolderTree(folder);
  for (const FontRow& row : kFontTable) {
    const std::string path = util::JoinPath(folder, row.file);
    // Existence alone is checked, not content, so new font bytes reach the disk only once
    // UninstallFonts has deleted the old file.
    if (util::IsFile(path)) continue;
    const auto bytes = platform::FindResource("FONTS", row.resource);
    if (!bytes) return 0;
    const std::string content(reinterpret_cast<const char*>(bytes->data), bytes->size);
    if (!util::WriteFileAtomically(path, content)) return 0;
  }
  ApplyFontUpdate();
  return 1;
}

void UninstallFonts() {
  const std::string folder = platform::FontFolder();
  for (const FontRow& row : kFontTable) util::DeleteFile(util::JoinPath(folder, row.file));
}

}  // namespace platform
