#pragma once
// The game's name in a language, as its language table writes it (the logo's variants show
// it beneath the wordmark, so the logo and the window title always agree).

#include <optional>
#include <string>

namespace skinart {

// The text of "STRING_GAME_TITLE" in the language table `iniFile` ("key = text" lines,
// ";" comments); nothing when the file or the key is missing.
std::optional<std::string> ReadGameTitle(const std::string& iniFile);

}  // namespace skinart
