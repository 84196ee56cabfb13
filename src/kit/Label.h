// A text (and optional image) that does not react to clicks by itself.
#pragma once

#include "kit/Control.h"

namespace kit {

class Label : public Control {
 public:
  const char* ClassName() const override { return "Label"; }
};

}  // namespace kit
