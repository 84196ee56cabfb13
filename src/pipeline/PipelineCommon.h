// What the pipeline's states share: the entry point that installs them into the core, the
// result routes of their transfers, the gate query and answer, and the hand-overs between
// states. Worker thread, except where a comment says otherwise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/State.h"
#include "transfer/HttpDownloader.h"

namespace core {
class LauncherCore;
}

namespace pipeline {

// Installs the pipeline's entry states into the core's state factory.
void InstallPipeline(core::LauncherCore& core);

// Result routes: a transfer carries the kind of the state that asked for it, and its result
// reaches the current state only while that state is of the same kind. An answer into memory
// reaches only the state that was current when the route was made.
transfer::MemoryResultCallback RequestRoute();
transfer::FileCompletion FileRoute(core::StateKind kind);

// Result routes of the pre-download: they reach the pre-download state whenever one exists,
// whatever state is current (the state cancels its request into memory when it goes).
transfer::MemoryResultCallback PreDownloadRequestRoute();
// A pre-download state starts or ends: answers into memory asked before never reach it.
void NewPreDownloadRun();
transfer::FileCompletion PreDownloadFileRoute();

// The download addresses of the gate's last answer: the maps and files of an update come from
// them (the states that ask the gate set them). Worker thread.
std::vector<std::string>& DownloadAddresses();

// A version text that may name a folder: not empty, no separator, no control byte, not "."
// or "..".
bool IsPlainName(const std::string& text);

// The gate query relative to a gate base address, without any white space.
std::string GateQuery();

// Reads a game-mode gate answer: "DlcAddr" and, inside the JSON text of "Others",
// "PreDlcAddr". False with `error` when the body does not parse or gives no "DlcAddr".
bool ParseGameGateAnswer(const std::string& body, std::vector<std::string>& dlcAddresses,
                         std::vector<std::string>& preDlcAddresses, std::string& error);

// A pipeline run starts: a pre-download that is transferring pauses (and resumes by itself
// later unless the user had paused it), and the pre-download state goes.
void PausePreDownloadForPipeline();
// Whether `state` is a pre-download in its transfer stage.
bool IsPreDownloading(const core::State& state);

// The skin package changed: the UI thread selects it anew and reloads the common
// configuration, then the ready state becomes current on the worker thread.
void StartSkinReload();

// An update ended well: the ready state follows, after a skin reload when the skin package
// changed (`finished` then idles with status 0 until the reload replaces it).
void EnterReadyState(core::State& finished);

// What a state whose work failed hands over to: the error state in game mode, the ready
// state in launcher mode.
std::unique_ptr<core::State> FailureState(const core::State& failed);

}  // namespace pipeline
