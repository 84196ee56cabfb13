// Starting the installed game: the ready state does it when the player asked to play, and the
// player's offline play does it while the publisher is silent. Worker thread.
#pragma once

namespace pipeline {

// Starts "TALO.exe" with the digest of the game's "version_map.txt" as its argument, after
// moving a waiting "gid.txt" into the game's save folder; the window hides, the start is
// recorded (telemetry queued, the download record told) and watched. An unreadable map is
// reported to the player instead. False when the game was not started.
bool StartInstalledGame();

}  // namespace pipeline
