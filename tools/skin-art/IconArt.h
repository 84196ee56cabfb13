#pragma once
// Icons: the title bar's buttons, the emblem (title bar and application icon), the info mark,
// the install-path folder and the community link buttons.

namespace skinart {

class ArtWriter;

void WriteIcons(ArtWriter& writer);

}  // namespace skinart
