// The poster carousel of the main window: pages in "scroll_pages" with a dot each in
// "dot_list", arrow buttons, and an automatic turn every 2 s that pauses for a few turns after
// the player picked a poster. Active only when the skin has both lists. UI thread, except the
// timer step, which runs on the worker thread and touches only the shared counters.
#pragma once

#include <atomic>
#include <memory>

#include "kit/ListBox.h"
#include "kit/WindowBase.h"
#include "loop/Task.h"

namespace ui {

class PosterCarousel : public kit::SupportWeakCallback {
 public:
  ~PosterCarousel() override;
  // Finds the lists and arrows and starts the timer; false (and inactive) without the lists.
  bool Setup(kit::WindowBase& window);
  // Rebuilds pages and dots from the core's posters.
  void Build();
  // Shows poster `index`; nothing for an index out of range.
  void SelectPoster(int index, bool animate);
  // Empties both lists and forgets the controls (the window closes).
  void Clear();
  // One automatic step, as the worker's timer runs it (tests call it directly).
  void TimerStep();

  int posterIndex() const { return shared_->posterIndex.load(); }
  int pauseTicks() const { return shared_->pauseTicks.load(); }
  bool active() const { return pages_ && dots_; }

 private:
  // What the worker's timer step and the UI share.
  struct Shared {
    std::atomic<int> posterIndex{-1};
    std::atomic<int> pauseTicks{-1};
    std::atomic<int> count{0};
    std::atomic<bool> alive{true};
  };
  void UserSelect(int index);
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  kit::ListBox* pages_ = nullptr;
  kit::ListBox* dots_ = nullptr;
  kit::Control* left_ = nullptr;
  kit::Control* right_ = nullptr;
  bool selecting_ = false;
};

}  // namespace ui
