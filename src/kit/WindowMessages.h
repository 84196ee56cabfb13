// The window message numbers the kit itself acts on (the values the launcher's messages are
// numbered against).
#pragma once

#include <cstdint>

namespace kit {

inline constexpr std::uint32_t kWmClose = 0x0010;       // a request to close the window
inline constexpr std::uint32_t kWmKeyDown = 0x0100;     // wParam: the virtual key
inline constexpr std::uint32_t kWmSysCommand = 0x0112;  // wParam: the system command
inline constexpr std::int64_t kScClose = 0xF060;        // system command: close (Alt+F4)
inline constexpr int kVkReturn = 13;                    // virtual key Return
inline constexpr int kVkEscape = 27;                    // virtual key Escape

}  // namespace kit
