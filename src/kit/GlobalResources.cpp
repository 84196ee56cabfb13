/*
 * Turns the text of global.xml into lookup maps and answers queries from them. Parse empties the
 * maps, then fills them in document order, so Font, Color and Class see the latest parse only.
 * Colours go through ParseColorLiteral both while loading and when a looked-up name is not in the
 * map.
 */
#include "kit/GlobalResources.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "kit/XmlErrors.h"

namespace kit {

std::optional<std::uint32_t> ParseColorLiteral(const std::string& text) {
  if (text.size() != 9 && text.size() != 7) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // strtoul alone would accept a sign, blanks or a "0x" prefix and stop quietly at a bad digit.
    // The cast matters because isxdigit is undefined for negative char values.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  auto value = static_cast<std::uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
  // Six digits carry no alpha: "#102030" reads as 0x00102030 and becomes 0xFF102030.
  if (text.size() == 7) value |= 0xFF000000u;
  return value;
}

void GlobalResources::Clear() {
  fonts_.clear();
  defaultFont_.clear();
  colors_.clear();
  classes_.clear();
}

bool GlobalResources::Parse(const std::string& xml, const std::string& fileName,
                            std::string& error) {
  // Cleared before loading, so a failed parse leaves the maps empty rather than holding the
  // previous skin.
  Clear();
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    error = XmlParseError(fileName, xml, parsed);
    return false;
  }
  const pugi::xml_node root = doc.child("Global");
  if (!root) {
    error = XmlNodeError(fileName, xml, doc.first_child(), "root element Global");
    return false;
  }
  for (pugi::xml_node node : root.children()) {
    const std::string kind = node.name();
    if (kind == "Font") {
      FontSpec font;
      font.name = node.attribute("name").as_string("system");
      font.size = node.attribute("size").as_int(12);
      font.bold = node.attribute("bold").as_bool();
      font.italic = node.attribute("italic").as_bool();
      font.underline = node.attribute("underline").as_bool();
      const std::string id = node.attribute("id").as_string();
      fonts_[id] = font;
      if (node.attribute("default").as_bool() && defaultFont_.empty()) defaultFont_ = id;
    } else if (kind == "TextColor") {
      const auto value = ParseColorLiteral(node.attribute("value").as_string());
      if (!value) {
        // The first is spelled out; finding the line of each would read the file once per error.
        if (error.empty()) error = XmlNodeError(fileName, xml, node, "value \"#AARRGGBB\"");
        continue;
      }
      colors_[node.attribute("name").as_string()] = *value;  // a later name wins
    } else if (kind == "Class") {
      AttributeList attributes;
      for (pugi::xml_attribute a : node.attributes()) {
        // The name is the map key, not an attribute to apply; the others keep their written order.
        if (std::strcmp(a.name(), "name") != 0) attributes.emplace_back(a.name(), a.value());
      }
      classes_[node.attribute("name").as_string()] = std::move(attributes);
    }
  }
  return true;
}

FontSpec GlobalResources::Font(const std::string& id) const {
  auto found = fonts_.find(id);
  if (found == fonts_.end()) found = fonts_.find(defaultFont_);
  if (found == fonts_.end()) return FontSpec{"system", 12};
  return found->second;
}

std::optional<std::uint32_t> GlobalResources::Color(const std::string& nameOrLiteral) const {
  // Names go first, so a colour named like a literal hides that literal.
  if (const auto found = colors_.find(nameOrLiteral); found != colors_.end()) return found->second;
  return ParseColorLiteral(nameOrLiteral);
}

// The pointer refers into the map: the next Parse or Clear invalidates it.
const AttributeList* GlobalResources::Class(const std::string& name) const {
  const auto found = classes_.find(name);
  return found == classes_.end() ? nullptr : &found->second;
}

}  // namespace kit
