/*
 * Shows the core's posters as pages with dots and turns them by itself or at the player's choice.
 * Setup finds the controls, starts the repeating step on the worker and calls Build. Dots and
 * arrows go through UserSelect, automatic turns straight to SelectPoster, so only the player's
 * choice starts a pause. The worker reads and writes nothing but the atomics in Shared and posts
 * the turn to the UI thread, which alone touches the controls.
 */
#include "ui/PosterCarousel.h"

#include <chrono>

#include "core/LauncherCore.h"
#include "kit/XmlBuilder.h"
#include "loop/ThreadRegistry.h"

namespace ui {

namespace {
// The automatic turn resumes at the fifth step after the player's own choice.
constexpr int kPauseAfterUserTicks = 3;
constexpr auto kTurnPeriod = std::chrono::microseconds(2000000);
}  // namespace

// The worker's step holds its own reference to Shared, so the flag can still be read after the
// carousel is gone.
PosterCarousel::~PosterCarousel() { shared_->alive = false; }

bool PosterCarousel::Setup(kit::WindowBase& window) {
  pages_ = dynamic_cast<kit::ListBox*>(window.FindControl("scroll_pages"));
  dots_ = dynamic_cast<kit::ListBox*>(window.FindControl("dot_list"));
  if (!active()) {
    pages_ = dots_ = nullptr;
    return false;
  }
  pages_->SetScrollBar(false);
  pages_->SetWheelScrolling(false);  // the pages turn with the dots and arrows only
  dots_->AttachEvent(kit::EventType::kItemSelected, [this](const kit::Event& event) {
    // SelectPoster selects the dot itself; without this check that would count as the player's
    // choice and pause the automatic turn.
    if (!selecting_) UserSelect(event.index);
    return true;
  });
  left_ = window.FindControl("btn_scroll_left");
  right_ = window.FindControl("btn_scroll_right");
  if (left_) {
    left_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      if (posterIndex() > 0) UserSelect(posterIndex() - 1);
      return false;
    });
  }
  if (right_) {
    right_->AttachEvent(kit::EventType::kClick, [this](const kit::Event&) {
      // The arrows stop at the ends, while the automatic turn wraps around.
      if (posterIndex() < shared_->count.load() - 1) UserSelect(posterIndex() + 1);
      return false;
    });
  }
  // The step runs on the worker; the turn it asks for runs here only while we live.
  std::shared_ptr<Shared> shared = shared_;
  kit::Task turn = ToWeakCallback([this] {
    // The count is read again because the posters may have changed since the turn was posted; a
    // count of zero must not reach the modulo. With four posters, index 3 gives (3 + 1) % 4 = 0.
    const int n = shared_->count.load();
    if (n > 0) SelectPoster((posterIndex() + 1) % n, true);
  });
  kit::PostRepeatingTask(
      kit::kWorkerThread,
      [shared, turn] {
        if (!shared->alive) return;
        // A negative value means no pause; zero still costs one step to get below it.
        if (shared->pauseTicks.load() < 0) {
          if (shared->count.load() > 0) kit::PostTask(kit::kUiThread, turn);
        } else {
          shared->pauseTicks.fetch_sub(1);
        }
      },
      kTurnPeriod, -1);
  Build();
  return true;
}

void PosterCarousel::TimerStep() {
  if (shared_->pauseTicks.load() < 0) {
    const int n = shared_->count.load();
    if (n > 0) SelectPoster((posterIndex() + 1) % n, true);
  } else {
    shared_->pauseTicks.fetch_sub(1);
  }
}

void PosterCarousel::Build() {
  if (!active()) return;
  dots_->RemoveAll();
  pages_->RemoveAll();
  // With -1 no poster is current, and a turn from there would lead to index 0.
  shared_->posterIndex = -1;
  shared_->pauseTicks = -1;
  const auto& posters = core::LauncherCore::Instance().User().posters;
  int i = 0;
  for (const core::Poster& poster : posters) {
    auto dot = std::make_unique<kit::ListContainerElement>();
    auto page = std::make_unique<kit::ListContainerElement>();
    std::string error;
    kit::XmlBuilder().FillBox(*dot, "main/scroll_dot.xml", true, error);
    kit::XmlBuilder().FillBox(*page, "main/scroll_page.xml", true, error);
    page->SetDataId(poster.linkKey);
    if (kit::Control* image = page->FindByName("bk_image")) {
      image->SetBkImage(poster.image);
      const std::string link = poster.linkKey;
      image->AttachEvent(kit::EventType::kButtonDown, [link](const kit::Event&) {
        core::LauncherCore::Instance().OpenPage(link, true);
        return false;
      });
    }
    dots_->AddAt(std::move(dot), i);
    pages_->AddAt(std::move(page), i);
    ++i;
  }
  // The right arrow and the automatic turn take their limit from this count, so it has to match
  // the lists just filled.
  shared_->count = i;
  if (left_) left_->SetVisible(i > 0);
  if (right_) right_->SetVisible(i > 0);
  if (i > 0) SelectPoster(0, false);
}

void PosterCarousel::SelectPoster(int index, bool animate) {
  if (!active()) return;
  const int n = dots_->Count();
  if (index < 0 || index >= n) return;
  selecting_ = true;
  dots_->SelectItem(index, false);
  selecting_ = false;
  for (int i = 0; i < n; ++i) {
    auto* dot = dynamic_cast<kit::ListContainerElement*>(dots_->ItemAt(i));
    if (!dot) continue;
    dot->SetSelected(i == index);
    if (kit::Control* button = dot->FindByName("btn_dot")) button->SetEnabled(i != index);
  }
  const kit::Control* first = pages_->ItemAt(0);
  // The skin's scroll unit is one page; without one, a page's width (before the first
  // layout its fixed width) stands in.
  int unit = pages_->hScrollUnit();
  // The position is index times unit: with pages 600 wide, poster 2 lies at 1200. If no width is
  // known either, the unit stays as it was.
  if (unit <= 0 && first) unit = first->rect().width();
  if (unit <= 0 && first && first->width().kind == kit::SizeKind::kFixed)
    unit = first->width().value;
  pages_->SetScrollPos(index * unit, animate);
  shared_->posterIndex = index;
  const bool arrows = n > 1;
  if (left_) left_->SetEnabled(arrows && index > 0);
  if (right_) right_->SetEnabled(arrows && index < n - 1);
}

void PosterCarousel::UserSelect(int index) {
  SelectPoster(index, true);
  // Set after the selection, and anew at each choice, so the pause counts from the player's last
  // one.
  shared_->pauseTicks = kPauseAfterUserTicks;
}

void PosterCarousel::Clear() {
  if (dots_) dots_->RemoveAll();
  if (pages_) pages_->RemoveAll();
  // A turn already posted finds a count of zero and does nothing.
  shared_->count = 0;
  pages_ = dots_ = nullptr;
  left_ = right_ = nullptr;
}

}  // namespace ui
