// One-line error texts for skin XML: "<file>:<line>: expected <what>". Pure, any thread.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace kit {

// The 1-based line of a byte offset in `text`.
int LineOfOffset(const std::string& text, std::ptrdiff_t offset);
std::string XmlParseError(const std::string& file, const std::string& text,
                          const pugi::xml_parse_result& result);
std::string XmlNodeError(const std::string& file, const std::string& text, pugi::xml_node node,
                         const std::string& expected);
// Prints "kit: <message>" as one line on stderr.
void ReportSkinError(const std::string& message);

}  // namespace kit
