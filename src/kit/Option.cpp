#include "kit/Option.h"

#include <QPainter>

#include "kit/Box.h"
#include "kit/WindowBase.h"

namespace kit {

namespace {

// Unselects the other options of `group` below `root`.
void UnselectGroup(Control* root, const std::string& group, const Option* keep) {
  if (auto* option = dynamic_cast<Option*>(root)) {
    if (option != keep && option->group() == group && option->selected()) option->Selected(false);
  }
  if (auto* box = dynamic_cast<Box*>(root)) {
    for (int i = 0; i < box->Count(); ++i) UnselectGroup(box->ItemAt(i), group, keep);
  }
}

}  // namespace

void Option::Selected(bool selected, bool notify) {
  if (selected == selected_) return;
  selected_ = selected;
  if (selected && !group_.empty()) {
    Control* root = this;
    while (root->parent()) root = root->parent();
    if (WindowBase* w = window(); w && w->root()) root = w->root();
    UnselectGroup(root, group_, this);
  }
  Invalidate();
  if (notify) Fire(selected ? EventType::kSelect : EventType::kUnselect);
}

void Option::Activate() {
  if (!IsEnabled()) return;
  Selected(group_.empty() ? !selected_ : true);
  Button::Activate();
}

void Option::SetMirrored(bool mirrored) {
  if (mirrored == mirrored_) return;
  mirrored_ = mirrored;
  const Insets padding = textPadding();
  SetTextPadding({padding.right(), padding.top(), padding.left(), padding.bottom()});
  Invalidate();
}

void Option::PaintStateImages(QPainter& painter) {
  if (!mirrored_) {
    PaintUnmirrored(painter);
    return;
  }
  painter.save();
  painter.translate(rect_.left() + rect_.right() + 1, 0);
  painter.scale(-1, 1);
  PaintUnmirrored(painter);
  painter.restore();
}

void Option::PaintUnmirrored(QPainter& painter) {
  if (!selected_) {
    Button::PaintStateImages(painter);
    return;
  }
  if (pushed() && DrawImage(painter, StateImage(ImageState::kSelectedPushed), rect_)) return;
  if (hot() && DrawImage(painter, StateImage(ImageState::kSelectedHot), rect_)) return;
  if (!DrawImage(painter, StateImage(ImageState::kSelected), rect_))
    Button::PaintStateImages(painter);
}

QColor Option::TextColor() const {
  if (selected_ && IsEnabled() && HasTextColor(ImageState::kSelected))
    return TextColorFor(ImageState::kSelected);
  return Button::TextColor();
}

}  // namespace kit
