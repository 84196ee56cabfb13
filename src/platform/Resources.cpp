/*
 * Keeps a process-wide table from type and number to a block of bytes, filled and queried under
 * one mutex.
 */
#include "platform/Resources.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct Table {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, ResourceBytes> entries;
};

Table& GetTable() {
  static Table* table = new Table;  // never destroyed: registration runs in static init
  return *table;
}

}  // namespace

void RegisterResource(const std::string& type, int number, ResourceBytes bytes) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  // Registering the same key again replaces the entry. Only the pointer and size are stored, not
  // the bytes.
  table.entries[{type, number}] = bytes;
}

void UnregisterResource(const std::string& type, int number) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  table.entries.erase({type, number});
}

std::optional<ResourceBytes> FindResource(const std::string& type, int number) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  const auto it = table.entries.find({type, number});
  if (it == table.entries.end()) return std::nullopt;
  // Returned as a copy, so the result does not refer into the map after the lock is released.
  return it->second;
}

}  // namespace platform
