/*
 * Presents the kit's controls to screen readers through Qt's accessibility interfaces. A factory
 * answers for windows; from there clients walk down through ExposedChildren, and AccessibleFor
 * makes each control's interface on demand and remembers its id per window. The interfaces hold
 * bare control pointers, so ForgetAccessible has to run before a control is destroyed. The notify
 * functions raise their events on the same cached interfaces.
 */
#include "kit/Accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "kit/Box.h"
#include "kit/Option.h"
#include "kit/Progress.h"
#include "kit/TabBox.h"
#include "kit/WindowBase.h"

namespace kit {

namespace {

// Cached interface ids per window and control.
std::map<const WindowBase*, QHash<const Control*, QAccessible::Id>>& Cache() {
  // Ids are kept instead of pointers because Qt owns the interfaces: looking up the id of a
  // deleted one gives null, where a stored pointer would dangle.
  static std::map<const WindowBase*, QHash<const Control*, QAccessible::Id>> cache;
  return cache;
}

bool IsWithin(const Control* control, const Control* subtree) {
  // Starts at the control itself, so a subtree's top counts as within it.
  for (const Control* c = control; c; c = c->parent()) {
    if (c == subtree) return true;
  }
  return false;
}

// The children a screen reader sees: the visible ones, and of a TabBox only the page shown.
// Counts, indexes and hit tests all go through this list so they agree.
std::vector<Control*> ExposedChildren(Control* control) {
  std::vector<Control*> children;
  // Tested before Box, so that a TabBox that is also a Box does not expose every visible page.
  if (auto* tabs = dynamic_cast<TabBox*>(control)) {
    Control* page = tabs->ItemAt(tabs->currentIndex());
    if (page && page->visible()) children.push_back(page);
  } else if (auto* box = dynamic_cast<Box*>(control)) {
    for (int i = 0; i < box->Count(); ++i) {
      if (Control* child = box->ItemAt(i); child->visible()) children.push_back(child);
    }
  }
  return children;
}

int IndexIn(const std::vector<Control*>& children, const Control* control) {
  const auto found = std::find(children.begin(), children.end(), control);
  return found == children.end() ? -1 : static_cast<int>(found - children.begin());
}

QAccessibleInterface* ChildAtPoint(WindowBase* window, const std::vector<Control*>& children, int x,
                                   int y) {
  // Takes screen coordinates, as rect() does. The first hit in list order wins where children
  // overlap, and only this one level is searched; a client goes deeper by asking the child found.
  for (Control* child : children) {
    QAccessibleInterface* c = AccessibleFor(window, child);
    if (c && c->rect().contains(x, y)) return c;
  }
  return nullptr;
}

// The interface of one control. The QPointer turns null by itself when the window dies, but the
// control pointer has to be cleared through Invalidate. Once either is null, isValid is false and
// the queries give empty answers.
class AccessibleControl : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleControl(WindowBase* window, Control* control) : window_(window), control_(control) {}

