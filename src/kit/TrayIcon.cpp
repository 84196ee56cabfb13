/*
 * Wraps the system tray icon and its menu and passes clicks and menu choices to callbacks. A menu
 * choice goes through Choose, which code can also call directly, so both end in onCommand. The
 * callbacks are tested when an event arrives and can therefore be set after construction.
 */
#include "kit/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace kit {

TrayIcon::TrayIcon()
    : icon_(std::make_unique<QSystemTrayIcon>()), menu_(std::make_unique<QMenu>()) {
  icon_->setContextMenu(menu_.get());
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger && onClick) onClick();
                     if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick) onDoubleClick();
                   });
}

TrayIcon::~TrayIcon() { icon_->hide(); }

bool TrayIcon::Show(const QIcon& icon, const std::string& toolTip) {
  icon_->setIcon(icon);
  icon_->setToolTip(QString::fromStdString(toolTip));
  // Icon and tooltip are set before this test, so icon() returns the new icon even when Show
  // fails.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_->show();
  return true;
}

void TrayIcon::Hide() { icon_->hide(); }

QIcon TrayIcon::icon() const { return icon_->icon(); }

void TrayIcon::SetEntries(std::vector<Entry> entries) {
  entries_ = std::move(entries);
  // Clearing deletes the old actions the menu owns, and their connections go with them.
  menu_->clear();
  for (const Entry& entry : entries_) {
    const int id = entry.id;
    QAction* action = menu_->addAction(QString::fromStdString(entry.text));
    QObject::connect(action, &QAction::triggered, [this, id] { Choose(id); });
  }
}

bool TrayIcon::Choose(int id) {
  for (const Entry& entry : entries_) {
    if (entry.id == id) {
      if (onCommand) onCommand(id);
      // An id in the list counts as found even when no onCommand is set.
      return true;
    }
  }
  return false;
}

}  // namespace kit
