// The reasons behind an error a player sees, for whoever runs the launcher from a terminal or
// collects its output: one line on stderr each, prefixed with the component's name. The
// launcher keeps no log file of its own. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// Writes "<component>: <reason>" as one line on stderr; the reason goes through
// SafeExcerpt first, so a server's text can neither flood the terminal nor command it.
void Diagnose(std::string_view component, std::string_view reason);

// `text` cut to at most `limit` bytes (at a UTF-8 character boundary, "..." appended when
// cut) with control characters (below 0x20 and 0x7F, line breaks and escapes among them)
// turned into blanks.
std::string SafeExcerpt(std::string_view text, std::size_t limit = 512);

}  // namespace util
