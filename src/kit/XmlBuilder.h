// Builds control trees from skin XML through the ControlRegistry. Errors never crash: a file
// that cannot be read fails with "Failed to load xml file <path>"; malformed XML and unknown
// classes fail with "<file>:<line>: expected ..."; a bad attribute value is reported and the
// attribute skipped. Every error is printed to stderr as one "kit:" line. UI thread.
#pragma once

#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/Box.h"
#include "kit/Geometry.h"

namespace pugi {
class xml_node;
}

namespace kit {

// The window attributes of a skin's root element.
struct WindowAttributes {
  QSize size;                   // client size without the shadow
  QSize minInfo, maxInfo;       // limits; empty when not given
  Insets caption;               // drag area: left, top, right inset and height from the top
  bool shadowAttached = true;   // the 14 px shadow image around the window
  std::optional<QSize> expand;  // take the owner's size less these amounts
  Insets edging;                // transparent inner border
  QColor bkColor;               // under the root
};

// Makes controls for classes the kit lacks ("CefControl"); null lets the builder use an empty
// placeholder control.
using ControlFactory = std::function<std::unique_ptr<Control>(const std::string& className)>;

struct BuildResult {
  std::unique_ptr<Control> root;  // null on failure
  WindowAttributes window;
  std::string error;  // the first error, also when the build went on past it
};

class XmlBuilder {
 public:
  explicit XmlBuilder(ControlFactory factory = {}) : factory_(std::move(factory)) {}

  // A window skin: `path` below the theme folder ("main/skin.xml").
  BuildResult BuildWindow(const std::string& path);
  BuildResult BuildFromText(const std::string& xml, const std::string& path);
  // A component file filled into `box` (its ListContainerElement's attributes go to the box,
  // its children into it). `useCache` keeps the parsed file for the next fill.
  bool FillBox(Box& box, const std::string& path, bool useCache, std::string& error);

 private:
  struct Source;
  bool BuildChildren(const Source& source, pugi::xml_node node, Box* parent, int depth);
  std::unique_ptr<Control> BuildControl(const Source& source, pugi::xml_node node, int depth);
  void ApplyAttributes(const Source& source, pugi::xml_node node, Control& control);
  void ApplyAttribute(const Source& source, pugi::xml_node node, Control& control,
                      const std::string& name, const std::string& value);
  void ReadWindowAttributes(const Source& source, pugi::xml_node node, WindowAttributes& out);
  void Fail(const std::string& message);

  ControlFactory factory_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace kit
