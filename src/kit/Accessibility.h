// Screen-reader access to the controls. The window's QWidget gets an accessible interface
// whose children are the control tree; each control reports a role from its class (button,
// radio button, check box, progress bar, static text, editable text, grouping), its name (the
// text, else the tooltip), its state and rectangle, and pressable controls answer the press
// action with a click. Controls are not QObjects, so their interfaces are kept in a cache of
// the window and dropped when the controls go. UI thread only.
#pragma once

#include <QAccessible>

namespace kit {

class Control;
class WindowBase;

// Installs the factory that gives WindowBase widgets their interface. Idempotent.
void InstallAccessibility();
// The role a control is reported with.
QAccessible::Role AccessibleRole(const Control& control);
// The interface of a control of `window` (created and cached on first use).
QAccessibleInterface* AccessibleFor(WindowBase* window, Control* control);
// Drops the cached interfaces of a subtree about to be destroyed.
void ForgetAccessible(WindowBase* window, Control* subtree);
// Tell a listening screen reader that `control` took the focus, or that its checked state
// changed. Nothing while no screen reader listens.
void NotifyAccessibleFocus(WindowBase* window, Control* control);
void NotifyAccessibleChecked(Control* control);

}  // namespace kit
