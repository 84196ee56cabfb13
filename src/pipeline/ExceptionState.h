// ExceptionState: shows why a game pipeline failed and offers a retry.
#pragma once

#include <string>

#include "core/State.h"

namespace pipeline {

class ExceptionState : public core::State {
 public:
  ExceptionState(std::string title, std::string text)
      : core::State(core::kGameMode), title(std::move(title)), text(std::move(text)) {}
  int Kind() const override { return core::kException; }
  void Enter(core::State* previous) override;
  void Update() override {}
  void Exit(core::State*) override {}

  std::string title;
  std::string text;
};

}  // namespace pipeline
