/*
 * Keeps one selected flag per option and makes a group exclusive by walking the control tree at
 * each selection; no list of members is kept. Clicks and arrow keys both arrive at Activate, which
 * changes the flag through Selected and then lets Button do its part. Painting and text colour
 * read the flag and fall back to the plain button's look where the skin gives nothing for the
 * selected state.
 */
#include "kit/Option.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "kit/Accessibility.h"
#include "kit/Box.h"
#include "kit/Skin.h"
#include "kit/TabBox.h"
#include "kit/WindowBase.h"

namespace kit {

namespace {

// Unselects the other options of `group` below `root`.
void UnselectGroup(Control* root, const std::string& group, const Option* keep) {
  if (auto* option = dynamic_cast<Option*>(root)) {
    // Visibility is not tested here, so a hidden option loses its selection too. This call
    // notifies, so the option that loses its selection fires kUnselect even when the new one was
    // selected silently.
    if (option != keep && option->group() == group && option->selected()) option->Selected(false);
  }
  if (auto* box = dynamic_cast<Box*>(root)) {
    for (int i = 0; i < box->Count(); ++i) UnselectGroup(box->ItemAt(i), group, keep);
  }
}

// The options of `group` below `root` a player can reach, in tree order: enabled, visible with
// all their containers, and of a TabBox only on the page shown.
void CollectGroup(Control* root, const std::string& group, std::vector<Option*>& out) {
  // A hidden container ends the walk for everything inside it.
  if (!root->visible()) return;
  if (auto* option = dynamic_cast<Option*>(root)) {
    if (option->group() == group && option->IsEnabled()) out.push_back(option);
  }
  if (auto* tabs = dynamic_cast<TabBox*>(root)) {
    if (Control* page = tabs->ItemAt(tabs->currentIndex())) CollectGroup(page, group, out);
  } else if (auto* box = dynamic_cast<Box*>(root)) {
    for (int i = 0; i < box->Count(); ++i) CollectGroup(box->ItemAt(i), group, out);
  }
}

// Languages written right to left.
bool IsRightToLeftLanguage(const std::string& code) {
  // "ar_EG" gives "ar"; a code without "_" is taken whole.
  const std::string language = code.substr(0, code.find('_'));
  return language == "ar" || language == "fa" || language == "he" || language == "ur";
}

}  // namespace

void Option::Selected(bool selected, bool notify) {
  if (selected == selected_) return;
  // Set before the others are unselected, so their kUnselect handlers already see this option as
  // selected.
  selected_ = selected;
  if (selected && !group_.empty()) {
    Control* root = this;
    while (root->parent()) root = root->parent();
    if (WindowBase* w = window(); w && w->root()) root = w->root();
    UnselectGroup(root, group_, this);
  }
  Invalidate();
  NotifyAccessibleChecked(this);
  if (notify) Fire(selected ? EventType::kSelect : EventType::kUnselect);
}

void Option::Activate() {
  if (!IsEnabled()) return;
  // In a group this does nothing on an option already selected, yet Button::Activate still runs.
  Selected(group_.empty() ? !selected_ : true);
  Button::Activate();
}

bool Option::KeyPress(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Up:
      step = -1;
      break;
    case Qt::Key_Down:
      step = 1;
      break;
    case Qt::Key_Left:
      step = RightToLeft() ? 1 : -1;
      break;
    case Qt::Key_Right:
      step = RightToLeft() ? -1 : 1;
      break;
    default:
      return Button::KeyPress(event);
  }
  if (group_.empty()) return false;
  Control* root = this;
  while (root->parent()) root = root->parent();
  std::vector<Option*> options;
  CollectGroup(root, group_, options);
  const auto self = std::find(options.begin(), options.end(), this);
  // This option is not in the list when it is hidden or disabled itself. The arrow key still
  // counts as handled.
  if (self == options.end() || options.size() < 2) return true;
  const int count = static_cast<int>(options.size());
  const int index = static_cast<int>(self - options.begin());
  // Adding count keeps the sum from going negative: of 3 options, Up on index 0 gives (0 - 1 + 3)
  // % 3 = 2, the last.
  Option* next = options[static_cast<std::size_t>((index + step + count) % count)];
  if (WindowBase* w = window()) w->SetFocusControl(next, true);
  next->Activate();  // as a click on it; may close the window, nothing of this is used after
  return true;
}

bool Option::RightToLeft() const {
  return mirrored_ || IsRightToLeftLanguage(Skin::Current().languageCode());
}

void Option::SetMirrored(bool mirrored) {
  // Without this test, a second call with the same value would swap the paddings back.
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
  // Flips the rectangle onto itself: with left 10 and right 109 the shift is 120, so x = 10 lands
  // on 110 and 110 on 10.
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
  // Each image that cannot be drawn passes to the next: pushed, hot, selected, then the plain
  // button's images.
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
