// The skin package's common configuration: the main window's titles, the addresses of the
// privacy, terms and FAQ pages, and the community link buttons, per display language.
// UI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "resource/ResourceReader.h"

namespace data {

struct LinkEntry {
  std::string normalImage;  // button image at rest, relative to the theme folder
  std::string hotImage;     // image under the mouse
  std::string tooltip;
  std::string key;  // the entry's key in pageUrls ("Forum_<name>" or "FAQ")
  bool operator==(const LinkEntry&) const = default;
};

struct CommonConfig {
  std::map<std::string, std::string> titles;    // "title_main", "title_sub"
  std::map<std::string, std::string> pageUrls;  // "Privacy", "Service", "FAQ", "Forum_<name>"
  std::vector<LinkEntry> links;                 // community links in file order, FAQ last
};

// Builds the configuration for `languageCode` from a file's text (sections fall back to "en",
// then to the section itself). False, with `config` untouched, when the text does not parse.
bool ParseCommonConfig(const std::string& text, const std::string& languageCode,
                       CommonConfig& config);

// Reads "common_config_<channel>.json" through `reader`, or "common_config.json" when the
// channel file cannot be read (a channel file that does not parse does not fall back).
bool LoadCommonConfig(kit::ResourceReader& reader, const std::string& channel,
                      const std::string& languageCode, CommonConfig& config);

}  // namespace data
