// OfflinePlay: whether the installed game may start while the publisher is silent. The
// start-up check (the launcher's own, then the game's) is counted from its first preparation;
// a publisher that has given no answer 10 s later is taken as offline, and a game installed in
// full (its map and its executable in place) is offered as it is. The gate's first answer ends
// the offer for good.
//
// Threads: the worker thread owns it (the states and the tick call it); Offered is read by the
// UI thread through the action button's model.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "util/SteadyClock.h"

namespace core {

class OfflinePlay {
 public:
  // How long the start-up check may go unanswered before an installed game is offered.
  static constexpr std::chrono::seconds kSilence{10};
  // How long the ready state waits, while offline, before it asks the publisher again: often
  // enough that a player back on line soon gets the updates, rarely enough that a silent
  // server does not keep a check running all the time (a silent check itself lasts minutes).
  static constexpr std::chrono::seconds kRetryPeriod{60};

  // Puts `clock` in the place of the steady clock; nullptr restores it. Tests only.
  void SetClockForTesting(const util::SteadyClock* clock) {
    clock_ = clock ? clock : &util::SteadyClock::System();
  }
  util::SteadyClock::TimePoint Now() const { return clock_->Now(); }

  // A preparation begins; the first one of the run starts the count.
  void CheckBegan();
  // The gate answered (whatever it said). True when that ended an offer.
  bool PublisherAnswered();
  // Every tick: decides, looking at the game folder at most once a second. `installed` says
  // whether the game is installed in full. True when the offer changed.
  bool Update(const std::function<bool()>& installed);
  // Any thread.
  bool Offered() const { return offered_.load(); }

 private:
  const util::SteadyClock* clock_ = &util::SteadyClock::System();
  std::optional<util::SteadyClock::TimePoint> began_;
  util::SteadyClock::TimePoint nextLook_{};
  bool answered_ = false;
  std::atomic<bool> offered_{false};
};

}  // namespace core