  bool isValid() const override { return window_ && control_; }
  // Without a QObject, Qt cannot find the interface by object, which is why AccessibleFor
  // registers it by hand and events are built from the interface.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    if (!isValid()) return nullptr;
    Box* parent = control_->parent();
    // The root container is not a node of its own: AccessibleWindow lists the root's children as
    // its own, so their parent must be the window or walking up and down would disagree.
    if (!parent || parent == window_->root()) return QAccessible::queryAccessibleInterface(window_);
    return AccessibleFor(window_, parent);
  }
  QAccessibleInterface* child(int index) const override {
    // Rebuilt on each call, so an index holds only until visibility or the shown page changes; a
    // stale one past the end gives null.
    const std::vector<Control*> children = Children();
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return AccessibleFor(window_, children[static_cast<std::size_t>(index)]);
  }
  int childCount() const override { return static_cast<int>(Children().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* item = dynamic_cast<const AccessibleControl*>(child);
    // Gives -1 for null, for an interface of another class and for a control that is hidden at the
    // moment.
    return item ? IndexIn(Children(), item->control_) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return ChildAtPoint(window_, Children(), x, y);
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return QString::fromStdString(control_->AccessibleName());
    if (t == QAccessible::Description) {
      // Only where the tooltip says more than the name.
      const std::string tip = control_->ToolTip();
      return tip == control_->AccessibleName() ? QString() : QString::fromStdString(tip);
    }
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
    // Only the corner is moved to screen coordinates; the size is the one ToWidget returned.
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
    // A control without area is reported invisible even when its own flag says visible.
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
    // The cast matters: the action interface is the second base and lies at another address than
    // this, which a void pointer cannot correct later.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override {
    // doAction checks against this list too, so an empty one also keeps a disabled control from
    // being pressed.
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
  std::vector<Control*> Children() const {
    return isValid() ? ExposedChildren(control_) : std::vector<Control*>();
  }

  QPointer<WindowBase> window_;
  Control* control_;
};

// The window: its children are the root container's children.
class AccessibleWindow : public QAccessibleWidget {
 public:
  explicit AccessibleWindow(WindowBase* window)
      : QAccessibleWidget(window, QAccessible::Window), window_(window) {}
  int childCount() const override { return static_cast<int>(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<Control*> children = Children();
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return AccessibleFor(window_, children[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<Control*> children = Children();
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
      // Comparing pointers works because AccessibleFor returns the cached interface for a control
      // it has met before.
      if (AccessibleFor(window_, children[static_cast<std::size_t>(i)]) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return ChildAtPoint(window_, Children(), x, y);
  }
  QAccessibleInterface* focusChild() const override {
    // The focused control may lie at any depth; it is returned directly, not the child that
    // contains it.
    Control* focused = window_->focusedControl();
    return focused ? AccessibleFor(window_, focused) : nullptr;
  }

 private:
  std::vector<Control*> Children() const {
    // A window without a root yet simply has no children.
    return window_->root() ? ExposedChildren(window_->root()) : std::vector<Control*>();
  }

  WindowBase* window_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  // Qt asks the factories about any object; null leaves the others to Qt's usual interfaces. The
  // new interface belongs to Qt.
  if (WindowBase* window = WindowBase::FromObject(object)) return new AccessibleWindow(window);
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
  // The named classes are compared before the container test, so a Button that can hold children
  // is still a button and not a grouping.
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
  // Creates the window's entry if there is none; it stays until ForgetAccessible empties it.
  auto& ids = Cache()[window];
  if (const auto found = ids.find(control); found != ids.end()) {
    // Null here means that Qt has already deleted the interface, so a new one is made below and
    // its id replaces the old.
    if (QAccessibleInterface* cached = QAccessible::accessibleInterface(*found)) return cached;
  }
  auto* created = new AccessibleControl(window, control);
  // Registration hands the object to Qt, so it must be removed with deleteAccessibleInterface and
  // not with delete.
  ids[control] = QAccessible::registerAccessibleInterface(created);
  return created;
}

void NotifyAccessibleFocus(WindowBase* window, Control* control) {
  // With no assistive client listening, this returns before any interface is created.
  if (!window || !control || !QAccessible::isActive()) return;
  QAccessibleEvent event(AccessibleFor(window, control), QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleChecked(Control* control) {
  WindowBase* window = control ? control->window() : nullptr;
  if (!window || !QAccessible::isActive()) return;
  QAccessible::State changed;
  // Marks which state changed, not its new value: it is true for unchecking as well, and the
  // client reads the value from state().
  changed.checked = true;
  QAccessibleStateChangeEvent event(AccessibleFor(window, control), changed);
  QAccessible::updateAccessibility(&event);
}

void ForgetAccessible(WindowBase* window, Control* subtree) {
  const auto found = Cache().find(window);
  if (found == Cache().end()) return;
  auto& ids = found->second;
  for (auto it = ids.begin(); it != ids.end();) {
    // A null subtree drops the whole window. Otherwise the test follows parent() from each cached
    // control, so these must still be alive and linked to their parents.
    if (!subtree || IsWithin(it.key(), subtree)) {
      if (auto* iface =
              dynamic_cast<AccessibleControl*>(QAccessible::accessibleInterface(it.value()))) {
        // Done before the deletion, so that a call arriving meanwhile finds an invalid interface
        // and does not touch the control.
        iface->Invalidate();
        QAccessible::deleteAccessibleInterface(it.value());
      }
      // erase returns the next entry; advancing the erased iterator would be undefined.
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
  // The key is a bare address, so a leftover entry could be taken for that of a later window at
  // the same place. The reference ids is dead after this.
  if (ids.isEmpty()) Cache().erase(found);
}

}  // namespace kit
