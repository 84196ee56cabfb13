/*
 * Entering this state notifies the window, reports the failure, then shows a box whose retry
 * answer starts the game pipeline again.
 */
#include "pipeline/ExceptionState.h"

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"

namespace pipeline {

void ExceptionState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  std::string detail = title;
  if (!text.empty()) detail += "(" + text + ")";
  // The report takes the plain detail instead of ErrorBoxText's result, so no direction marks
  // reach it even in Arabic.
  core::ReportLauncherStep(core.LanguageText("STRING_ERROR_UPDATE") + ":" + detail, "", "",
                           "exception", "", true);
  const std::string message = ErrorBoxText(title, text);
  core.ShowMessage(nullptr, "STRING_ERROR_NOTICE", message, "STRING_CANCEL", "STRING_ERROR_RETRY",
                   [&core](int answer) {
                     // Only answer 1 retries. The callback holds the core and nothing of this
                     // state, so it does not depend on the state still existing.
                     if (answer == 1) core.StartGamePipeline(true);
                   });
}

std::string ErrorBoxText(const std::string& title, const std::string& text) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  std::string detail = title;
  if (!text.empty()) detail += "(" + text + ")";
  const std::string lead = core.LanguageText("STRING_ERROR_UPDATE") + ":";
  if (core.Facts().workerLanguageCode.Get() != "ar") return lead + detail;
  return lead + "\u2068" + detail + "\u2069";
}

}  // namespace pipeline
