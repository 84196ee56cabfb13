// Right to left a laid-out part reads from the right: each row's children in the opposite
// order (a row that does not fill its width pushed to the right end), paddings, margins and
// text paddings swapped between left and right, option marks on the right, and a list's
// scroll bar along its left edge. UI thread only.
#pragma once

namespace kit {
class Control;
}

namespace ui {

// Mirrors `control` and everything inside it; apply once, after it was built.
void MirrorForRightToLeft(kit::Control& control);

}  // namespace ui
