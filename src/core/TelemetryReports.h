// Sending the usage events. The report operations may be called from any thread: they copy
// their arguments and post a task to the worker thread, which takes the facts there, builds
// the body and posts it at once or queues it for the ready state.
#pragma once

#include <string>

#include "core/TelemetryQueue.h"
#include "data/Telemetry.h"

namespace core {

void ReportUiClick(std::string kind, std::string action);
void ReportLauncherDetail(std::string actionId, std::string speed, std::string size,
                          std::string time);
void ReportLauncherStep(std::string printInfo, std::string speed, std::string size,
                        std::string actionType, std::string step, bool sendNow);
void ReportSettings(std::string autostart, std::string close, int downloadLimit,
                    int predownloadLimit);

// What a player asked the game pipeline for, from the main window's action button or from
// launcher-cli's commands: both send the same three events for the same action.
enum class PlayerAction { kInstall, kPlay, kContinue, kUpdate };

// The action's detail (sent at once), then its click and its step (queued for the ready state).
void ReportPlayerAction(PlayerAction action);

// Worker thread: the events queued for the ready state (emptied when the worker shuts down).
TelemetryQueue& QueuedReports();

// Worker thread: the facts the bodies carry, as they are now.
data::TelemetryFacts TelemetryFactsNow();

}  // namespace core
