// Small value types of the layout: sizes, insets, alignment. Logical pixels throughout; Qt
// scales them by the screen's device pixel ratio when drawing.
#pragma once

#include <QMargins>

namespace kit {

enum class SizeKind {
  kStretch,  // takes a share of the room the parent has left
  kAuto,     // sized to its text, image or children
  kFixed,    // `value` pixels
};

struct SizeSpec {
  SizeKind kind = SizeKind::kStretch;
  int value = 0;
  bool specified = false;  // set by a skin or the program; otherwise the class default holds
};

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

// "l,t,r,b" of the skin as margins.
using Insets = QMargins;

}  // namespace kit
