#include "util/Diagnostics.h"

#include <unistd.h>

namespace util {

std::string SafeExcerpt(std::string_view text, std::size_t limit) {
  bool cut = false;
  if (text.size() > limit) {
    std::size_t end = limit;
    // Step back over continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string result;
  result.reserve(text.size() + 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls (U+0080..U+009F, "C2 80".."C2 9F" in UTF-8) are commands to terminals too.
    if (byte == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      result.push_back(' ');
      ++i;
      continue;
    }
    result.push_back(byte < 0x20 || byte == 0x7F ? ' ' : text[i]);
  }
  if (cut) result += "...";
  return result;
}

void Diagnose(std::string_view component, std::string_view reason) {
  std::string line(component);
  line += ": ";
  line += SafeExcerpt(reason);
  line += '\n';
  // One write, so lines of two threads never interleave.
  const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  (void)written;
}

}  // namespace util
