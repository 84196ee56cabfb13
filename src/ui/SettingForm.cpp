#include "ui/SettingForm.h"

#include <QKeyEvent>
#include <cstdio>
#include <memory>

#include "core/LauncherCore.h"
#include "kit/Button.h"
#include "kit/ListBox.h"
#include "kit/Option.h"
#include "kit/WindowMessages.h"
#include "ui/RightToLeft.h"
#include "ui/SettingPages.h"
#include "ui/UiText.h"

namespace ui {

namespace {

constexpr const char* kTabKeys[SettingForm::kTabCount] = {
    "STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};

std::unique_ptr<SettingComponents::TabPage> MakePage(int index) {
  switch (index) {
    case 0:
      return std::make_unique<SettingComponents::TabPageNormal>();
    case 1:
      return std::make_unique<SettingComponents::TabPageResource>();
    default:
      return std::make_unique<SettingComponents::TabPageVersion>();
  }
}

// A push button (not an option or check box) keeps its own Return: a player who moved the
// focus to "Cancel" with Tab means Cancel.
bool IsPushButton(const kit::Control* control) {
  return dynamic_cast<const kit::Button*>(control) && !dynamic_cast<const kit::Option*>(control);
}

}  // namespace

void SettingForm::InitDialog() {
  edited_ = core::LauncherCore::Instance().User().userSettings;
  tabs_ = dynamic_cast<kit::ListBox*>(FindControl("setting_btns"));
  pages_ = dynamic_cast<kit::ListBox*>(FindControl("setting_pages"));
  if (!tabs_ || !pages_) {
    tabs_ = pages_ = nullptr;
    return;
  }
  tabs_->AttachEvent(kit::EventType::kItemSelected, [this](const kit::Event& event) {
    SelectTab(event.index);
    return false;
  });
  pages_->AttachEvent(kit::EventType::kScroll, [this](const kit::Event&) {
    FollowScroll();
    return false;
  });
  // Every section can be scrolled to the top of the view, the last one too.
  pages_->SetLastItemToStart(true);
  BuildTabs();
  // Right to left the tabs stand at the right and every section reads from the right; the
  // caption is the dialog's own and the buttons keep the order of the other dialogs.
  if (IsArabic() && tabs_->parent()) MirrorForRightToLeft(*tabs_->parent());
  RefreshPages();
  SelectTab(0, false);
}

void SettingForm::BuildTabs() {
  std::string error;
  for (int i = 0; i < kTabCount; ++i) {
    auto label = std::make_unique<SettingComponents::TabLabel>();
    label->Build(error);
    label->SetName(std::to_string(i));
    if (kit::Control* name = label->tabName()) name->SetText(Text(kTabKeys[i]));
    label->SetAccessibleName(Text(kTabKeys[i]));
    SettingComponents::TabLabel* raw = label.get();
    label->AttachEvent(kit::EventType::kButtonDown, [this, raw](const kit::Event&) {
      SelectTab(tabs_->IndexOf(raw));
      return false;
    });
    tabs_->AddAt(std::move(label), i);

    std::unique_ptr<SettingComponents::TabPage> page = MakePage(i);
    std::string failure;
    if (!kit::XmlBuilder().FillBox(*page, page->SkinFile(), true, failure) && error.empty())
      error = failure;
    SettingComponents::TabPage* pageRaw = page.get();
    pages_->AddAt(std::move(page), i);
    pageRaw->Bind(std::to_string(i), this);
  }
  if (!error.empty()) std::fprintf(stderr, "launcher: %s\n", error.c_str());
}

SettingComponents::TabPage* SettingForm::Page(int index) const {
  return pages_ ? dynamic_cast<SettingComponents::TabPage*>(pages_->ItemAt(index)) : nullptr;
}

void SettingForm::SelectTab(int index, bool scroll) {
  if (!tabs_ || index < 0 || index >= tabs_->Count()) return;
  for (int i = 0; i < tabs_->Count(); ++i) {
    if (auto* label = dynamic_cast<SettingComponents::TabLabel*>(tabs_->ItemAt(i)))
      label->Mark(i == index);
  }
  if (tabs_->currentIndex() != index) tabs_->SelectItem(index, false);
  selected_ = index;
  if (scroll) {
    LayoutNow();
    pages_->SetScrollPos(pages_->ItemOffset(index), true);
  }
}

void SettingForm::FollowScroll() {
  if (!pages_) return;
  const int position = pages_->scrollPos();
  // A jump to a tab's section passes the sections between: the tab chosen stays marked.
  if (position != pages_->scrollTarget() && pages_->scrollTarget() == pages_->ItemOffset(selected_))
    return;
  int inView = 0;
  for (int i = 0; i < pages_->Count(); ++i) {
    if (pages_->ItemOffset(i) <= position) inView = i;
  }
  if (inView != selected_) SelectTab(inView, false);
}

void SettingForm::RefreshPages() {
  for (int i = 0; i < kTabCount; ++i) {
    if (SettingComponents::TabPage* page = Page(i)) page->Refresh();
  }
}

void SettingForm::Confirm() {
  // A speed typed and not yet left is committed as leaving the box would.
  SetFocusControl(nullptr);
  core::LauncherCore::Instance().ApplySettings(edited_);
  Close(1);
}

bool SettingForm::OnClick(const std::string& name) {
  if (name == "btn_confirm")
    Confirm();
  else if (name == "btn_cancel" || name == "btn_close")
    Cancel();
  else
    return false;
  return true;
}

void SettingForm::Escape() {
  kit::Control* focused = focusedControl();
  if (focused) SetFocusControl(nullptr);
  if (focused && focused->name() == "text_speed") return;
  Cancel();
}

void SettingForm::Return() {
  kit::Control* focused = focusedControl();
  if (focused && focused->name() == "text_speed") {
    focused->Fire(kit::EventType::kReturn);
    SetFocusControl(nullptr);
    return;
  }
  Confirm();
}

void SettingForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  kit::Control* focused = focusedControl();
  if (key == Qt::Key_Escape) {
    Escape();
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !IsPushButton(focused)) {
    Return();
    return;
  }
  ModalDialog::keyPressEvent(event);
  // The focus moved by Tab into a section out of view: the list follows it.
  kit::Control* now = closed() ? nullptr : focusedControl();
  if (!pages_ || !now || now == focused) return;
  for (kit::Control* c = now->parent(); c; c = c->parent()) {
    if (c == pages_) {
      pages_->EnsureVisible(*now, true);
      break;
    }
  }
}

bool SettingForm::OnKeyDown(int virtualKey) {
  if (virtualKey == kit::kVkEscape)
    Escape();
  else if (virtualKey == kit::kVkReturn)
    Return();
  else
    return false;
  return true;
}

bool SettingForm::OnSysCommand(std::int64_t command) {
  if (command != kit::kScClose) return false;
  Cancel();
  return true;
}

void SettingForm::Close(int result) {
  if (closed()) return;
  for (int i = 0; i < kTabCount; ++i) {
    if (SettingComponents::TabPage* page = Page(i)) page->Unbind();
  }
  ModalDialog::Close(result);
}

}  // namespace ui
