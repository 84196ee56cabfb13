#pragma once
// The main window's background: a night sky over a mountain range.

namespace skinart {

class ArtWriter;

// Writes main/bg.png (1340 x 750, the window) and its 2x twin.
void WriteBackground(ArtWriter& writer);

}  // namespace skinart
