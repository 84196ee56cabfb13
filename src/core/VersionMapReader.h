// The two ways a version map text is read, apart: ParseVersionMap, MapVersionOfText and
// FindMapVersion (core/VersionMap.h) take the plain reader's outcome where it has one and ask
// jsoncpp otherwise. For the tests and the fuzzer that hold both to one outcome; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/VersionMap.h"

namespace core {

enum class PlainMapRead {
  kRead,      // the map holds the text's entries
  kRefused,   // the text is refused with the error jsoncpp's path gives too
  kNotPlain,  // jsoncpp's path decides
};
PlainMapRead ParseVersionMapPlain(std::string_view text, VersionMap& map, std::string& error);
bool ParseVersionMapThroughJsoncpp(const std::string& text, VersionMap& map, std::string& error);

// False when the plain reader leaves the text to jsoncpp; otherwise the function's result.
bool MapVersionOfTextPlain(std::string_view text, const std::string& fallback, std::string& result);
std::string MapVersionOfTextThroughJsoncpp(const std::string& text, const std::string& fallback);
// False when the plain reader leaves the text to jsoncpp; otherwise `found` and `version` as
// FindMapVersion gives them.
bool FindMapVersionPlain(std::string_view text, bool& found, std::string& version);
bool FindMapVersionThroughJsoncpp(const std::string& text, std::string& version);

}  // namespace core
