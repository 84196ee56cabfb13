// The skin vocabulary: XML class names bound to the controls that make them, and attribute
// names bound to setters through typed parsers. The builder only looks things up here, so a
// new class or attribute is one registration, not parsing code. UI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/Control.h"

namespace kit {

enum class SetResult {
  kDone,         // the attribute was applied
  kNotForClass,  // this setter serves another class; the next one is tried
  kBadValue,     // the value did not parse: `expected` says what would
};

using AttributeSetter =
    std::function<SetResult(Control& control, const std::string& value, std::string& expected)>;

// Binds a parser and a member setter of class T into an AttributeSetter.
template <typename T, typename V, typename P>
AttributeSetter Bind(P parse, void (T::*set)(V)) {
  return [parse, set](Control& control, const std::string& value, std::string& expected) {
    T* target = dynamic_cast<T*>(&control);
    if (!target) return SetResult::kNotForClass;
    std::decay_t<V> parsed{};
    if (!parse(value, parsed, expected)) return SetResult::kBadValue;
    (target->*set)(std::move(parsed));
    return SetResult::kDone;
  };
}

class ControlRegistry {
 public:
  static const ControlRegistry& Instance();

  // A new control of the XML class, or null for a class the kit lacks.
  std::unique_ptr<Control> Create(const std::string& className) const;
  bool HasClass(const std::string& className) const { return factories_.count(className) > 0; }
  // Applies one attribute. kNotForClass here means no class of the control knows it.
  SetResult Apply(Control& control, const std::string& name, const std::string& value,
                  std::string& expected) const;

 private:
  ControlRegistry();
  void RegisterClasses();
  void RegisterAttributes();
  void Add(const std::string& name, AttributeSetter setter) {
    attributes_[name].push_back(std::move(setter));
  }

  std::map<std::string, std::function<std::unique_ptr<Control>()>> factories_;
  std::map<std::string, std::vector<AttributeSetter>> attributes_;
};

}  // namespace kit
