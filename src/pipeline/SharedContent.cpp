#include "pipeline/SharedContent.h"

#include <algorithm>

namespace pipeline {

std::vector<std::vector<const core::VersionMap::value_type*>> SharedContent(
    const core::VersionMap& map, SameContent same) {
  using Entry = const core::VersionMap::value_type*;
  const bool bySize = same == SameContent::kMd5AndSize;
  auto sameContent = [bySize](Entry a, Entry b) {
    return a->second.md5 == b->second.md5 && (!bySize || a->second.size == b->second.size);
  };
  // Sorted by content, then key: one pointer per entry, so a map of a million files costs
  // a few megabytes here.
  std::vector<Entry> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [bySize](Entry a, Entry b) {
    if (a->second.md5 != b->second.md5) return a->second.md5 < b->second.md5;
    if (bySize && a->second.size != b->second.size) return a->second.size < b->second.size;
    return a->first < b->first;
  });
  std::vector<std::vector<Entry>> runs;
  for (auto first = entries.begin(); first != entries.end();) {
    auto last = std::next(first);
    while (last != entries.end() && sameContent(*first, *last)) ++last;
    if (last - first > 1) runs.emplace_back(first, last);
    first = last;
  }
  return runs;
}

}  // namespace pipeline
