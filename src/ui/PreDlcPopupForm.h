// The hover popup of the pre-download panel: size, time left and speed. Placed at the main
// window's right edge just above its anchor, never at a negative position and kept on the
// screen. It never takes the input from the main window. UI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "kit/WindowBase.h"
#include "ui/UiModule.h"

namespace ui {

// Where the popup's client area goes: `mainClient` is the main window's client rectangle
// on the screen, `anchorY` the anchor in its coordinates, `margin` the gap, `screen` the
// available area the popup stays in.
QPoint PlacePopup(QRect mainClient, QSize popup, int anchorY, int margin, QRect screen);

class PreDlcPopupForm : public kit::WindowBase {
 public:
  std::string GetWindowClassName() const override { return kPreDlcPopupFormClass; }
  std::string GetSkinFolder() const override { return "predlc"; }
  std::string GetSkinFile() const override { return "popup_skin.xml"; }

  // Opens the popup over the main window; null when there is no main window or the skin
  // does not build. `anchor` is relative to the main window's client area, as drawn (widget
  // coordinates, through its layout factor).
  static PreDlcPopupForm* ShowPopup(QPoint anchor, const std::string& size, const std::string& time,
                                    const std::string& speed);
  void UpdatePopup(const std::string& time, const std::string& speed);
  void SetSize(const std::string& size);
};

}  // namespace ui
