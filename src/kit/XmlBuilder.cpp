/*
 * Turns skin XML into a tree of controls, either a whole window or the content of a box that
 * already exists. Both entry points reset the counters through Begin, then BuildControl and
 * BuildChildren call each other down the elements, with BuildInclude splicing in other skin files
 * on the way. Two kinds of trouble are kept apart: an ordinary error is counted and the build goes
 * on, while failed_ marks the result as unusable. Elements, attributes and bytes are counted
 * across the whole build, and passing a limit sets exhausted_, which makes the recursion unwind.
 */
#include "kit/XmlBuilder.h"

#include <algorithm>
#include <pugixml.hpp>

#include "kit/AttributeParsers.h"
#include "kit/ControlRegistry.h"
#include "kit/FormatText.h"
#include "kit/Skin.h"
#include "kit/XmlErrors.h"
#include "resource/PackagePath.h"

namespace kit {

// Travels with each node so that errors name the file the node came from and images resolve beside
// it. An include gets a Source of its own.
struct XmlBuilder::Source {
  std::string path;    // below the theme folder
  std::string folder;  // its folder, for images and includes
  // Not owned: the text must outlive the Source. It is passed along with a node when an error
  // message is made.
  const std::string* text;
  std::string Where() const { return Skin::ThemePath(path); }
};

// The chain starts with the outermost file, so an include leading back to it is caught as well.
void XmlBuilder::Begin(const std::string& path) {
  error_.clear();
  errorCount_ = 0;
  failed_ = false;
  exhausted_ = false;
  elements_ = 0;
  attributes_ = 0;
  bytes_ = 0;
  chain_.assign(1, path);
}

// Prints one line per build, however many errors there were: after three, the first message
// followed by "(3 errors in this build)".
void XmlBuilder::Report() const {
  if (errorCount_ == 0 || report_ == ErrorReport::kSilent) return;
  if (errorCount_ == 1)
    ReportSkinError(error_);
  else
    ReportSkinError(error_ + " (" + std::to_string(errorCount_) + " errors in this build)");
}

// Only the first message is kept, later ones just raise the count. failed_ stays as it is, so a
// caller whose error must void the build sets it itself.
void XmlBuilder::Fail(const std::string& message) {
  if (errorCount_++ == 0) error_ = message;
}

void XmlBuilder::Fail(const Source& source, pugi::xml_node node, const std::string& expected) {
  Fail(source, node, [&expected] { return expected; });
}

// The text comes from a function because it is needed for the first error only; later calls return
// before building any string.
void XmlBuilder::Fail(const Source& source, pugi::xml_node node,
                      const std::function<std::string()>& expected) {
  if (errorCount_++ > 0) return;
  // Said of the file itself where there is no element to name yet.
  error_ = node.type() == pugi::node_element
               ? XmlNodeError(source.Where(), *source.text, node, expected())
               : source.Where() + ": expected " + expected();
}

// Sets failed_ too, so a tree cut short by a limit is never handed out as a finished one.
void XmlBuilder::Exhaust(const Source& source, pugi::xml_node node, const std::string& expected) {
  Fail(source, node, expected);
  failed_ = true;
  exhausted_ = true;
}

// Counts before building, so an element that breaks the limit is not created. Exactly
// kMaxSkinElements are allowed; the next one exhausts the build, and further calls return false
// without adding errors.
bool XmlBuilder::SpendElement(const Source& source, pugi::xml_node node) {
  if (exhausted_) return false;
  if (++elements_ <= kMaxSkinElements) return true;
  Exhaust(source, node,
          "a skin of at most " + std::to_string(kMaxSkinElements) + " elements with its includes");
  return false;
}

bool XmlBuilder::SpendAttribute(const Source& source, pugi::xml_node node) {
  if (exhausted_) return false;
  if (++attributes_ <= kMaxSkinAttributes) return true;
  Exhaust(source, node,
          "a skin of at most " + std::to_string(kMaxSkinAttributes) +
              " attributes with its includes and classes");
  return false;
}

// Called before parsing where the text was freshly read for a window or an include, so an
// oversized file costs no parse.
bool XmlBuilder::SpendBytes(const Source& source, pugi::xml_node node, std::size_t bytes) {
  if (exhausted_) return false;
  bytes_ += bytes;
  if (bytes_ <= kMaxSkinBytes) return true;
  Exhaust(source, node,
          "a skin of at most " + std::to_string(kMaxSkinBytes) + " bytes with its includes");
  return false;
}

BuildResult XmlBuilder::BuildWindow(const std::string& path) {
  std::string text;
  if (!Skin::Current().ReadThemeFile(path, text)) {
    BuildResult result;
    // WindowBase::Finish recognises this message by its opening words and then shows the error
    // box, so the wording must stay in step with that test.
    result.error = FormatText("Failed to load xml file %s", {Skin::ThemePath(path)});
    result.errorCount = 1;
    if (report_ == ErrorReport::kStderr) ReportSkinError(result.error);
    return result;
  }
  return BuildFromText(text, path);
}

BuildResult XmlBuilder::BuildFromText(const std::string& xml, const std::string& path) {
  Begin(path);
  BuildResult result;
  const Source source{path, PackageFolderOf(path), &xml};
  pugi::xml_document doc;
  // No element exists yet, so the empty document stands in as the node and the message names the
  // file alone.
  if (!SpendBytes(source, doc, xml.size())) {
    // The file alone is more than a build may parse.
  } else if (const auto parsed = doc.load_buffer(xml.data(), xml.size()); !parsed) {
    Fail(XmlParseError(source.Where(), xml, parsed));
  } else if (pugi::xml_node window = doc.document_element();
             std::string(window.name()) != "Window") {
    Fail(source, window, "root element Window");
  } else {
    ReadWindowAttributes(source, window, result.window);
    pugi::xml_node rootNode;
    // The first element child becomes the root; comments are passed over and further elements are
    // ignored.
    for (pugi::xml_node child : window.children()) {
      if (child.type() == pugi::node_element) {
        rootNode = child;
        break;
      }
    }
    if (!rootNode)
      Fail(source, window, "one root container");
    else
      result.root = BuildControl(source, rootNode, 0);
  }
  // BuildControl returns a control even when something below it failed, so the partial tree is
  // dropped here. Errors that leave failed_ unset, such as a bad attribute value, keep the root
  // and still appear in the result.
  if (failed_) result.root.reset();
  result.error = error_;
  result.errorCount = errorCount_;
  Report();
  return result;
}

// Works on the caller's box directly: after a false return it may already carry new attributes and
// some children. True does not mean free of errors, since a bad attribute value only fills
// `error`.
bool XmlBuilder::FillBox(Box& box, const std::string& path, bool useCache, std::string& error) {
  Begin(path);
  std::string text;
  std::string problem;
  std::shared_ptr<const pugi::xml_document> doc;
  if (useCache) {
    doc = Skin::Current().CachedDocument(path, text, problem);
  } else if (Skin::Current().ReadThemeFile(path, text)) {
    auto fresh = std::make_shared<pugi::xml_document>();
    const auto parsed = fresh->load_buffer(text.data(), text.size());
    if (parsed)
      doc = fresh;
    else
      problem = XmlParseError(Skin::ThemePath(path), text, parsed);
  } else {
    problem = FormatText("Failed to load xml file %s", {Skin::ThemePath(path)});
  }
  bool ok = false;
  if (!doc) {
    Fail(problem);
  } else {
    const Source source{path, PackageFolderOf(path), &text};
    pugi::xml_node root = doc->document_element();
    // The described element may be wrapped in an outer root or be the root itself.
    pugi::xml_node element = root.child("ListContainerElement");
    if (!element) element = root;
    // A cached document is charged like a fresh one, so the limit does not depend on the cache.
    if (SpendBytes(source, root, text.size())) {
      box.SetImageFolder(source.folder);
      ApplyAttributes(source, element, box);
      // Depth 1 counts the box as one level down, so its children are built at depth 2.
      ok = BuildChildren(source, element, &box, 1) && !failed_;
    }
  }
  error = error_;
  Report();
  return ok;
}

void XmlBuilder::ReadWindowAttributes(const Source& source, pugi::xml_node node,
                                      WindowAttributes& out) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (!SpendAttribute(source, node)) return;
    const std::string name = a.name();
    const std::string value = a.value();
    std::string expected;
    bool ok = true;
    if (name == "size")
      ok = ParsePair(value, out.size, expected);
    else if (name == "mininfo")
      ok = ParsePair(value, out.minInfo, expected);
    else if (name == "maxinfo")
      ok = ParsePair(value, out.maxInfo, expected);
    else if (name == "caption")
      ok = ParseInsets(value, out.caption, expected);
    else if (name == "shadowattached")
      ok = ParseBool(value, out.shadowAttached, expected);
    else if (name == "edging")
      ok = ParseInsets(value, out.edging, expected);
    else if (name == "bkcolor")
      ok = ParseColor(value, out.bkColor, expected);
    else if (name == "expand") {
      // Parsed into a local so that out.expand stays unset on a bad value; a set one makes the
      // window size itself from its owner.
      QSize expand;
      ok = ParsePair(value, expand, expected);
      if (ok) out.expand = expand;
    } else {
      ok = false;
      expected =
          "a window attribute (size, mininfo, maxinfo, caption, shadowattached, "
          "expand, edging, bkcolor)";
    }
    if (!ok) Fail(source, node, name + "=\"" + value + "\": " + expected);
  }
}

