// The skin's shared definitions from "global.xml": fonts by id, text colours by name, and
// classes (named attribute sets a control applies before its own). UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

struct FontSpec {
  std::string name;  // a face name, or the alias "system" / "button" resolved through FontSetup
  int size = 12;     // logical pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

using AttributeList = std::vector<std::pair<std::string, std::string>>;

class GlobalResources {
 public:
  // Replaces everything. False with `error` (file line and what was expected) on bad XML; a
  // bad element is reported through `error` too (the first of them) but the rest is kept.
  bool Parse(const std::string& xml, const std::string& fileName, std::string& error);
  void Clear();

  // The font of `id`; the one marked default="true" (the first of them) for an empty or
  // unknown id, else a plain "system" 12.
  FontSpec Font(const std::string& id) const;
  // A colour name of the file or a literal "#AARRGGBB" (also "#RRGGBB", opaque) as 0xAARRGGBB.
  std::optional<std::uint32_t> Color(const std::string& nameOrLiteral) const;
  const AttributeList* Class(const std::string& name) const;

 private:
  std::map<std::string, FontSpec> fonts_;
  std::string defaultFont_;
  std::map<std::string, std::uint32_t> colors_;
  std::map<std::string, AttributeList> classes_;
};

// "#AARRGGBB" or "#RRGGBB" as 0xAARRGGBB; empty for anything else.
std::optional<std::uint32_t> ParseColorLiteral(const std::string& text);

}  // namespace kit
