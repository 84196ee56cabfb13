#include "ui/ModalDialog.h"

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

void ModalDialog::Dismiss() {
  dismissed_ = true;
  Close(0);
}

void ModalDialog::Close(int result) {
  if (closed()) return;
  kit::WindowBase::Close(result);
  if (!completion_ || dismissed_) return;
  // The opener may still be inside the click that closed us: the answer comes later.
  kit::PostTask(kit::kUiThread, [completion = std::move(completion_), result] { completion(result); });
}

}  // namespace ui
