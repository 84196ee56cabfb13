// Requests of files for the transfer engine's tests: a server path fetched into a folder of
// the test, from the bases as the test holds them at that moment.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transfer/FileRequest.h"

namespace testing_support {

inline transfer::FileRequest FileRequestInto(const std::string& folder, const std::string& name,
                                             const std::string& md5, std::int64_t size,
                                             const std::vector<std::string>& bases,
                                             transfer::FileCompletion done = {}) {
  return {name,           folder + "/" + name,           md5,
          size,           transfer::MakeBaseList(bases), transfer::LimitMode::kGameFiles,
          std::move(done)};
}

}  // namespace testing_support
