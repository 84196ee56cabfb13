// Anything that takes window messages: the windows, the console stand-in of the main window,
// test recorders. UI thread only.
#pragma once

#include <cstdint>

namespace kit {

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual std::int64_t HandleMessage(std::uint32_t message, std::int64_t wParam,
                                     std::int64_t lParam) = 0;
};

}  // namespace kit
