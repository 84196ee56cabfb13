// What a damaged JSON record still holds. The launcher's own records are flat objects of
// scalar members; when one no longer parses (cut short, a byte changed, an editor's slip),
// the members before the damage are still the player's and need not be lost to the defaults.
// Any thread; no state.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string_view>

namespace util {

// The most of a text the reader looks at, and the most members it takes; the launcher's
// records are a few hundred bytes of a handful of members.
inline constexpr std::size_t kMaxRecoveredText = 1 << 20;
inline constexpr std::size_t kMaxRecoveredMembers = 1024;

// The leading members of a flat JSON object. From the opening brace (a UTF-8 byte-order mark
// and blanks may stand before it), each member counts whose key is a string and whose value
// is a string, a number, true, false or null, and that is complete: its value has ended and
// is followed by "," or "}", or by the end of the text (blanks between allowed), except a
// number that the end of the text cuts, which may have lost digits. Reading stops at the
// first thing that is not such a member: a syntax error, a value jsoncpp refuses (NaN, a
// number out of range), a nested object or array (never descended into), a comment, the
// end, or the limits above. A key given twice keeps its later value. Always an object, empty
// when nothing before the damage was complete.
Json::Value LeadingMembers(std::string_view text);

}  // namespace util
