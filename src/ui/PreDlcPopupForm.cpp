/*
 * Opens the hover popup beside the main window and updates its labels. ShowPopup creates the
 * window, has PlacePopup work out the position in screen coordinates, then shows it and fills in
 * the texts. Later figures arrive through UpdatePopup and SetSize, which skip labels the skin
 * lacks.
 */
#include "ui/PreDlcPopupForm.h"

#include <QScreen>
#include <algorithm>

#include "loop/WindowRegistry.h"

namespace ui {

QPoint PlacePopup(QRect mainClient, QSize popup, int anchorY, int margin, QRect screen) {
  // With the client area at (100, 100) and 1000 wide, a popup of 200 x 80, anchorY 500 and margin
  // 5, left is 895 and top is 515.
  int left = mainClient.x() + mainClient.width() - popup.width() - margin;
  int top = mainClient.y() + anchorY - margin - popup.height();
  if (!screen.isEmpty()) {
    left = std::min(left, screen.x() + screen.width() - popup.width());
    top = std::min(top, screen.y() + screen.height() - popup.height());
    // The near edges are applied last, so a popup larger than the screen keeps its top left corner
    // visible.
    left = std::max(left, screen.x());
    top = std::max(top, screen.y());
  }
  return QPoint(std::max(left, 0), std::max(top, 0));
}

PreDlcPopupForm* PreDlcPopupForm::ShowPopup(QPoint anchor, const std::string& size,
                                            const std::string& time, const std::string& speed) {
  auto* main = dynamic_cast<kit::WindowBase*>(kit::FindWindowByClass(kMainFormClass));
  if (!main) return nullptr;
  auto* popup = new PreDlcPopupForm;
  // A tooltip-like window: showing it must not take the pointer or the focus from the panel
  // under it, or the panel's mouse-leave would close it again at once.
  popup->setAttribute(Qt::WA_ShowWithoutActivating);
  popup->setWindowFlag(Qt::ToolTip);
  if (!popup->Create(main, kPreDlcPopupFormClass)) {
    delete popup;
    return nullptr;
  }
  const QRect client = main->ClientRect();
  const QRect mainOnScreen(main->mapToGlobal(client.topLeft()), client.size());
  const QRect popupClient = popup->ClientRect();
  const QScreen* screen = main->screen();
  const QPoint at = PlacePopup(mainOnScreen, popupClient.size(), anchor.y(), 5,
                               screen ? screen->availableGeometry() : QRect());
  // PlacePopup places the client area while move places the window, so the client area's offset is
  // taken off.
  popup->move(at - popupClient.topLeft());
  popup->ShowWindow(false);
  popup->SetSize(size);
  popup->UpdatePopup(time, speed);
  return popup;
}

void PreDlcPopupForm::UpdatePopup(const std::string& time, const std::string& speed) {
  if (kit::Control* label = FindControl("text_dlc_time")) label->SetText(time);
  if (kit::Control* label = FindControl("text_dlc_speed")) label->SetText(speed);
}

void PreDlcPopupForm::SetSize(const std::string& size) {
  if (kit::Control* label = FindControl("text_dlc_size")) label->SetText(size);
}

}  // namespace ui
