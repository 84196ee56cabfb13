// Content that several keys of one version map share (a release may ship the same file under
// several names): it is fetched once, and the other keys get copies of it. Worker thread; no
// state kept.
#pragma once

#include <vector>

#include "core/VersionMap.h"

namespace pipeline {

// What makes two entries the same content.
enum class SameContent : int {
  kMd5 = 0,         // the same MD5: one file where files are stored under their MD5
  kMd5AndSize = 1,  // the same MD5 and size: one download serves both keys
};

// The entries of `map` whose content another entry has too, in runs of two or more with the
// same content, each run in key order. Copies of the entries: a map hands out an entry only
// while its iterator stands on it.
std::vector<std::vector<core::VersionMap::value_type>> SharedContent(const core::VersionMap& map,
                                                                     SameContent same);

}  // namespace pipeline
