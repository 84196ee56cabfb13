/*
 * Copies the text and puts the next argument in place of each marker; a marker without an argument
 * adds nothing, so "%s-%ls" with the single argument "a" gives "a-".
 */
#include "kit/FormatText.h"

namespace kit {

std::string FormatText(const std::string& text, const std::vector<std::string>& args) {
  std::string result;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    if (text.compare(i, 2, "%%") == 0) {
      result += '%';
      ++i;
    } else if (text.compare(i, 3, "%ls") == 0 || text.compare(i, 2, "%s") == 0) {
      if (next < args.size()) result += args[next];
      ++next;
      i += text[i + 1] == 'l' ? 2 : 1;
    } else {
      result += '%';
    }
  }
  return result;
}

}  // namespace kit
