// The six font slots ("system" and "button", each regular, bold and italic) and the text
// rendering switch. Set once at start, after the built-in fonts were installed and before any
// window exists; read by every control that draws text. UI thread.
#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kit/GlobalResources.h"

namespace kit {

enum class FontSlot {
  kSystemRegular,  // "system", neither bold nor italic
  kSystemBold,     // "system" bold="true"
  kSystemItalic,   // "system" italic
  kButtonRegular,  // "button" regular
  kButtonBold,     // "button" bold
  kButtonItalic,   // "button" italic
};

struct FontFiles {
  std::string regular;              // the CJK regular face: the regular and italic slots
  std::string bold;                 // the CJK bold face: the bold slots
  std::vector<std::string> others;  // loaded for fallback (the Thai faces); no slot names them
};

class FontSetup {
 public:
  static FontSetup& Current();

  // `allInstalled` false (installation stopped at one of the fonts): nothing happens, slots stay
  // empty and the switch off. Otherwise the files are loaded, each slot takes the family its
  // file really reports, and the switch goes on; with a rendering override given, only when it
  // is exactly "text_anti_alias" or "taa".
  void Apply(bool allInstalled, const FontFiles& files,
             const std::optional<std::string>& renderOverride);
  // Back to the start state: empty slots, switch off. Tests only.
  void Reset();

  // The family of a slot; empty when the slot is empty.
  QString SlotFamily(FontSlot slot) const { return slots_[static_cast<int>(slot)]; }
  bool antialias() const { return antialias_; }

  // A font of global.xml as a QFont: "system"/"button" through the slot matching its bold and
  // italic flags (an empty slot gives kFallbackFamily), any other name as written.
  QFont MakeFont(const FontSpec& wanted) const;

  static constexpr const char* kFallbackFamily = "sans-serif";

 private:
  std::array<QString, 6> slots_;
  bool antialias_ = false;
};

}  // namespace kit
