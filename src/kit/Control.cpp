/*
 * Holds the state shared by all controls and routes their events. Setters that can alter the
 * layout end in Relayout and those that alter only the look in Invalidate; both reach the window
 * through the root and do nothing in a tree without one. A click runs from MouseDown, which sets
 * the pushed state, through MouseUp to Activate, which fires the handlers and then informs the
 * window.
 */
#include "kit/Control.h"

#include <QDateTime>
#include <QPointer>

#include "kit/Box.h"
#include "kit/Skin.h"
#include "kit/WindowBase.h"

namespace kit {

namespace {

// Shared by SetHot and HotOpacity, so the requested animation lasts as long as the fade.
constexpr std::int64_t kHotFadeMs = 150;

}  // namespace

Control::~Control() = default;

WindowBase* Control::window() const {
  // Only the root's window_ counts; a value set on a control inside a tree is ignored.
  const Control* control = this;
  while (control->parent_) control = control->parent_;
  return control->window_;
}

// An empty name matches a control that has none.
Control* Control::FindByName(const std::string& name) { return name_ == name ? this : nullptr; }

Control* Control::HitTest(QPoint point) {
  if (!visible_ || !rect_.contains(point)) return nullptr;
  return mouse_ ? this : nullptr;
}

std::string Control::Text() const {
  if (!text_.empty() || textId_.empty()) return text_;
  return Skin::Current().Text(textId_);
}

void Control::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Relayout();
}

void Control::SetTextId(std::string key) {
  textId_ = std::move(key);
  Relayout();
}

std::string Control::OwnToolTip() const {
  if (!toolTip_.empty() || toolTipId_.empty()) return toolTip_;
  return Skin::Current().Text(toolTipId_);
}

std::string Control::OwnAccessibleName() const {
  if (!accessibleName_.empty() || accessibleNameId_.empty()) return accessibleName_;
  return Skin::Current().Text(accessibleNameId_);
}

// ToolTip and AccessibleName fall back on each other's value, so both use the Own... helpers;
// calling the public methods instead would recurse endlessly when neither is set.
std::string Control::ToolTip() const {
  std::string tip = OwnToolTip();
  return tip.empty() ? OwnAccessibleName() : tip;
}

std::string Control::AccessibleName() const {
  std::string name = OwnAccessibleName();
  if (name.empty()) name = Text();
  return name.empty() ? OwnToolTip() : name;
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Relayout();
}

bool Control::IsEnabled() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // Dropping the pushed state also cancels a press in progress: the release finds nothing pushed
  // and does not click.
  if (!enabled) hot_ = pushed_ = false;
  Invalidate();
}

void Control::SetWidth(SizeSpec size) {
  // Marks the size as explicitly set, whatever flag the caller passed.
  size.specified = true;
  width_ = size;
  Relayout();
}

void Control::SetHeight(SizeSpec size) {
  size.specified = true;
  height_ = size;
  Relayout();
}

void Control::SetStateImage(ImageState state, std::string file) {
  images_[state] = std::move(file);
  Relayout();
}

const std::string& Control::StateImage(ImageState state) const {
  // Gives the returned reference something lasting to point to when the state has no image.
  static const std::string none;
  const auto found = images_.find(state);
  return found == images_.end() ? none : found->second;
}

QFont Control::Font() const { return Skin::Current().Font(fontId_); }

void Control::Relayout() {
  if (WindowBase* w = window()) w->ScheduleLayout();
}

void Control::Invalidate() {
  if (WindowBase* w = window()) w->update(rect_);
}

void Control::SetFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  // Runs after focused_ has changed, so an override of FocusLost already sees focused() as false.
  if (!focused) FocusLost();
  Invalidate();
}

void Control::SetHot(bool hot) {
  // Repeated calls while already hot must not restart the fade.
  if (hot == hot_) return;
  hot_ = hot;
  if (hot) hotSinceMs_ = QDateTime::currentMSecsSinceEpoch();
  if (!hot) pushed_ = false;
  Invalidate();
  if (hot && fadeHot_) {
    if (WindowBase* w = window()) w->AnimateFor(kHotFadeMs);
  }
}

double Control::HotOpacity() const {
  if (!hot_) return 0;
  if (!fadeHot_) return 1;
  const auto elapsed = QDateTime::currentMSecsSinceEpoch() - hotSinceMs_;
  // The cast avoids integer division, which would give 0 until the end; after 75 ms the opacity is
  // 0.5.
  return elapsed >= kHotFadeMs ? 1.0 : static_cast<double>(elapsed) / kHotFadeMs;
}

void Control::AttachEvent(EventType type, EventHandler handler) {
  handlers_[type].push_back(std::move(handler));
}

void Control::AttachBubbledEvent(EventType type, EventHandler handler) {
  bubbled_[type].push_back(std::move(handler));
}

// The first handler that returns false ends everything, including the bubbling. `event` is a copy,
// so filling in the sender does not reach the caller.
bool Control::Fire(Event event) {
  if (!event.sender) event.sender = this;
  // Handlers may replace the tree; copies keep the loop valid while they run.
  if (const auto found = handlers_.find(event.type); found != handlers_.end()) {
    const auto handlers = found->second;
    for (const auto& handler : handlers) {
      if (!handler(event)) return false;
    }
  }
  // The walk starts at this control, so its own bubbled handlers run before those of its
  // containers; the sender stays the same throughout.
  for (Control* c = this; c; c = c->parent_) {
    const auto found = c->bubbled_.find(event.type);
    if (found == c->bubbled_.end()) continue;
    const auto handlers = found->second;
    for (const auto& handler : handlers) {
      if (!handler(event)) return false;
    }
  }
  return true;
}

void Control::Activate() {
  if (!IsEnabled()) return;
  // A handler may close and destroy the window; the guard notices.
  QPointer<WindowBase> w = window();
  // Copied first, because a click handler may destroy this control and name_ with it.
  const std::string name = name_;
  const bool goOn = Fire(EventType::kClick);
  if (goOn && w) w->OnBaseButton(name);
}

void Control::MouseDown(QPoint point) {
  pushed_ = true;
  Invalidate();
  Event event;
  event.type = EventType::kButtonDown;
  event.sender = this;
  event.position = point;
  Fire(event);
}

void Control::MouseUp(QPoint /*point*/, bool inside) {
  const bool wasPushed = pushed_;
  pushed_ = false;
  Invalidate();
  // Comes last, since the handlers run by Activate may destroy this control. A release clicks only
  // if the press still stands and the pointer is inside.
  if (wasPushed && inside && IsClickable()) Activate();
}

}  // namespace kit
