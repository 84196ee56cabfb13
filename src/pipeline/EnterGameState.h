// EnterGameState, the ready state: announces a launcher update, starts the game when asked,
// and does the periodic work of a launcher that stays open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/State.h"
#include "pipeline/OfferQuery.h"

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

  std::uint32_t contentPeriod = 28800000;
  std::uint32_t launcherCheckPeriod = 43200000;
  std::uint32_t gameCheckPeriod = 1860000;
  // The periodic check of the publisher's offer; the pipeline goes on pumping while it runs.
  OfferQuery offer;

 private:
  void OnRemoteGameMap();
  void OnRemotePredownloadMap();
};

}  // namespace pipeline
