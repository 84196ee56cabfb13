// The newest game version this launcher has installed, kept in "save/HighestGameVersion.json"
// as {"version": "1_0_3"}. It stands apart from the game folder's "version_map.txt", which a
// damaged disk, a repair or the player can take away: a server's game map older than either
// is never installed. Any thread; no state.
#pragma once

#include <string>

namespace data {

inline constexpr const char* kGameVersionRecordName = "HighestGameVersion.json";

struct GameVersionRecord {
  std::string version;  // a game version text ("first_second_third"); empty: none recorded
};

// False when the text does not parse as a JSON object; a member of another kind is left out.
bool ParseGameVersionRecord(const std::string& text, GameVersionRecord& record);
std::string WriteGameVersionRecord(const GameVersionRecord& record);

}  // namespace data
