/*
 * Turns class names into new controls and attribute names with text values into setter calls. The
 * single registry fills two maps when it is built and is const from then on. Create looks a name
 * up in the factory map and runs what it finds. Apply walks the setters stored under an attribute
 * name, where each one checks the control's class, parses the text and only then calls the
 * control. Bind wraps member functions and BindFree wraps free functions, for cases where one
 * value does not map straight onto one member call.
 */
#include "kit/ControlRegistry.h"

#include "kit/AttributeParsers.h"
#include "kit/Button.h"
#include "kit/Label.h"
#include "kit/ListBox.h"
#include "kit/Option.h"
#include "kit/Progress.h"
#include "kit/RichEdit.h"
#include "kit/TabBox.h"
#include "kit/VBox.h"

namespace kit {

namespace {

// Gives each class the same factory signature; the unique_ptr<T> converts to unique_ptr<Control>
// on return. T must derive from Control and be constructible without arguments.
template <typename T>
std::function<std::unique_ptr<Control>()> Make() {
  return [] { return std::make_unique<T>(); };
}

// The state is a template argument, not a parameter, so each instance is a plain function of a
// control and one value, the shape BindFree takes.
template <ImageState S>
void SetImage(Control& c, std::string file) {
  c.SetStateImage(S, std::move(file));
}
// Fixes the state at compile time for the same reason as SetImage.
template <ImageState S>
void SetColor(Control& c, QColor color) {
  c.SetTextColor(S, color);
}

// Free functions as "members": wraps f(Control&, V) into a setter.
template <typename T, typename V, typename P>
AttributeSetter BindFree(P parse, void (*set)(T&, V)) {
  // The setter holds copies of the parser and the function pointer, so it can outlive this call. A
  // control is touched only after both the class check and the parse succeed; a bad value leaves
  // it as it was.
  return [parse, set](Control& control, const std::string& value, std::string& expected) {
    // The cast also accepts classes derived from T. It comes before parsing, so a value is not
    // judged by a parser meant for another class.
    T* target = dynamic_cast<T*>(&control);
    if (!target) return SetResult::kNotForClass;
    // V may be a const reference; decay_t gives a plain, default-constructed object for the parser
    // to fill.
    std::decay_t<V> parsed{};
    if (!parse(value, parsed, expected)) return SetResult::kBadValue;
    set(*target, std::move(parsed));
    return SetResult::kDone;
  };
}

// Anything but "horizontal" would mean vertical, but ParseLayout lets only the two exact words
// reach this.
void SetListLayout(ListBox& list, std::string layout) { list.SetVertical(layout != "horizontal"); }
bool ParseLayout(const std::string& text, std::string& out, std::string& expected) {
  // Written before the check, so it is filled on success too; it has meaning only when the parse
  // fails.
  expected = "vertical or horizontal";
  out = text;
  return text == "vertical" || text == "horizontal";
}
void SetFloat(Control& c, bool value) { c.SetFloat(value); }
// One attribute sets both place and size, treating the four insets as edges: left 10, top 20,
// right 110 and bottom 60 give a fixed size of 100 by 40. It sets the fixed width and height, so
// its order relative to "width" and "height" in the markup can matter.
void SetPos(Control& c, Insets pos) {
  c.SetFloatPos(pos);
  c.SetFixedWidth(pos.right() - pos.left());
  c.SetFixedHeight(pos.bottom() - pos.top());
}

}  // namespace

// Built on the first call and shared afterwards; C++ makes the construction of a local static
// happen once.
const ControlRegistry& ControlRegistry::Instance() {
  static const ControlRegistry registry;
  return registry;
}

ControlRegistry::ControlRegistry() {
  RegisterClasses();
  RegisterAttributes();
}

// Names are compared exactly, including case. Assigning to a name twice would replace the earlier
// factory, unlike attributes, which collect setters.
void ControlRegistry::RegisterClasses() {
  factories_["Control"] = Make<Control>();
  factories_["Label"] = Make<Label>();
  factories_["Button"] = Make<Button>();
  factories_["Option"] = Make<Option>();
  factories_["CheckBox"] = Make<CheckBox>();
  factories_["Progress"] = Make<Progress>();
  factories_["Box"] = Make<Box>();
  factories_["VBox"] = Make<VBox>();
  factories_["HBox"] = Make<HBox>();
  factories_["TabBox"] = Make<TabBox>();
  factories_["ListBox"] = Make<ListBox>();
  // Makes the same object as "ListBox"; neither name sets a direction here, so both rely on the
  // class's default.
  factories_["VListBox"] = Make<ListBox>();
  // The direction is set before the control is handed out, so a "layout" attribute applied later
  // can still change it.
  factories_["HListBox"] = [] {
    auto list = std::make_unique<ListBox>();
    list->SetVertical(false);
    return list;
  };
  factories_["ListContainerElement"] = Make<ListContainerElement>();
  factories_["RichEdit"] = Make<RichEdit>();
}

// Add appends to the list under a name, so a second class can reuse an attribute name with its own
// setter. Setters are tried in the order of registration, so one for a derived class must come
// before one for its base, or the base's would answer first.
void ControlRegistry::RegisterAttributes() {
  Add("name", Bind(ParseString, &Control::SetName));
  Add("width", Bind(ParseSize, &Control::SetWidth));
  Add("height", Bind(ParseSize, &Control::SetHeight));
  Add("minwidth", Bind(ParseInt, &Control::SetMinWidth));
  Add("maxwidth", Bind(ParseInt, &Control::SetMaxWidth));
  Add("minheight", Bind(ParseInt, &Control::SetMinHeight));
  Add("maxheight", Bind(ParseInt, &Control::SetMaxHeight));
  Add("margin", Bind(ParseInsets, &Control::SetMargin));
  Add("halign", Bind(ParseHAlign, &Control::SetHAlign));
  Add("valign", Bind(ParseVAlign, &Control::SetVAlign));
  Add("float", BindFree(ParseBool, &SetFloat));
  Add("pos", BindFree(ParseInsets, &SetPos));
  Add("visible", Bind(ParseBool, &Control::SetVisible));
  Add("enabled", Bind(ParseBool, &Control::SetEnabled));
  Add("mouse", Bind(ParseBool, &Control::SetMouse));
  Add("bkcolor", Bind(ParseColor, &Control::SetBkColor));
  Add("bordersize", Bind(ParseInt, &Control::SetBorderSize));
  Add("bordercolor", Bind(ParseColor, &Control::SetBorderColor));
  Add("borderround", Bind(ParsePair, &Control::SetBorderRound));
  Add("bkimage", Bind(ParseString, &Control::SetBkImage));
  Add("corner", Bind(ParseInsets, &Control::SetCorner));
  Add("bkimageadaptlanguage", Bind(ParseBool, &Control::SetBkImageAdaptLanguage));
  // The image and text colour attributes share one setter per kind, with the state chosen by the
  // template argument.
  Add("normalimage", BindFree(ParseString, &SetImage<ImageState::kNormal>));
  Add("hotimage", BindFree(ParseString, &SetImage<ImageState::kHot>));
  Add("pushedimage", BindFree(ParseString, &SetImage<ImageState::kPushed>));
  Add("disabledimage", BindFree(ParseString, &SetImage<ImageState::kDisabled>));
  Add("focusedimage", BindFree(ParseString, &SetImage<ImageState::kFocused>));
  Add("selectedimage", BindFree(ParseString, &SetImage<ImageState::kSelected>));
  Add("selectedhotimage", BindFree(ParseString, &SetImage<ImageState::kSelectedHot>));
  Add("selectedpushedimage", BindFree(ParseString, &SetImage<ImageState::kSelectedPushed>));
  Add("fadehot", Bind(ParseBool, &Control::SetFadeHot));
  Add("fade", Bind(ParseInt, &Control::SetDisabledFade));
  Add("text", Bind(ParseString, &Control::SetText));
  Add("textid", Bind(ParseString, &Control::SetTextId));
  Add("tooltip", Bind(ParseString, &Control::SetToolTip));
  Add("tooltipid", Bind(ParseString, &Control::SetToolTipId));
  Add("accessiblename", Bind(ParseString, &Control::SetAccessibleName));
  Add("accessiblenameid", Bind(ParseString, &Control::SetAccessibleNameId));
  Add("dataid", Bind(ParseString, &Control::SetDataId));
  Add("font", Bind(ParseString, &Control::SetFont));
  Add("normaltextcolor", BindFree(ParseColor, &SetColor<ImageState::kNormal>));
  Add("hottextcolor", BindFree(ParseColor, &SetColor<ImageState::kHot>));
  Add("pushedtextcolor", BindFree(ParseColor, &SetColor<ImageState::kPushed>));
  Add("disabledtextcolor", BindFree(ParseColor, &SetColor<ImageState::kDisabled>));
  Add("selectedtextcolor", BindFree(ParseColor, &SetColor<ImageState::kSelected>));
  Add("align", Bind(ParseTextAlign, &Control::SetTextAlign));
  Add("singleline", Bind(ParseBool, &Control::SetSingleLine));
  Add("textpadding", Bind(ParseInsets, &Control::SetTextPadding));
  Add("endellipsis", Bind(ParseBool, &Control::SetEndEllipsis));
  Add("cursor", Bind(ParseCursor, &Control::SetCursor));
  // Options and check boxes.
  Add("group", Bind(ParseString, &Option::SetGroup));
  Add("selected", Bind(ParseBool, &Option::SetSelectedAttribute));
  // Progress.
  Add("value", Bind(ParseInt, &Progress::SetValue));
  Add("min", Bind(ParseInt, &Progress::SetMin));
  Add("max", Bind(ParseInt, &Progress::SetMax));
  Add("horizontal", Bind(ParseBool, &Progress::SetHorizontal));
  Add("progresscolor", Bind(ParseColor, &Progress::SetProgressColor));
  Add("progressimage", Bind(ParseString, &Progress::SetProgressImage));
  // Containers.
  Add("padding", Bind(ParseInsets, &Box::SetPadding));
  Add("childmargin", Bind(ParseInt, &Box::SetChildMargin));
  Add("layout", BindFree(ParseLayout, &SetListLayout));
  Add("scrollbar", Bind(ParseBool, &ListBox::SetScrollBar));
  Add("hscrollunit", Bind(ParseInt, &ListBox::SetHScrollUnit));
  Add("selectedid", Bind(ParseInt, &TabBox::SetSelectedId));
  Add("fadeswitch", Bind(ParseBool, &TabBox::SetFadeSwitch));
  // The edit.
  Add("numberonly", Bind(ParseBool, &RichEdit::SetNumberOnly));
  Add("maxchar", Bind(ParseInt, &RichEdit::SetMaxChar));
}

// Each call runs the factory again, so the caller owns a fresh control.
std::unique_ptr<Control> ControlRegistry::Create(const std::string& className) const {
  const auto found = factories_.find(className);
  return found == factories_.end() ? nullptr : found->second();
}

// An unknown name and a name whose setters all serve other classes give the same answer: "maxchar"
// on a control that is not a RichEdit ends as kNotForClass.
SetResult ControlRegistry::Apply(Control& control, const std::string& name,
                                 const std::string& value, std::string& expected) const {
  const auto found = attributes_.find(name);
  if (found == attributes_.end()) return SetResult::kNotForClass;
  for (const auto& setter : found->second) {
    const SetResult result = setter(control, value, expected);
    // A bad value ends the search as well as success does, so `expected` still describes the
    // parser that refused it.
    if (result != SetResult::kNotForClass) return result;
  }
  return SetResult::kNotForClass;
}

}  // namespace kit
