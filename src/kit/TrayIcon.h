// The notification-area icon: a QSystemTrayIcon with a pop-up menu of (id, text) entries and
// callbacks for a click, a double click and a chosen menu entry. UI thread only.
#pragma once

#include <QIcon>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace kit {

class TrayIcon {
 public:
  struct Entry {
    int id;            // the command the entry stands for (a window message number)
    std::string text;  // shown text
  };

  TrayIcon();
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Shows the icon with its tooltip; false when the desktop has no notification area.
  bool Show(const QIcon& icon, const std::string& toolTip);
  void Hide();
  void SetEntries(std::vector<Entry> entries);
  const std::vector<Entry>& entries() const { return entries_; }
  QIcon icon() const;

  std::function<void()> onClick;
  std::function<void()> onDoubleClick;
  std::function<void(int id)> onCommand;

  // Runs the entry with `id` as if chosen from the menu; false for an unknown id.
  bool Choose(int id);

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  std::vector<Entry> entries_;
};

}  // namespace kit
