#include "ui/ModalDialog.h"

#include <QPainter>

#include "kit/ThreadRegistry.h"

namespace ui {

bool ModalDialog::Open(kit::WindowBase* owner) {
  if (!Create(owner, GetWindowClassName())) return false;
  ShowModal();
  return true;
}

void ModalDialog::InitWindow() {
  AttachBubbledEvent(kit::EventType::kClick, [this](const kit::Event& event) {
    return !OnClick(event.sender ? event.sender->name() : std::string());
  });
  InitDialog();
}

void ModalDialog::paintEvent(QPaintEvent* event) {
  // A dialog laid over its owner dims it with a translucent background. Without a compositor
  // nothing shows through a translucent window, so the owner is drawn underneath here.
  kit::WindowBase* below = owner();
  if (testAttribute(Qt::WA_TranslucentBackground) || !below || !attributes().expand) {
    kit::WindowBase::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QImage backdrop = below->RenderToImage(devicePixelRatioF());
  painter.drawImage(ClientRect().topLeft() - below->ClientRect().topLeft(), backdrop);
  Render(painter);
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
