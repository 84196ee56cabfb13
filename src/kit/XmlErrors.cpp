/*
 * Counts newlines up to a pugixml byte offset to get a line number, builds error texts from it
 * that begin with file and line, and prints a finished text to stderr.
 */
#include "kit/XmlErrors.h"

#include <algorithm>
#include <cstdio>

namespace kit {

int LineOfOffset(const std::string& text, std::ptrdiff_t offset) {
  if (offset < 0) return 0;
  const auto end = text.begin() + std::min<std::ptrdiff_t>(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

std::string XmlParseError(const std::string& file, const std::string& text,
                          const pugi::xml_parse_result& result) {
  return file + ":" + std::to_string(LineOfOffset(text, result.offset)) +
         ": expected well-formed XML (" + result.description() + ")";
}

std::string XmlNodeError(const std::string& file, const std::string& text, pugi::xml_node node,
                         const std::string& expected) {
  return file + ":" + std::to_string(LineOfOffset(text, node.offset_debug())) + ": <" +
         node.name() + ">: expected " + expected;
}

void ReportSkinError(const std::string& message) {
  std::string line = message;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::fprintf(stderr, "kit: %s\n", line.c_str());
}

}  // namespace kit
