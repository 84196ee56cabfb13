#include "kit/Accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>
#include <cstring>
#include <map>

#include "kit/Box.h"
#include "kit/Option.h"
#include "kit/Progress.h"
#include "kit/TabBox.h"
#include "kit/WindowBase.h"

namespace kit {

namespace {

// Cached interface ids per window and control.
std::map<const WindowBase*, QHash<const Control*, QAccessible::Id>>& Cache() {
  static std::map<const WindowBase*, QHash<const Control*, QAccessible::Id>> cache;
  return cache;
}

bool IsWithin(const Control* control, const Control* subtree) {
  for (const Control* c = control; c; c = c->parent()) {
    if (c == subtree) return true;
  }
  return false;
}

class AccessibleControl : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleControl(WindowBase* window, Control* control) : window_(window), control_(control) {}

  bool isValid() const override { return window_ && control_; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    if (!isValid()) return nullptr;
    Box* parent = control_->parent();
    if (!parent || parent == window_->root()) return QAccessible::queryAccessibleInterface(window_);
    return AccessibleFor(window_, parent);
  }
  QAccessibleInterface* child(int index) const override {
    auto* box = isValid() ? dynamic_cast<Box*>(control_) : nullptr;
    Control* child = box ? box->ItemAt(index) : nullptr;
    return child ? AccessibleFor(window_, child) : nullptr;
  }
  int childCount() const override {
    auto* box = isValid() ? dynamic_cast<Box*>(control_) : nullptr;
    return box ? box->Count() : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* box = isValid() ? dynamic_cast<Box*>(control_) : nullptr;
    auto* item = dynamic_cast<const AccessibleControl*>(child);
    return box && item ? box->IndexOf(item->control_) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* c = child(i);
      if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) {
      const std::string text = control_->Text();
      return QString::fromStdString(text.empty() ? control_->ToolTip() : text);
    }
    if (t == QAccessible::Description) return QString::fromStdString(control_->ToolTip());
    if (t == QAccessible::Value) {
      if (auto* progress = dynamic_cast<Progress*>(control_))
        return QString::number(progress->value());
      if (std::strcmp(control_->ClassName(), "RichEdit") == 0)
        return QString::fromStdString(control_->Text());
    }
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = window_->ToWidget(control_->rect());
    return QRect(window_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    return isValid() ? AccessibleRole(*control_) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.invisible = !control_->visible() || control_->rect().isEmpty();
    s.disabled = !control_->IsEnabled();
    s.focusable = control_->IsFocusable();
    s.focused = control_->focused();
    s.hotTracked = control_->hot();
    s.pressed = control_->pushed();
    if (auto* option = dynamic_cast<Option*>(control_)) {
      s.checkable = true;
      s.checked = option->selected();
    }
    s.editable = std::strcmp(control_->ClassName(), "RichEdit") == 0;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid() || !control_->IsFocusable() || !control_->IsEnabled()) return {};
    return {pressAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    if (!actionNames().contains(name)) return;
    if (name == pressAction()) {
      control_->Activate();  // may close the window; nothing of this object is used after
    } else if (name == setFocusAction()) {
      window_->SetFocusControl(control_, true);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  void Invalidate() { control_ = nullptr; }

 private:
  QPointer<WindowBase> window_;
  Control* control_;
};

// The window: its children are the root container's children.
class AccessibleWindow : public QAccessibleWidget {
 public:
  explicit AccessibleWindow(WindowBase* window)
      : QAccessibleWidget(window, QAccessible::Window), window_(window) {}
  int childCount() const override { return window_->root() ? window_->root()->Count() : 0; }
  QAccessibleInterface* child(int index) const override {
    Control* c = window_->root() ? window_->root()->ItemAt(index) : nullptr;
    return c ? AccessibleFor(window_, c) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i) {
      if (this->child(i) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* c = child(i);
      if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    Control* focused = window_->focusedControl();
    return focused ? AccessibleFor(window_, focused) : nullptr;
  }

 private:
  WindowBase* window_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<WindowBase*>(object)) return new AccessibleWindow(window);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

QAccessible::Role AccessibleRole(const Control& control) {
  const std::string cls = control.ClassName();
  if (cls == "Button") return QAccessible::Button;
  if (cls == "Option") return QAccessible::RadioButton;
  if (cls == "CheckBox") return QAccessible::CheckBox;
  if (cls == "Progress") return QAccessible::ProgressBar;
  if (cls == "RichEdit") return QAccessible::EditableText;
  if (control.IsContainer()) return QAccessible::Grouping;
  return QAccessible::StaticText;
}

QAccessibleInterface* AccessibleFor(WindowBase* window, Control* control) {
  if (!window || !control) return nullptr;
  auto& ids = Cache()[window];
  if (const auto found = ids.find(control); found != ids.end()) {
    if (QAccessibleInterface* cached = QAccessible::accessibleInterface(*found)) return cached;
  }
  auto* created = new AccessibleControl(window, control);
  ids[control] = QAccessible::registerAccessibleInterface(created);
  return created;
}

void ForgetAccessible(WindowBase* window, Control* subtree) {
  const auto found = Cache().find(window);
  if (found == Cache().end()) return;
  auto& ids = found->second;
  for (auto it = ids.begin(); it != ids.end();) {
    if (!subtree || IsWithin(it.key(), subtree)) {
      if (auto* iface =
              dynamic_cast<AccessibleControl*>(QAccessible::accessibleInterface(it.value()))) {
        iface->Invalidate();
        QAccessible::deleteAccessibleInterface(it.value());
      }
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
  if (ids.isEmpty()) Cache().erase(found);
}

}  // namespace kit
