#pragma once
// Buttons: the yellow action button, the dialogs' accent and outline buttons, the
// pre-download panel's buttons and the download's pause and continue buttons, each in its
// four states (normal, hovered, pushed, disabled).

namespace skinart {

class ArtWriter;

void WriteButtons(ArtWriter& writer);

}  // namespace skinart
