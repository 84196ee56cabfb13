/*
 * Turns skin XML into a tree of controls. BuildWindow reads a file and passes its text to
 * BuildFromText, which reads the window's attributes and builds the root control; FillBox instead
 * adds controls to an existing Box. BuildControl and BuildChildren call each other down the tree,
 * and Include elements are expanded in place. Errors are reported as they are met, and error_
 * keeps the first one passed to Fail. A bad attribute leaves the tree usable, while failed_ makes
 * the whole build fail; both members are reset when BuildFromText or FillBox starts.
 */
#include "kit/XmlBuilder.h"

#include <pugixml.hpp>

#include "kit/AttributeParsers.h"
#include "kit/ControlRegistry.h"
#include "kit/FormatText.h"
#include "kit/PackagePath.h"
#include "kit/Skin.h"
#include "kit/XmlErrors.h"

namespace kit {

namespace {

constexpr int kMaxDepth = 64;  // also stops an Include that includes itself

}  // namespace

struct XmlBuilder::Source {
  std::string path;    // below the theme folder
  std::string folder;  // its folder, for images and includes
  // Borrowed, so the text must outlive the Source; error messages are made from it together with
  // the node.
  const std::string* text;
  std::string Where() const { return Skin::ThemePath(path); }
};

// Does not set failed_: callers that cannot accept the tree set it themselves.
void XmlBuilder::Fail(const std::string& message) {
  ReportSkinError(message);
  if (error_.empty()) error_ = message;
}

BuildResult XmlBuilder::BuildWindow(const std::string& path) {
  std::string text;
  if (!Skin::Current().ReadThemeFile(path, text)) {
    BuildResult result;
    result.error = FormatText("Failed to load xml file %s", {Skin::ThemePath(path)});
    ReportSkinError(result.error);
    return result;
  }
  return BuildFromText(text, path);
}

BuildResult XmlBuilder::BuildFromText(const std::string& xml, const std::string& path) {
  error_.clear();
  failed_ = false;
  BuildResult result;
  const Source source{path, PackageFolderOf(path), &xml};
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    Fail(XmlParseError(source.Where(), xml, parsed));
    result.error = error_;
    return result;
  }
  pugi::xml_node window = doc.document_element();
  if (std::string(window.name()) != "Window") {
    Fail(XmlNodeError(source.Where(), xml, window, "root element Window"));
    result.error = error_;
    return result;
  }
  ReadWindowAttributes(source, window, result.window);
  pugi::xml_node rootNode;
  // The first child element becomes the root; further ones are ignored.
  for (pugi::xml_node child : window.children()) {
    if (child.type() == pugi::node_element) {
      rootNode = child;
      break;
    }
  }
  if (!rootNode) {
    Fail(XmlNodeError(source.Where(), xml, window, "one root container"));
  } else {
    result.root = BuildControl(source, rootNode, 0);
  }
  // A partly built tree is dropped, but an error alone is not enough for that: a result can carry
  // both a root and an error.
  if (failed_) result.root.reset();
  result.error = error_;
  return result;
}

// The element's attributes go to the box itself and its children are added to those the box
// already has. On a failure part way, children added so far stay in the box. `error` may also be
// set when the result is true, for instance after a bad attribute value.
bool XmlBuilder::FillBox(Box& box, const std::string& path, bool useCache, std::string& error) {
  error_.clear();
  failed_ = false;
  std::string text;
  std::shared_ptr<const pugi::xml_document> doc;
  if (useCache) {
    doc = Skin::Current().CachedDocument(path, text, error_);
  } else if (Skin::Current().ReadThemeFile(path, text)) {
    auto fresh = std::make_shared<pugi::xml_document>();
    const auto parsed = fresh->load_buffer(text.data(), text.size());
    if (parsed)
      doc = fresh;
    else
      error_ = XmlParseError(Skin::ThemePath(path), text, parsed);
  } else {
    error_ = FormatText("Failed to load xml file %s", {Skin::ThemePath(path)});
  }
  if (!doc) {
    ReportSkinError(error_);
    error = error_;
    return false;
  }
  const Source source{path, PackageFolderOf(path), &text};
  pugi::xml_node root = doc->document_element();
  pugi::xml_node element = root.child("ListContainerElement");
  // A file without a ListContainerElement below its root describes the box with the root element
  // itself.
  if (!element) element = root;
  box.SetImageFolder(source.folder);
  ApplyAttributes(source, element, box);
  const bool ok = BuildChildren(source, element, &box, 1) && !failed_;
  error = error_;
  return ok;
}