// `depth` is the parent's level. After a failure the siblings are still built, so that their
// errors are counted; only an exhausted build stops the loop. The result speaks for the build so
// far, not just for these children.
bool XmlBuilder::BuildChildren(const Source& source, pugi::xml_node node, Box* parent, int depth) {
  for (pugi::xml_node child : node.children()) {
    if (exhausted_) break;
    if (child.type() != pugi::node_element) continue;
    if (std::string(child.name()) == "Include") {
      BuildInclude(source, child, parent, depth);
      continue;
    }
    if (auto control = BuildControl(source, child, depth + 1)) parent->Add(std::move(control));
  }
  return !failed_;
}

// The included root element is only a wrapper: its children go straight into `parent` and its own
// attributes are not read. The include takes a level itself, so under a root at depth 0 its
// controls are built at depth 2, not 1.
bool XmlBuilder::BuildInclude(const Source& source, pugi::xml_node node, Box* parent, int depth) {
  if (!SpendElement(source, node)) return false;
  if (depth >= kMaxSkinNesting) {
    Fail(source, node, "at most " + std::to_string(kMaxSkinNesting) + " levels of nesting");
    failed_ = true;
    return false;
  }
  // Relative to the folder of the including file. Normalising lets different spellings of one path
  // match in the chain.
  const auto path = NormalizePackagePath(source.folder + node.attribute("source").as_string());
  // A file that includes itself, directly or through others, would be built without end.
  if (path && std::find(chain_.begin(), chain_.end(), *path) != chain_.end()) {
    Fail(source, node, [this, &path] {
      std::string chain;
      for (const std::string& open : chain_) chain += open + " -> ";
      return "a file not already being included (" + chain + *path + ")";
    });
    failed_ = true;
    return false;
  }
  std::string text;
  // An unreadable file leaves failed_ unset: the rest of the skin is built without it. One that
  // reads but does not parse voids the build.
  if (!path || !Skin::Current().ReadThemeFile(*path, text)) {
    Fail(source, node, "source=\"file.xml\" naming a readable skin file");
    return false;
  }
  if (!SpendBytes(source, node, text.size())) return false;
  pugi::xml_document included;
  const auto parsed = included.load_buffer(text.data(), text.size());
  if (!parsed) {
    Fail(XmlParseError(Skin::ThemePath(*path), text, parsed));
    failed_ = true;
    return false;
  }
  const Source inner{*path, PackageFolderOf(*path), &text};
  chain_.push_back(*path);
  BuildChildren(inner, included.document_element(), parent, depth + 1);
  // Popped again so that the same file may be included twice side by side; only nesting within
  // itself is refused.
  chain_.pop_back();
  return !failed_;
}

