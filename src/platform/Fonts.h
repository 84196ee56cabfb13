// The four built-in fonts: carried inside the executable, installed into the user's font
// folder at start (where fontconfig finds them) and removed before a font update.
#pragma once

#include <array>
#include <string>

namespace platform {

struct FontRow {
  const char* file;          // installed file name
  int resource;              // number of the "FONTS" resource
  const char* registryName;  // the name the font is registered under on the publisher's side
  const char* family;
};

inline constexpr std::array<FontRow, 4> kFontTable{{
    {"LomaN.ttf", 138, "Loma (TrueType)", "Loma"},
    {"LomaB.ttf", 139, "Loma Bold (TrueType)", "Loma Bold"},
    {"SourceHanSansCNRegular.ttf", 143,
     "\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93 CN Regular (TrueType)",
     "Source Han Sans CN Regular"},
    {"SourceHanSansCNBold.ttf", 142,
     "\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93 CN Bold (TrueType)",
     "Source Han Sans CN Bold"},
}};

// For each row in order: a font file missing from the font folder is written from its
// resource (stop with 0 when the resource is missing or the write fails); a file that exists
// is left as it is. Then the pending font update is applied. Returns 1 when all four are in
// place. UI thread, at start.
int InstallFonts();

// Deletes the four files from the font folder; failures are passed over. UI thread, at the end.
void UninstallFonts();

}  // namespace platform
