#include "ui/ModalDialog.h"

#include <QPainter>

#include "kit/Box.h"
#include "kit/WindowMessages.h"
#include "loop/ThreadRegistry.h"
#include "ui/UiText.h"

namespace ui {

namespace {

// Right to left, a dialog's caption reads from the right: the title starts at the right edge
// and the close cross moves to the left end, as the title would otherwise run into it.
void MirrorCaption(kit::Control* close) {
  kit::Box* row = close ? close->parent() : nullptr;
  if (!row || row->Count() < 2) return;
  row->MoveChild(row->IndexOf(close), 0);
  const QMargins padding = row->padding();
  row->SetPadding({padding.right(), padding.top(), padding.left(), padding.bottom()});
}

}  // namespace

bool ModalDialog::Open(kit::WindowBase* owner) {
  if (!Create(owner, GetWindowClassName())) return false;
  ShowModal();
  return true;
}

void ModalDialog::InitWindow() {
  AttachBubbledEvent(kit::EventType::kClick, [this](const kit::Event& event) {
    return !OnClick(event.sender ? event.sender->name() : std::string());
  });
  if (IsArabic()) MirrorCaption(FindControl("btn_close"));
  InitDialog();
  // A skin without a title label leaves the owner's title (the game's).
  kit::Control* label = FindControl(TitleLabelName());
  const std::string title = label ? label->Text() : std::string();
  if (!title.empty())
    setWindowTitle(QString::fromStdString(title));
  else if (owner())
    setWindowTitle(owner()->windowTitle());
}

bool ModalDialog::DrawsOwnerBelow() const {
  // A dialog laid over its owner dims it with a translucent background. Without a compositor
  // nothing shows through a translucent window, so the owner is drawn underneath here.
  return !testAttribute(Qt::WA_TranslucentBackground) && owner() && attributes().expand;
}

void ModalDialog::paintEvent(QPaintEvent* event) {
  kit::WindowBase* below = owner();
  if (!DrawsOwnerBelow()) {
    kit::WindowBase::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QImage backdrop = below->RenderToImage(devicePixelRatioF());
  painter.drawImage(ClientRect().topLeft() - below->ClientRect().topLeft(), backdrop);
  Render(painter);
}

bool ModalDialog::CloseOnEscapeOrReturn(int virtualKey) {
  if (virtualKey == kit::kVkEscape)
    Close(0);
  else if (virtualKey == kit::kVkReturn)
    Close(1);
  else
    return false;
  return true;
}

void ModalDialog::Dismiss() {
  dismissed_ = true;
  Close(0);
}

void ModalDialog::Close(int result) {
  if (closed()) return;
  kit::WindowBase::Close(result);
  if (!completion_ || dismissed_) return;
  // The opener may still be inside the click that closed us: the answer comes later.
  kit::PostTask(kit::kUiThread,
                [completion = std::move(completion_), result] { completion(result); });
}

}  // namespace ui
