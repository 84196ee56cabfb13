#include "core/GameWatch.h"

#include "core/LauncherCore.h"

namespace core {

namespace {

constexpr std::chrono::seconds kLookPeriod{1};
// A game that has not taken its lock this long after its start did not start.
constexpr std::chrono::seconds kStartGrace{10};

}  // namespace

void GameWatch::Started() {
  startedAt_ = std::chrono::steady_clock::now();
  nextLook_ = startedAt_;
  lockSeen_ = false;
  running_ = true;
}

bool GameWatch::Update() {
  if (!running_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook_) return false;
  nextLook_ = now + kLookPeriod;
  if (LauncherCore::IsGameRunning()) {
    lockSeen_ = true;
    return false;
  }
  if (!lockSeen_ && now - startedAt_ < kStartGrace) return false;
  running_ = false;
  return true;
}

}  // namespace core
