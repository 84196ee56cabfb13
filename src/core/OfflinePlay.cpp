#include "core/OfflinePlay.h"

namespace core {

namespace {

// How often an offer looks at the game folder again: the player may move or remove the game.
constexpr std::chrono::seconds kLookPeriod{1};

}  // namespace

void OfflinePlay::CheckBegan() {
  if (!began_) began_ = Now();
}

bool OfflinePlay::PublisherAnswered() {
  answered_ = true;
  return offered_.exchange(false);
}

bool OfflinePlay::Update(const std::function<bool()>& installed) {
  if (answered_ || !began_) return false;
  const util::SteadyClock::TimePoint now = Now();
  if (now - *began_ < kSilence || now < nextLook_) return false;
  nextLook_ = now + kLookPeriod;
  const bool offer = installed();
  return offered_.exchange(offer) != offer;
}

}  // namespace core
