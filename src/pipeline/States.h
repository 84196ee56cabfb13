// The pipeline's states, from the gate request to the ready state, and the helpers they
// share. Everything here runs on the worker thread.
//
// Transition graph (every state but the ready and error states leaves on its own):
//   PrepareState -> RequestRemoteState -> CheckVersionState -> DownloadFilesState
//     -> ApplyUpdateState -> EnterGameState
//   PrepareState -> CheckVersionState            when the gate answer carries the map
//   CheckVersionState -> EnterGameState          when nothing is to be downloaded
//   any failure: launcher mode -> EnterGameState (silently), game mode -> ExceptionState
#pragma once

#include "pipeline/ApplyUpdateState.h"
#include "pipeline/CheckVersionState.h"
#include "pipeline/DownloadFilesState.h"
#include "pipeline/EnterGameState.h"
#include "pipeline/ExceptionState.h"
#include "pipeline/PipelineCommon.h"
#include "pipeline/PreDownloadState.h"
#include "pipeline/PrepareState.h"
#include "pipeline/RequestRemoteState.h"