// Problems here go straight to ReportSkinError and not through Fail, so they neither stop the
// build nor show up in the result's error.
void XmlBuilder::ReadWindowAttributes(const Source& source, pugi::xml_node node,
                                      WindowAttributes& out) {
  for (pugi::xml_attribute a : node.attributes()) {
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
      // Parsed into a local first, so a bad value leaves out.expand as it was.
      QSize expand;
      ok = ParsePair(value, expand, expected);
      if (ok) out.expand = expand;
    } else {
      ok = false;
      expected =
          "a window attribute (size, mininfo, maxinfo, caption, shadowattached, "
          "expand, edging, bkcolor)";
    }
    if (!ok) {
      ReportSkinError(XmlNodeError(source.Where(), *source.text, node,
                                   name + "=\"" + value + "\": " + expected));
    }
  }
}

// The result speaks for the whole build so far, not just for this node, because failed_ is shared.
// Errors do not end the loop, so one pass reports the problems of later siblings too.
bool XmlBuilder::BuildChildren(const Source& source, pugi::xml_node node, Box* parent, int depth) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string(child.name()) == "Include") {
      // The source is relative to the folder of the including file, not of the window's skin.
      const auto path = NormalizePackagePath(source.folder + child.attribute("source").as_string());
      std::string text;
      // The depth is tested before the file is read, which ends a circular Include. An Include
      // refused here is reported and skipped while the rest still builds; one that is read but
      // does not parse fails the build.
      if (!path || depth >= kMaxDepth || !Skin::Current().ReadThemeFile(*path, text)) {
        Fail(XmlNodeError(source.Where(), *source.text, child,
                          "source=\"file.xml\" naming a readable skin file"));
        continue;
      }
      pugi::xml_document included;
      const auto parsed = included.load_buffer(text.data(), text.size());
      if (!parsed) {
        Fail(XmlParseError(Skin::ThemePath(*path), text, parsed));
        failed_ = true;
        continue;
      }
      const Source inner{*path, PackageFolderOf(*path), &text};
      // Only the children of the included root element are added, straight to `parent`; the root
      // element's own name and attributes are not used. The inner Source makes images and nested
      // Includes resolve from the included file's folder.
      BuildChildren(inner, included.document_element(), parent, depth + 1);
      continue;
    }
    if (auto control = BuildControl(source, child, depth + 1)) parent->Add(std::move(control));
  }
  return !failed_;
}

std::unique_ptr<Control> XmlBuilder::BuildControl(const Source& source, pugi::xml_node node,
                                                  int depth) {
  const std::string className = node.name();
  // The kit's own classes come first, so the window's factory is asked only for names the registry
  // does not create.
  std::unique_ptr<Control> control = ControlRegistry::Instance().Create(className);
  if (!control && className == "CefControl") {
    // The browser comes from the window; without one an empty control keeps the layout.
    if (factory_) control = factory_(className);
    if (!control) control = std::make_unique<Control>();
  }
  if (!control && factory_) control = factory_(className);
  // The window's root has depth 0 and each nested control or Include adds one, so a control at
  // depth 64 is still built and one at 65 fails.
  if (!control || depth > kMaxDepth) {
    Fail(XmlNodeError(source.Where(), *source.text, node, "a control class of the skin format"));
    failed_ = true;
    return nullptr;
  }
  control->SetImageFolder(source.folder);
  ApplyAttributes(source, node, *control);
  // Child elements are read only for a Box. The return value can be ignored because failed_
  // already holds any failure.
  if (auto* box = dynamic_cast<Box*>(control.get())) BuildChildren(source, node, box, depth);
  return control;
}

void XmlBuilder::ApplyAttributes(const Source& source, pugi::xml_node node, Control& control) {
  // The class of global.xml first, so the element's own attributes override it.
  if (pugi::xml_attribute cls = node.attribute("class")) {
    // An unknown class is reported, and the element's own attributes are still applied.
    if (const AttributeList* attributes = Skin::Current().global().Class(cls.value())) {
      for (const auto& [name, value] : *attributes)
        ApplyAttribute(source, node, control, name, value);
    } else {
      Fail(
          XmlNodeError(source.Where(), *source.text, node,
                       std::string("class=\"") + cls.value() + "\" to name a Class of global.xml"));
    }
  }
  for (pugi::xml_attribute a : node.attributes()) {
    // Skipped because it names a set of attributes and is not one to apply to the control.
    if (std::string(a.name()) != "class")
      ApplyAttribute(source, node, control, a.name(), a.value());
  }
}

// A refused attribute is recorded through Fail but never sets failed_, so the control stays in the
// tree and its remaining attributes are still applied.
void XmlBuilder::ApplyAttribute(const Source& source, pugi::xml_node node, Control& control,
                                const std::string& name, const std::string& value) {
  std::string expected;
  switch (ControlRegistry::Instance().Apply(control, name, value, expected)) {
    case SetResult::kDone:
      return;
    case SetResult::kBadValue:
      Fail(XmlNodeError(source.Where(), *source.text, node,
                        name + "=\"" + value + "\" to be " + expected));
      return;
    case SetResult::kNotForClass:
      Fail(XmlNodeError(
          source.Where(), *source.text, node,
          "an attribute of " + std::string(control.ClassName()) + " instead of \"" + name + "\""));
      return;
  }
}

}  // namespace kit
