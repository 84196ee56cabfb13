#include "pipeline/SharedContent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pipeline {

namespace {

// One entry as it is sorted: its digest as 16 bytes and its place in the map, so a map of a
// million files costs a few tens of megabytes here and only shared entries are copied whole.
struct Item {
  std::uint8_t digest[16] = {};
  std::int64_t size = 0;
  std::size_t index = 0;  // in key order
};

}  // namespace

std::vector<std::vector<core::VersionMap::value_type>> SharedContent(const core::VersionMap& map,
                                                                     SameContent same) {
  const bool bySize = same == SameContent::kMd5AndSize;
  std::vector<Item> items;
  items.reserve(map.size());
  std::size_t index = 0;
  for (const auto& [key, entry] : map) {
    Item item;
    // An md5 that is no digest (the flat shape's "version" entry) shares content with nothing.
    if (core::DigestFromHex(entry.md5, core::DigestCase::kAnyCase, item.digest)) {
      item.size = bySize ? entry.size : 0;
      item.index = index;
      items.push_back(item);
    }
    ++index;
  }
  const auto sameContent = [](const Item& a, const Item& b) {
    return std::memcmp(a.digest, b.digest, sizeof a.digest) == 0 && a.size == b.size;
  };
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (const int order = std::memcmp(a.digest, b.digest, sizeof a.digest); order != 0)
      return order < 0;
    if (a.size != b.size) return a.size < b.size;
    return a.index < b.index;
  });
  // (index in the map, run) of every entry in a run, in key order.
  std::vector<std::pair<std::size_t, std::size_t>> members;
  std::size_t runs = 0;
  for (auto first = items.begin(); first != items.end();) {
    auto last = std::next(first);
    while (last != items.end() && sameContent(*first, *last)) ++last;
    if (last - first > 1) {
      for (auto it = first; it != last; ++it) members.emplace_back(it->index, runs);
      ++runs;
    }
    first = last;
  }
  std::sort(members.begin(), members.end());
  std::vector<std::vector<core::VersionMap::value_type>> shared(runs);
  auto next = members.begin();
  index = 0;
  for (auto it = map.begin(); it != map.end() && next != members.end(); ++it, ++index) {
    if (index != next->first) continue;
    shared[next->second].push_back(*it);
    ++next;
  }
  return shared;
}

}  // namespace pipeline
