// Files carried inside the executable, found by type and number ("FONTS", 138). The
// executable registers them at start; tests may register their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

struct ResourceBytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// Any thread; the bytes must outlive the process (static data).
void RegisterResource(const std::string& type, int number, ResourceBytes bytes);
void UnregisterResource(const std::string& type, int number);
std::optional<ResourceBytes> FindResource(const std::string& type, int number);

}  // namespace platform
