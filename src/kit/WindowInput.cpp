// WindowBase: mouse, keyboard and focus.
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <vector>

#include "kit/Accessibility.h"
#include "kit/Box.h"
#include "kit/TabBox.h"
#include "kit/WindowBase.h"
#include "kit/WindowMessages.h"

namespace kit {

namespace {

// How long one control must stay hot before kMouseHover fires; moving about inside it does not
// restart the wait, because SetHotControl returns early for the same control.
constexpr int kHoverMs = 400;

// Follows the parent links, so it needs them intact. A control counts as within itself, and a null
// control is within nothing.
bool IsWithin(const Control* control, const Control* subtree) {
  for (const Control* c = control; c; c = c->parent()) {
    if (c == subtree) return true;
  }
  return false;
}

// Depth first, so the order of the children is the Tab order. A hidden control ends the walk for
// everything below it, while a disabled one is only left out itself and its children are still
// visited.
void CollectFocusable(Control* control, std::vector<Control*>& out) {
  if (!control->visible()) return;
  if (control->IsFocusable() && control->IsEnabled()) out.push_back(control);
  if (auto* tabs = dynamic_cast<TabBox*>(control)) {
    // Only the page shown takes part.
    if (Control* page = tabs->ItemAt(tabs->currentIndex())) CollectFocusable(page, out);
  } else if (auto* box = dynamic_cast<Box*>(control)) {
    for (int i = 0; i < box->Count(); ++i) CollectFocusable(box->ItemAt(i), out);
  }
}

Qt::CursorShape Shape(CursorKind kind) {
  switch (kind) {
    case CursorKind::kHand:
      return Qt::PointingHandCursor;
    case CursorKind::kIBeam:
      return Qt::IBeamCursor;
    case CursorKind::kArrow:
      break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

// Has to run while the subtree still exists, since IsWithin follows parent links from the stored
// pointers. Entries of the list being fired are set to null rather than erased, so the loop in
// FirePointerEvents keeps its index and skips them.
void WindowBase::ForgetControls(Control* subtree) {
  ForgetAccessible(this, subtree);
  if (IsWithin(hot_, subtree)) hot_ = nullptr;
  if (IsWithin(pushed_, subtree)) pushed_ = nullptr;
  if (IsWithin(focused_, subtree)) focused_ = nullptr;
  if (firing_) {
    for (auto& event : *firing_) {
      if (IsWithin(event.first, subtree)) event.first = nullptr;
    }
  }
}

void WindowBase::SetFocusControl(Control* control, bool fromKeyboard) {
  focusFromKeyboard_ = fromKeyboard;
  if (control == focused_) {
    update();
    return;
  }
  Control* previous = focused_;
  // Set before the old control is told, so a kKillFocus handler already sees the new focus. The
  // lines below read focused_ afresh and so follow any change such a handler makes.
  focused_ = control;
  if (previous) previous->SetFocused(false);  // may fire kKillFocus
  if (focused_) focused_->SetFocused(true);
  NotifyAccessibleFocus(this, focused_);
  update();
}

void WindowBase::MoveFocus(bool forward) {
  if (!root_) return;
  std::vector<Control*> order;
  CollectFocusable(root_.get(), order);
  if (order.empty()) return;
  // Stays -1 when nothing has the focus or the focused control is now hidden or disabled; moving
  // forward then starts at the first control, backward at the last.
  int index = -1;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    if (order[i] == focused_) index = i;
  }
  const int count = static_cast<int>(order.size());
  // Adding count keeps the remainder from going negative: with 4 controls, back from 0 gives (0 -
  // 1 + 4) % 4 = 3, and forward from 3 gives 0.
  const int next =
      index < 0 ? (forward ? 0 : count - 1) : (index + (forward ? 1 : -1) + count) % count;
  SetFocusControl(order[next], true);
}

void WindowBase::FirePointerEvents(std::vector<std::pair<Control*, EventType>> events) {
  // A handler may take controls away (ForgetControls clears them here) or move the pointer
  // on; the list being fired is the one ForgetControls looks at.
  auto* outer = firing_;
  // Points at this call's own parameter, so the previous value has to be put back before
  // returning.
  firing_ = &events;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (Control* c = events[i].first) c->Fire(events[i].second);
  }
  firing_ = outer;
}

// Lists the leaves before the enters, each from the innermost control outwards. Moving between two
// labels of one panel sends a leave to the first and an enter to the second, and the panel, still
// holding the pointer, hears nothing.
void WindowBase::SetHotControl(Control* control) {
  if (control == hot_) return;
  Control* previous = hot_;
  hot_ = control;
  // The pointer is within the hot control and every container holding it: a container hears
  // of the pointer entering, hovering over and leaving it wherever it is among its children
  // (a panel that opens details while the pointer rests on it).
  std::vector<std::pair<Control*, EventType>> events;
  for (Control* c = previous; c; c = c->parent()) {
    if (!IsWithin(control, c)) events.emplace_back(c, EventType::kMouseLeave);
  }
  for (Control* c = control; c; c = c->parent()) {
    if (!IsWithin(previous, c)) events.emplace_back(c, EventType::kMouseEnter);
  }
  if (previous) previous->SetHot(false);
  if (hot_) {
    if (hot_->IsEnabled()) hot_->SetHot(true);
    setCursor(Shape(hot_->cursor()));
    if (!hover_) {
      hover_ = new QTimer(this);
      hover_->setSingleShot(true);
      connect(hover_, &QTimer::timeout, this, [this] {
        std::vector<std::pair<Control*, EventType>> hover;
        // The chain is taken from hot_ at the timeout. The timer keeps running when the pointer
        // leaves the window, and a null hot_ then gives an empty list.
        for (Control* c = hot_; c; c = c->parent()) hover.emplace_back(c, EventType::kMouseHover);
        FirePointerEvents(std::move(hover));
      });
    }
    hover_->start(kHoverMs);
  } else {
    unsetCursor();
  }
  FirePointerEvents(std::move(events));
}

bool WindowBase::InCaption(QPoint point, Control* hit) const {
  const Insets caption = attributes_.caption;
  // The bottom value is the height of the caption, not an inset: a client 800 wide at 0,0 with
  // left 0, top 0, right 100 and bottom 40 has a caption area of 700 by 40.
  if (caption.bottom() <= 0) return false;
  const QRect client = LayoutRect();
  const QRect area(client.left() + caption.left(), client.top() + caption.top(),
                   client.width() - caption.left() - caption.right(), caption.bottom());
  // Buttons and edits inside the caption keep their clicks.
  return area.contains(point) && !(hit && hit->IsFocusable());
}

void WindowBase::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = ToLayout(event->position());
  if (dragging_) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  Control* hit = root_ ? root_->HitTest(point) : nullptr;
  for (Control* c = hit; c; c = c->parent()) {
    if (c->IsClickable()) {
      hit = c;  // a list item is hot while the pointer is over its label
      break;
    }
  }
  if (pushed_) {
    // While pressed, only the pressed control is hot, and only inside it.
    pushed_->SetPushed(pushed_->rect().contains(point));
    return;
  }
  SetHotControl(hit);
}

void WindowBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !root_) return;
  const QPoint point = ToLayout(event->position());
  Control* hit = root_->HitTest(point);
  if (InCaption(point, hit)) {
    // Where the platform does not take over the move, mouseMoveEvent moves the window itself.
    if (!(windowHandle() && windowHandle()->startSystemMove())) {
      dragging_ = true;
      // Pressing at global 530,340 on a window at 500,300 stores 30,40; with the pointer at
      // 600,400 the window then goes to 570,360.
      dragOffset_ = event->globalPosition().toPoint() - pos();
    }
    return;
  }
  Control* target = hit;
  while (target && !target->IsClickable()) target = target->parent();
  // Without a clickable ancestor the control under the pointer takes the press itself. A disabled
  // target swallows it and leaves the focus alone.
  if (!target) target = hit;
  if (!target || !target->IsEnabled()) return;
  SetHotControl(target);
  pushed_ = target;
  hit = target;
  if (hit->IsFocusable())
    SetFocusControl(hit, false);
  else if (focused_)
    SetFocusControl(nullptr);
  hit->MouseDown(point);
}

void WindowBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  Control* pushed = pushed_;
  // Cleared before MouseUp, so whatever a handler sets off no longer finds a press in progress.
  pushed_ = nullptr;
  if (!pushed) return;
  const QPoint point = ToLayout(event->position());
  pushed->MouseUp(point, pushed->rect().contains(point));
}

// Qt delivers the second press of a quick pair as a double click; passing it on lets both clicks
// count.
void WindowBase::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void WindowBase::wheelEvent(QWheelEvent* event) {
  if (!root_) return;
  for (Control* c = root_->HitTest(ToLayout(event->position())); c; c = c->parent()) {
    if (c->IsContainer() && std::string(c->ClassName()) == "ListBox") {
      c->Wheel(event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x());
      return;
    }
  }
}

void WindowBase::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A pressed control stays hot outside the window until the button is released.
  if (!pushed_) SetHotControl(nullptr);
}

void WindowBase::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    MoveFocus(!(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  if (key == Qt::Key_Backtab) {
    MoveFocus(false);
    return;
  }
  // The focused control has first say; only keys it declines reach the window as kWmKeyDown.
  if (focused_ && focused_->IsEnabled() && focused_->visible() && focused_->KeyPress(event)) return;
  if (key == Qt::Key_Escape) {
    HandleMessage(kWmKeyDown, kVkEscape, 0);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    HandleMessage(kWmKeyDown, kVkReturn, 0);
  }
}

bool WindowBase::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && root_) {
    auto* help = static_cast<QHelpEvent*>(event);
    Control* hit = root_->HitTest(ToLayout(help->pos()));
    const std::string tip = hit ? hit->ToolTip() : std::string();
    if (tip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this,
                         ToWidget(hit->rect()));
    return true;
  }
  return QWidget::event(event);
}

}  // namespace kit
