#include "pipeline/ExceptionState.h"

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"

namespace pipeline {

void ExceptionState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  std::string message = core.LanguageText("STRING_ERROR_UPDATE") + ":" + title;
  if (!text.empty()) message += "(" + text + ")";
  core::ReportLauncherStep(message, "", "", "exception", "", true);
  core.ShowMessage(nullptr, "STRING_ERROR_NOTICE", message, "STRING_CANCEL", "STRING_ERROR_RETRY",
                   [&core](int answer) {
                     if (answer == 1) core.StartGamePipeline(true);
                   });
}

}  // namespace pipeline
