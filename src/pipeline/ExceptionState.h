// ExceptionState: shows why a game pipeline failed and offers a retry.
#pragma once

#include <string>

#include "core/State.h"

namespace pipeline {

class ExceptionState : public core::State {
 public:
  ExceptionState(std::string failureTitle, std::string failureText)
      : core::State(core::kGameMode),
        title(std::move(failureTitle)),
        text(std::move(failureText)) {}
  int Kind() const override { return core::kException; }
  void Enter(core::State* previous) override;
  void Update() override {}
  void Exit(core::State*) override {}

  std::string title;
  std::string text;
};

// The error box's text for a failure's title and text in the player's language: the
// language's lead, then the detail (a path and a server's words, read left to right). In
// Arabic the detail is isolated (FSI ... PDI) so a wrapped path keeps its order instead of
// being split around the text.
std::string ErrorBoxText(const std::string& title, const std::string& text);

}  // namespace pipeline
