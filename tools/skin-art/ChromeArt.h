#pragma once
// Window chrome: the window shadow, dialog and popup panels, progress tracks, radio and check
// marks, scroll bar thumbs, carousel dots and the pre-download panel's box.

namespace skinart {

class ArtWriter;

void WriteChrome(ArtWriter& writer);

}  // namespace skinart
