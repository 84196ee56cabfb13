// The skin package's common configuration: titles, page addresses, community links.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace data {

struct LinkEntry {
  std::string normalImage;
  std::string hotImage;
  std::string tooltip;
  std::string key;
};

struct CommonConfig {
  std::map<std::string, std::string> titles;
  std::map<std::string, std::string> pageUrls;
  std::vector<LinkEntry> links;
};

}  // namespace data