std::unique_ptr<Control> XmlBuilder::BuildControl(const Source& source, pugi::xml_node node,
                                                  int depth) {
  if (!SpendElement(source, node)) return nullptr;
  if (depth > kMaxSkinNesting) {
    Fail(source, node, "at most " + std::to_string(kMaxSkinNesting) + " levels of nesting");
    failed_ = true;
    return nullptr;
  }
  const std::string className = node.name();
  std::unique_ptr<Control> control = ControlRegistry::Instance().Create(className);
  if (!control && className == "CefControl") {
    // The browser comes from the window; without one an empty control keeps the layout.
    if (factory_) control = factory_(className);
    if (!control) control = std::make_unique<Control>();
  }
  // Asked after the registry, so a window can add classes but not replace a registered one.
  if (!control && factory_) control = factory_(className);
  if (!control) {
    Fail(source, node, "a control class of the skin format");
    failed_ = true;
    return nullptr;
  }
  control->SetImageFolder(source.folder);
  // Attributes are applied before the children are built, so a box is already configured when they
  // are added.
  ApplyAttributes(source, node, *control);
  if (auto* box = dynamic_cast<Box*>(control.get())) BuildChildren(source, node, box, depth);
  return control;
}

void XmlBuilder::ApplyAttributes(const Source& source, pugi::xml_node node, Control& control) {
  // The class of global.xml first, so the element's own attributes override it.
  if (pugi::xml_attribute cls = node.attribute("class")) {
    // Class attributes are charged to the limit at each use, and a bad value among them is
    // reported at the element using the class.
    if (const AttributeList* attributes = Skin::Current().global().Class(cls.value())) {
      for (const auto& [name, value] : *attributes)
        ApplyAttribute(source, node, control, name, value);
    } else {
      Fail(source, node,
           std::string("class=\"") + cls.value() + "\" to name a Class of global.xml");
    }
  }
  for (pugi::xml_attribute a : node.attributes()) {
    if (std::string(a.name()) != "class")
      ApplyAttribute(source, node, control, a.name(), a.value());
  }
}

void XmlBuilder::ApplyAttribute(const Source& source, pugi::xml_node node, Control& control,
                                const std::string& name, const std::string& value) {
  // Once the limit is passed this returns at once, so the loops of ApplyAttributes run out without
  // effect.
  if (!SpendAttribute(source, node)) return;
  std::string expected;
  switch (ControlRegistry::Instance().Apply(control, name, value, expected)) {
    case SetResult::kDone:
      return;
    case SetResult::kBadValue:
      Fail(source, node, name + "=\"" + value + "\" to be " + expected);
      return;
    case SetResult::kNotForClass:
      Fail(source, node,
           "an attribute of " + std::string(control.ClassName()) + " instead of \"" + name + "\"");
      return;
  }
}

}  // namespace kit
