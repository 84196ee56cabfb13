#pragma once
// The look of the skin images in numbers: every colour, radius and stroke the generator uses.
// Change the look here, not in the drawing code.

#include <QColor>

namespace skinart::look {

// Background: a night sky, darker at the top, lighter and more violet towards the horizon.
inline const QColor kSkyTop{0x0E, 0x14, 0x20};
inline const QColor kSkyHorizon{0x1B, 0x22, 0x35};
inline const QColor kHorizonViolet{0x3B, 0x2F, 0x63};
// Soft glow behind the logo (35 % of #3A4E7A).
inline const QColor kLogoGlow{0x3A, 0x4E, 0x7A, 89};
// Ridges from far to near; the far ones take the sky's colour (atmospheric perspective).
inline const QColor kRidgeFar{0x22, 0x26, 0x45};
inline const QColor kRidgeMid{0x19, 0x1C, 0x34};
inline const QColor kRidgeNear{0x11, 0x14, 0x26};
inline const QColor kRidgeFront{0x0A, 0x0D, 0x18};
inline const QColor kMoonRim{0xB8, 0xC4, 0xF0};
// Monochrome grain so the large gradients do not band: +-2 % of full scale.
inline constexpr double kGrain = 0.02;

// Panels and bars.
inline const QColor kPanel{0, 0, 0, 115};                // black at 45 %
inline const QColor kPanelHighlight{255, 255, 255, 20};  // 1 px top line, white at 8 %
inline const QColor kDialog{0x16, 0x1C, 0x2B};
inline const QColor kDialogBorder{255, 255, 255, 26};  // white at 10 %
inline const QColor kShadow{0, 0, 0, 89};              // window shadow, black at 35 %
inline constexpr double kShadowBlur = 14.0;
inline constexpr int kShadowCorner = 30;

// Text-like marks.
inline const QColor kWhite{255, 255, 255};
inline constexpr int kIconIdleAlpha = 191;  // title-bar icons at 75 %, 100 % on hover
inline const QColor kCloseHover{0xE8, 0x11, 0x23};
inline const QColor kSuccess{0x02, 0xED, 0x02};  // "green02"
inline const QColor kTrack{255, 255, 255, 102};  // "transbkwhite_p40"

// The accent: the one warm thing that says "press me".
inline const QColor kAccentTop{0xFF, 0xB9, 0x00};
inline const QColor kAccentBottom{0xF2, 0x9A, 0x00};
inline const QColor kAccentGlow{0xFF, 0xB9, 0x00};
inline constexpr double kHoverLighten = 0.08;
inline constexpr double kPushDarken = 0.08;
inline constexpr double kDisabledOpacity = 0.45;

// Shapes.
inline constexpr double kRadius = 6.0;          // buttons and panels
inline constexpr double kProgressRadius = 3.0;  // progress tracks
inline constexpr double kProgressTrack = 8.0;   // track height inside taller bars
inline constexpr double kStroke = 2.0;          // icon strokes
inline constexpr double kMarkSize = 18.0;       // radio and check boxes

// The emblem (application icon, title-bar icon).
inline const QColor kEmblemTop{0x2C, 0x3C, 0x6A};
inline const QColor kEmblemBottom{0x12, 0x18, 0x2C};

}  // namespace skinart::look
