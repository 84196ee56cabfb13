// EnterGameState, the ready state: announces a launcher update, starts the game when asked,
// and does the periodic work of a launcher that stays open.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/State.h"
#include "pipeline/OfferQuery.h"
#include "util/SteadyClock.h"

namespace pipeline {

class EnterGameState : public core::State {
 public:
  EnterGameState() : core::State(core::kGameMode) {}
  int Kind() const override { return core::kEnterGame; }
  void Enter(core::State* previous) override;
  void Update() override;
  void Exit(core::State*) override;
  void OnRequestDone(int code, const std::string& request, const char* data, std::size_t size,
                     const std::string& message) override;

  std::chrono::milliseconds contentPeriod{28800000};
  std::chrono::milliseconds launcherCheckPeriod{43200000};
  std::chrono::milliseconds gameCheckPeriod{1860000};
  // The periodic check of the publisher's offer; the pipeline goes on pumping while it runs.
  OfferQuery offer;
  // The post of a queued telemetry body while it runs.
  transfer::MemoryRequestId post = 0;
  // While offline play is offered: when the start-up check goes again (offline clock).
  util::SteadyClock::TimePoint offlineRetryAt{};
  // A launcher update waits to be announced until the game that runs has ended; when the game
  // lock is looked at next.
  bool announcePending = false;
  std::chrono::steady_clock::time_point nextAnnounceLook{};

 private:
  // The launcher update's notice; false when it was given before (nothing shown now).
  bool AnnounceLauncherUpdate();
  void OnRemoteGameMap();
  void OnRemotePredownloadMap();
};

}  // namespace pipeline
