// Window-message numbers between the pipeline, the windows and the game. Both parameters of
// every message are plain integers.
#pragma once

#include <cstdint>

namespace core {

inline constexpr std::uint32_t WM_TRAY_ICON = 2025;  // tray icon: wParam id, lParam mouse
inline constexpr std::uint32_t WM_SHOW_LAUNCHER =
    2026;  // show; wParam 1 also starts the game pipeline, lParam 1 plays
inline constexpr std::uint32_t WM_HIDE_LAUNCHER = 2027;  // close the settings window, hide
inline constexpr std::uint32_t WM_EXIT_LAUNCHER =
    2028;  // close the main window, ending the program
inline constexpr std::uint32_t WM_STATE_CHANGED = 2126;   // refresh titles, action button, version
inline constexpr std::uint32_t WM_CHECK_PROGRESS = 2127;  // lParam: check progress percent
inline constexpr std::uint32_t WM_DOWNLOAD_SPEED = 2128;  // wParam seconds left, lParam bytes/s
inline constexpr std::uint32_t WM_DOWNLOAD_PROGRESS = 2129;  // wParam total bytes, lParam done
inline constexpr std::uint32_t WM_DOWNLOAD_PAUSED = 2130;    // lParam 1 paused, 0 resumed
inline constexpr std::uint32_t WM_LINKS_READY = 2225;        // rebuild community link buttons
inline constexpr std::uint32_t WM_CONTENT_READY = 2226;      // rebuild posters, news, activity
inline constexpr std::uint32_t WM_REFRESH_ACTION = 2325;     // refresh the action button
inline constexpr std::uint32_t WM_PREDLC_PAGE = 2326;        // wParam page, lParam page argument
inline constexpr std::uint32_t WM_UI_TICK = 2425;            // every 500 ms on the UI thread
inline constexpr std::uint32_t WM_GAME_WINDOW = 2525;        // game announces its window (lParam)
inline constexpr std::uint32_t WM_GAME_ASK_PREDLC = 2526;    // answered with WM_PREDLC_STATUS
inline constexpr std::uint32_t WM_PREDLC_STATUS = 2527;      // lParam 0 none .. 4 finished
inline constexpr std::uint32_t WM_GAME_ASK_PROGRESS = 2528;  // answered with WM_PREDLC_PROGRESS
inline constexpr std::uint32_t WM_PREDLC_PROGRESS = 2529;    // wParam total, lParam done
inline constexpr std::uint32_t WM_GAME_ASK_SPEED = 2530;     // answered with WM_PREDLC_SPEED
inline constexpr std::uint32_t WM_PREDLC_SPEED = 2531;       // wParam seconds left, lParam bytes/s

// Pages of the main window's asset panel, by their index in the panel.
enum AssetPage : int {
  kAssetPageEmpty = 0,     // nothing shown (ready, or between states)
  kAssetPageSetup = 1,     // choose where to install
  kAssetPageDownload = 2,  // files are downloading
  kAssetPageCheck = 3,     // installed files are being checked
  kAssetPageOffline = 4,   // the publisher is silent: the installed game is offered as it is
};

// Pages of the pre-download panel: WM_PREDLC_PAGE's wParam.
enum PreDlcPage : int {
  kPreDlcPageKeep = -1,     // keep the page shown, refresh it with the status
  kPreDlcPageEmpty = 0,     // no pre-download offered
  kPreDlcPageBefore = 1,    // offered, not started
  kPreDlcPageDownload = 2,  // checking or downloading
  kPreDlcPageFinish = 3,    // complete
};

// Status of a pre-download page: WM_PREDLC_PAGE's lParam.
enum PreDlcPageStatus : int {
  kPreDlcPagePaused = -1,      // paused or held back by the pipeline (any negative value)
  kPreDlcPageChecking = 0,     // comparing maps and files
  kPreDlcPageDownloading = 1,  // transferring
};

// The pre-download's state as the game is told it: WM_PREDLC_STATUS's lParam.
enum PreDlcGameStatus : int {
  kPreDlcGameNone = 0,         // nothing to pre-download
  kPreDlcGameOffered = 1,      // offered, not started
  kPreDlcGamePaused = 2,       // paused, or held back while the pipeline runs
  kPreDlcGameDownloading = 3,  // transferring
  kPreDlcGameFinished = 4,     // complete
};

// The messages another program may send the launcher through its message port; the port
// drops every other one (the window's own notifications among them). A second start hands
// over with WM_SHOW_LAUNCHER 0 0; tools start the game pipeline with WM_SHOW_LAUNCHER 1 0 (and
// play with 1 1) and end the launcher with WM_EXIT_LAUNCHER; the game announces its window and
// asks about the pre-download.
inline constexpr std::uint32_t kClientMessages[] = {
    WM_SHOW_LAUNCHER,   WM_EXIT_LAUNCHER,     WM_GAME_WINDOW,
    WM_GAME_ASK_PREDLC, WM_GAME_ASK_PROGRESS, WM_GAME_ASK_SPEED,
};
constexpr bool IsClientMessage(std::uint32_t message) {
  for (const std::uint32_t allowed : kClientMessages)
    if (allowed == message) return true;
  return false;
}

// The window class the game's window has; the message port's clients introduce themselves
// with it.
inline constexpr const char* kGameWindowClass = "UnityWndClass";

}  // namespace core
