// End-to-end fixture: a launcher folder with a real launcher.exe, a game folder, and the test
// publisher on loopback serving releases that the tests write. launcher-cli runs as a real
// process with the user's folders isolated below the test's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "publisher/Publisher.h"
#include "support/TempFolder.h"

namespace testing_support {

// Deterministic bytes that differ by `seed`.
std::string PatternBytes(std::size_t size, unsigned seed);

// The names of the entries directly in `folder`, whatever their kind.
std::set<std::string> NamesIn(const std::string& folder);

class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest();
  ~EndToEndTest() override;

  std::string launcherFolder() const { return root_ / "L"; }
  std::string gameFolder() const { return root_ / "G"; }
  std::string publisherRoot() const { return root_ / "pub"; }
  std::string files() const { return root_ / "pub/files"; }

  // Writes setting.json of the launcher: gate and tracking at `base`, trusting `caFile`.
  void WriteSettings(const std::string& base, const std::string& caFile = "",
                     int updateInterval = 0);
  // Replaces the published game release by `content` (key -> bytes) plus the stand-in game
  // as "TALO.exe", with its map for `version`.
  // `folder`: "game", or "predownload" for the next version offered ahead of time.
  void PublishGame(const std::map<std::string, std::string>& content, const std::string& version,
                   const std::string& folder = "game");
  // Publishes a launcher map; by default one that lists the installed launcher.exe, so the
  // launcher finds nothing of its own to update.
  void PublishLauncherMap(const std::string& mapText = "");
  // Runs launcher-cli with the launcher folder; returns its exit code, `output` gets what it
  // printed.
  int RunCli(const std::vector<std::string>& arguments, std::string* output = nullptr,
             std::chrono::seconds timeout = std::chrono::seconds(120));
  // Bytes the publisher served below "files/<folder>/", maps excluded.
  std::int64_t GameBytesServed(const std::string& folder = "game");

  TempFolder root_;
  std::unique_ptr<publisher::Publisher> publisher_;
};

}  // namespace testing_support
