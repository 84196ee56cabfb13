#include "ui/RightToLeft.h"

#include <memory>
#include <string>

#include "kit/ListBox.h"
#include "kit/Option.h"
#include "kit/VBox.h"

namespace ui {

namespace {

QMargins Swapped(QMargins m) { return {m.right(), m.top(), m.left(), m.bottom()}; }

void MirrorRow(kit::HBox& row) {
  bool fills = false;
  for (int i = 0; i < row.Count(); ++i) {
    const kit::Control* child = row.ItemAt(i);
    if (child->visible() && child->width().kind == kit::SizeKind::kStretch) fills = true;
  }
  for (int i = 0; i + 1 < row.Count(); ++i) row.MoveChild(row.Count() - 1, i);
  if (!fills) row.AddAt(std::make_unique<kit::Control>(), 0);
}

}  // namespace

void MirrorForRightToLeft(kit::Control& control) {
  control.SetMargin(Swapped(control.margin()));
  // In a column, what does not fill the width stands at the right.
  if (control.halign() == kit::HAlign::kLeft)
    control.SetHAlign(kit::HAlign::kRight);
  else if (control.halign() == kit::HAlign::kRight)
    control.SetHAlign(kit::HAlign::kLeft);
  if (auto* option = dynamic_cast<kit::Option*>(&control))
    option->SetMirrored(true);  // swaps its own text padding with the mark
  else
    control.SetTextPadding(Swapped(control.textPadding()));
  auto* box = dynamic_cast<kit::Box*>(&control);
  if (!box) return;
  box->SetPadding(Swapped(box->padding()));
  if (auto* list = dynamic_cast<kit::ListBox*>(box)) list->SetScrollBarAtStart(true);
  // The children first: a spacer the row gains is not theirs to mirror.
  for (int i = 0; i < box->Count(); ++i) MirrorForRightToLeft(*box->ItemAt(i));
  if (auto* row = dynamic_cast<kit::HBox*>(box)) MirrorRow(*row);
}

}  // namespace ui
