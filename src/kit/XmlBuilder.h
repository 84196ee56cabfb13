// Builds control trees from skin XML through the ControlRegistry. Errors never crash: a file
// that cannot be read fails with "Failed to load xml file <path>"; malformed XML, unknown
// classes, an Include of a file already open on its own chain (a cycle) and a build past one of
// the limits below fail with "<file>:<line>: expected ..."; a bad attribute value is reported
// and the attribute skipped. The errors of one build are printed to stderr as one "kit:" line:
// the first, and how many there were. UI thread.
#pragma once

#include <QSize>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Box.h"
#include "kit/Geometry.h"

namespace pugi {
class xml_node;
}

namespace kit {

// Limits of one build: a window skin or a component file with everything it includes. A skin
// that includes other files can make work that doubles with each level without ever including
// itself; these keep a damaged package from holding the UI thread. The shipped skins stay far
// below them (their largest build: 36 elements, 6 levels, under 4 KB).
inline constexpr int kMaxSkinNesting = 64;               // levels of controls and includes
inline constexpr int kMaxSkinElements = 50'000;          // controls and includes met
inline constexpr int kMaxSkinAttributes = 500'000;       // attributes applied, classes' too
inline constexpr std::size_t kMaxSkinBytes = 16u << 20;  // bytes of skin files parsed

// Where the errors of a build go besides its result.
enum class ErrorReport {
  kStderr,  // one "kit:" line on stderr
  kSilent,  // only the result: a trial build whose caller reports
};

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
  int errorCount = 0;
};

class XmlBuilder {
 public:
  explicit XmlBuilder(ControlFactory factory = {}, ErrorReport report = ErrorReport::kStderr)
      : factory_(std::move(factory)), report_(report) {}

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
  bool BuildInclude(const Source& source, pugi::xml_node node, Box* parent, int depth);

  // The book-keeping of the build in progress, started over by each public call.
  void Begin(const std::string& path);
  void Report() const;
  // Records an error. Only the first is spelled out (finding its line reads the file); the
  // others are only counted, so a file full of errors costs no more than one without.
  void Fail(const std::string& message);
  void Fail(const Source& source, pugi::xml_node node, const std::string& expected);
  void Fail(const Source& source, pugi::xml_node node,
            const std::function<std::string()>& expected);
  // Counts one element (or `bytes` parsed); false once a limit is passed, and then the build
  // has failed and stops.
  bool SpendElement(const Source& source, pugi::xml_node node);
  bool SpendAttribute(const Source& source, pugi::xml_node node);
  bool SpendBytes(const Source& source, pugi::xml_node node, std::size_t bytes);
  void Exhaust(const Source& source, pugi::xml_node node, const std::string& expected);

  ControlFactory factory_;
  ErrorReport report_;
  std::string error_;
  int errorCount_ = 0;
  bool failed_ = false;
  bool exhausted_ = false;  // a limit was passed: nothing more is built
  int elements_ = 0;
  int attributes_ = 0;
  std::size_t bytes_ = 0;
  std::vector<std::string> chain_;  // the files open, from the build's own to the innermost
};

}  // namespace kit
