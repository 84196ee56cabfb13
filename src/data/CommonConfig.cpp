/*
 * Turns the launcher's JSON configuration into window titles, page addresses and community link
 * buttons for one language. LoadCommonConfig picks the file and ParseCommonConfig fills a
 * CommonConfig from it, choosing each section's language through Localised. A link does not carry
 * its address: it holds a key under which pageUrls has it. Members that are missing or of the
 * wrong kind are skipped or left empty; only unreadable or unparsable text fails the load.
 */
#include "data/CommonConfig.h"

#include "util/Json.h"

namespace data {

namespace {

// Passes a null object through as null, so lookups can be chained without checking each step.
const Json::Value* Find(const Json::Value* object, const std::string& key) {
  return object ? util::MemberOf(*object, key) : nullptr;
}

std::string Text(const Json::Value* object, const char* key) {
  const Json::Value* value = Find(object, key);
  return value && value->isString() ? value->asString() : std::string();
}

// The member for the language, else for "en", else the section itself; null when absent.
const Json::Value* Localised(const Json::Value& root, const char* section,
                             const std::string& language) {
  const Json::Value* value = Find(&root, section);
  if (!value) return nullptr;
  if (const Json::Value* own = Find(value, language)) return own;
  if (const Json::Value* english = Find(value, "en")) return english;
  return value;
}

}  // namespace

bool ParseCommonConfig(const std::string& text, const std::string& languageCode,
                       CommonConfig& config) {
  Json::Value root;
  std::string error;
  if (!util::ParseJsonText(text, root, error)) return false;
  // Filled aside and moved out at the end, so a text that does not parse leaves the caller's
  // config as it was.
  CommonConfig parsed;

  const Json::Value* titles = Localised(root, "Titles", languageCode);
  for (const char* key : {"title_main", "title_sub"}) {
    const Json::Value* title = Find(titles, key);
    if (title && title->isString()) parsed.titles[key] = title->asString();
  }
  for (const char* key : {"Privacy", "Service"}) {
    const Json::Value* address = Localised(root, key, languageCode);
    if (address && address->isString()) parsed.pageUrls[key] = address->asString();
  }
  const Json::Value* forum = Localised(root, "Forum", languageCode);
  if (forum && forum->isArray()) {
    for (const Json::Value& element : *forum) {
      const Json::Value* name = Find(&element, "name");
      const std::string normal = Text(&element, "NormalImage");
      const std::string hot = Text(&element, "HotImage");
      // A link needs a name and both images; a missing address or tooltip only leaves that text
      // empty.
      if (!name || !name->isString() || normal.empty() || hot.empty()) continue;
      const std::string key = "Forum_" + name->asString();
      // Elements sharing a name share this address, and the later one wins.
      parsed.pageUrls[key] = Text(&element, "url");
      parsed.links.push_back({normal, hot, Text(&element, "Tooltips"), key});
    }
  }
  if (const Json::Value* faq = Find(&root, "FAQ")) {
    const std::string normal = Text(faq, "NormalImage");
    const std::string hot = Text(faq, "HotImage");
    // The images come from the section itself and serve all languages; only the address and
    // tooltip are localised.
    const Json::Value* local = Localised(root, "FAQ", languageCode);
    if (!normal.empty() && !hot.empty()) {
      parsed.pageUrls["FAQ"] = Text(local, "url");
      parsed.links.push_back({normal, hot, Text(local, "Tooltips"), "FAQ"});
    }
  }
  config = std::move(parsed);
  return true;
}

bool LoadCommonConfig(kit::ResourceReader& reader, const std::string& channel,
                      const std::string& languageCode, CommonConfig& config) {
  std::string text;
  // The common file is tried only when the channel's file cannot be read. A channel file that
  // reads but does not parse fails the load.
  if (!reader.ReadFile("common_config_" + channel + ".json", text) &&
      !reader.ReadFile("common_config.json", text))
    return false;
  return ParseCommonConfig(text, languageCode, config);
}

}  // namespace data
