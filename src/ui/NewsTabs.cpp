/*
 * Fills the news tabs from the core's news groups and keeps labels and pages in step. Setup must
 * find both controls before anything else has an effect; it then calls Build, which adds one label
 * and one page per group at the same position. That shared index is all that ties a label to its
 * page, and SelectNewsTab relies on it to mark the label and turn to the page. Clear drops the
 * control pointers, after which Build and SelectNewsTab return at once.
 */
#include "ui/NewsTabs.h"

#include <memory>

#include "core/LauncherCore.h"
#include "kit/XmlBuilder.h"

namespace ui {

bool NewsTabs::Setup(kit::WindowBase& window) {
  labels_ = dynamic_cast<kit::ListBox*>(window.FindControl("tab_labels"));
  pages_ = dynamic_cast<kit::TabBox*>(window.FindControl("tab_pages"));
  // One control without the other is of no use, so both pointers are reset and the later calls see
  // an inactive object.
  if (!active()) {
    labels_ = nullptr;
    pages_ = nullptr;
    return false;
  }
  labels_->AttachEvent(kit::EventType::kItemSelected, [this](const kit::Event& event) {
    SelectNewsTab(event.index);
    return true;
  });
  Build();
  return true;
}

void NewsTabs::Build() {
  if (!active()) return;
  labels_->RemoveAll();
  pages_->RemoveAll();
  int i = 0;
  for (const core::NewsGroup& group : core::LauncherCore::Instance().User().newsGroups) {
    auto label = std::make_unique<kit::ListContainerElement>();
    std::string error;
    kit::XmlBuilder().FillBox(*label, "main/tab_label.xml", true, error);
    kit::ListContainerElement* labelRaw = label.get();
    if (kit::Control* name = label->FindByName("tab_name")) {
      name->SetText(group.label);
      label->AttachEvent(kit::EventType::kMouseEnter, [name](const kit::Event&) {
        name->SetHot(true);
        return true;
      });
      label->AttachEvent(kit::EventType::kMouseLeave, [name, labelRaw](const kit::Event&) {
        // The selected tab keeps its highlight when the pointer leaves; the others lose it.
        if (!labelRaw->selected()) name->SetHot(false);
        return true;
      });
    }
    // The index is looked up at the press from the label itself, so it is the label's position at
    // that moment.
    label->AttachEvent(kit::EventType::kButtonDown, [this, labelRaw](const kit::Event&) {
      SelectNewsTab(labels_->IndexOf(labelRaw));
      return true;
    });
    labels_->AddAt(std::move(label), i);

    auto page = std::make_unique<kit::ListBox>();
    kit::XmlBuilder().FillBox(*page, "main/tab_page.xml", true, error);
    for (const core::NewsItem& item : group.items)
      AddNewsItem(*page, item.title, item.date, item.tooltip, item.linkKey);
    pages_->AddAt(std::move(page), i);
    ++i;
  }
  if (i > 0) SelectNewsTab(0);
}

void NewsTabs::AddNewsItem(kit::ListBox& page, const std::string& title, const std::string& date,
                           const std::string& tooltip, const std::string& link) {
  auto item = std::make_unique<kit::ListContainerElement>();
  std::string error;
  kit::XmlBuilder().FillBox(*item, "main/news_item.xml", true, error);
  item->SetDataId(link);
  if (kit::Control* content = item->FindByName("news_content")) {
    content->SetText(title);
    content->SetToolTip(tooltip);
    content->AttachEvent(kit::EventType::kButtonDown, [link](const kit::Event&) {
      core::LauncherCore::Instance().OpenPage(link, true);
      return false;
    });
  }
  if (kit::Control* dateLabel = item->FindByName("news_date")) dateLabel->SetText(date);
  // Trimming takes items from the front, so the last ones added stay: of six items, the third to
  // the sixth remain.
  page.Add(std::move(item));
  while (page.Count() > kNewsItemsShown) page.Remove(page.ItemAt(0));
}

void NewsTabs::SelectNewsTab(int index) {
  // The range is that of the pages, so a selection arriving after a label was added but before its
  // page is ignored.
  if (!active() || index < 0 || index >= pages_->Count()) return;
  for (int i = 0; i < labels_->Count(); ++i) {
    auto* label = dynamic_cast<kit::ListContainerElement*>(labels_->ItemAt(i));
    if (!label) continue;
    label->SetSelected(i == index);
    if (kit::Control* name = label->FindByName("tab_name")) {
      name->SetEnabled(i != index);
      if (i != index) name->SetHot(false);
    }
    if (kit::Control* line = label->FindByName("tab_line")) line->SetVisible(i == index);
  }
  pages_->SelectItem(index);
}

void NewsTabs::Clear() {
  if (labels_) labels_->RemoveAll();
  if (pages_) pages_->RemoveAll();
  labels_ = nullptr;
  pages_ = nullptr;
}

}  // namespace ui
