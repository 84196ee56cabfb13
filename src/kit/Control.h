// The base of every control: the properties a skin sets, its rectangle, its state, drawing
// and events. Controls live in a tree owned by their containers; the window owns the root.
// UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/Event.h"
#include "kit/Geometry.h"

class QPainter;
class QKeyEvent;

namespace kit {

class Box;
class WindowBase;

// The state images a control may carry.
enum class ImageState {
  kNormal,
  kHot,
  kPushed,
  kDisabled,
  kFocused,
  kSelected,
  kSelectedHot,
  kSelectedPushed,
};

enum class CursorKind { kArrow, kHand, kIBeam };

class Control {
 public:
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  // The XML class name; also the accessible role's source.
  virtual const char* ClassName() const { return "Control"; }
  virtual bool IsContainer() const { return false; }
  // Takes part in the Tab order and reacts to Space and Return.
  virtual bool IsFocusable() const { return false; }
  // Takes clicks; a press on a control that does not goes to its nearest container that does
  // (a label inside a list item selects the item).
  virtual bool IsClickable() const { return IsFocusable(); }
  // A single-line text that does not fit is drawn smaller, then on two lines, instead of
  // being clipped; an automatic size follows the face image, not the text (buttons).
  virtual bool FitsTextToFace() const { return false; }

  // Tree.
  Box* parent() const { return parent_; }
  void SetParent(Box* parent) { parent_ = parent; }
  // The window of the tree; set on the root, found from any control.
  WindowBase* window() const;
  void SetWindow(WindowBase* window) { window_ = window; }
  // This control or, for containers, the first descendant with the name; null when absent.
  virtual Control* FindByName(const std::string& name);
  // The deepest visible control at `point` (window coordinates) that takes the mouse.
  virtual Control* HitTest(QPoint point);

  // Properties set by skins and programs.
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The shown text: `text` when set, else the language text of `textid`.
  std::string Text() const;
  void SetText(std::string text);
  const std::string& textId() const { return textId_; }
  void SetTextId(std::string key);
  // The tooltip: `tooltip`, else the language text of `tooltipid`, else the accessible name
  // given to the control (an icon button shows what it does).
  std::string ToolTip() const;
  void SetToolTip(std::string text) { toolTip_ = std::move(text); }
  void SetToolTipId(std::string key) { toolTipId_ = std::move(key); }
  // What a screen reader calls the control: `accessiblename`, else the language text of
  // `accessiblenameid`, else the shown text, else the tooltip. Icon buttons carry one.
  std::string AccessibleName() const;
  void SetAccessibleName(std::string text) { accessibleName_ = std::move(text); }
  void SetAccessibleNameId(std::string key) { accessibleNameId_ = std::move(key); }
  const std::string& dataId() const { return dataId_; }
  void SetDataId(std::string data) { dataId_ = std::move(data); }
  const std::string& imageFolder() const { return imageFolder_; }
  // The skin folder that image names are relative to ("main/").
  void SetImageFolder(std::string folder) { imageFolder_ = std::move(folder); }

  bool visible() const { return visible_; }
  void SetVisible(bool visible);
  // Enabled and all its containers enabled.
  bool IsEnabled() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool mouse() const { return mouse_; }
  void SetMouse(bool mouse) { mouse_ = mouse; }
  CursorKind cursor() const { return cursor_; }
  void SetCursor(CursorKind cursor) { cursor_ = cursor; }

  // Layout properties.
  SizeSpec width() const { return width_; }
  SizeSpec height() const { return height_; }
  void SetWidth(SizeSpec size);
  void SetHeight(SizeSpec size);
  void SetFixedWidth(int pixels) { SetWidth({SizeKind::kFixed, pixels, true}); }
  void SetFixedHeight(int pixels) { SetHeight({SizeKind::kFixed, pixels, true}); }
  int minWidth() const { return minWidth_; }
  int maxWidth() const { return maxWidth_; }
  int minHeight() const { return minHeight_; }
  int maxHeight() const { return maxHeight_; }
  void SetMinWidth(int v) { minWidth_ = v; }
  void SetMaxWidth(int v) { maxWidth_ = v; }
  void SetMinHeight(int v) { minHeight_ = v; }
  void SetMaxHeight(int v) { maxHeight_ = v; }
  Insets margin() const { return margin_; }
  void SetMargin(Insets margin) { margin_ = margin; }
  HAlign halign() const { return halign_; }
  VAlign valign() const { return valign_; }
  void SetHAlign(HAlign align) { halign_ = align; }
  void SetVAlign(VAlign align) { valign_ = align; }
  bool isFloat() const { return float_; }
  void SetFloat(bool value) { float_ = value; }
  QRect floatPos() const { return floatPos_; }
  void SetFloatPos(Insets pos) {
    floatPos_ = QRect(QPoint(pos.left(), pos.top()), QPoint(pos.right() - 1, pos.bottom() - 1));
  }

  // Looks.
  void SetBkColor(QColor color) { bkColor_ = color; }
  void SetBorderSize(int size) { borderSize_ = size; }
  void SetBorderColor(QColor color) { borderColor_ = color; }
  void SetBorderRound(QSize round) { borderRound_ = round; }
  // "bkimageadaptlanguage" comes before "bkimage": the image name is then language-specific.
  void SetBkImageAdaptLanguage(bool adapt) { adaptLanguage_ = adapt; }
  void SetBkImage(std::string file) {
    bkImage_ = std::move(file);
    Relayout();
  }
  const std::string& bkImage() const { return bkImage_; }
  bool adaptLanguage() const { return adaptLanguage_; }
  void SetCorner(Insets corner) { corner_ = corner; }
  void SetStateImage(ImageState state, std::string file);
  const std::string& StateImage(ImageState state) const;
  void SetFadeHot(bool fade) { fadeHot_ = fade; }
  void SetDisabledFade(int alpha) { disabledFade_ = alpha; }
  void SetFont(std::string id) {
    fontId_ = std::move(id);
    Relayout();
  }
  void SetTextColor(ImageState state, QColor color) { textColors_[state] = color; }
  void SetTextAlign(int qtAlignment) { textAlign_ = qtAlignment; }
  void SetSingleLine(bool single) { singleLine_ = single; }
  Insets textPadding() const { return textPadding_; }
  void SetTextPadding(Insets padding) { textPadding_ = padding; }
  void SetEndEllipsis(bool ellipsis) { endEllipsis_ = ellipsis; }
  QFont Font() const;

  // Geometry after layout, in window coordinates.
  QRect rect() const { return rect_; }
  virtual void SetRect(QRect rect) { rect_ = rect; }
  // The size `auto` gives: text and images, plus children for containers.
  virtual QSize EstimateSize(QSize available) const;
  // Where the text is drawn: the box its glyphs take, with the font used (after fitting a
  // label to its face). An empty rectangle without text.
  QRect DrawnTextRect(QFont* font = nullptr) const;
  // Asks the window to lay out and paint again.
  void Relayout();
  void Invalidate();

  // State.
  bool hot() const { return hot_; }
  bool pushed() const { return pushed_; }
  bool focused() const { return focused_; }
  void SetFocused(bool focused);
  // Hot state, for the window's mouse tracking; starts the fade when set.
  void SetHot(bool hot);
  void SetPushed(bool pushed) {
    pushed_ = pushed;
    Invalidate();
  }
  // The opacity of the hot image, 0..1 (below 1 while it fades in).
  double HotOpacity() const;

  // Events: handlers of this control, then bubbled handlers of its containers.
  void AttachEvent(EventType type, EventHandler handler);
  void AttachBubbledEvent(EventType type, EventHandler handler);
  // Runs the handlers; false when one of them stopped the event.
  bool Fire(Event event);
  bool Fire(EventType type) {
    Event event;
    event.type = type;
    event.sender = this;
    return Fire(event);
  }

  // Input from the window. Activate is the click (mouse, Space, Return, accessibility).
  virtual void Activate();
  virtual void MouseDown(QPoint point);
  virtual void MouseUp(QPoint point, bool inside);
  virtual void Wheel(int /*delta*/) {}
  // Keys while this control has the focus; true when used.
  virtual bool KeyPress(QKeyEvent* /*event*/) { return false; }
  virtual void FocusLost() {}

  // Drawing, in window coordinates.
  virtual void Paint(QPainter& painter);

 protected:
  virtual void PaintBackground(QPainter& painter);
  virtual void PaintStateImages(QPainter& painter);
  virtual void PaintText(QPainter& painter);
  void PaintBorder(QPainter& painter);
  // Draws one image of the skin (9-slice with `corner`) into `target`; false when missing.
  bool DrawImage(QPainter& painter, const std::string& file, QRect target, double opacity = 1,
                 bool adaptLanguage = false);
  virtual QColor TextColor() const;
  QColor TextColorFor(ImageState state) const {
    const auto found = textColors_.find(state);
    return found == textColors_.end() ? QColor() : found->second;
  }
  QSize ImageSize(const std::string& file) const;
  bool HasTextColor(ImageState state) const { return textColors_.count(state) > 0; }

  QRect rect_;

 private:
  Box* parent_ = nullptr;
  WindowBase* window_ = nullptr;
  // The accessible name or tooltip set on the control itself, without fallbacks.
  std::string OwnAccessibleName() const;
  std::string OwnToolTip() const;

  std::string name_, text_, textId_, toolTip_, toolTipId_, dataId_, imageFolder_;
  std::string accessibleName_, accessibleNameId_;
  bool visible_ = true, enabled_ = true, mouse_ = true;
  CursorKind cursor_ = CursorKind::kArrow;
  SizeSpec width_, height_;
  int minWidth_ = 0, maxWidth_ = 1 << 20, minHeight_ = 0, maxHeight_ = 1 << 20;
  Insets margin_;
  HAlign halign_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kTop;
  bool float_ = false;
  QRect floatPos_;
  QColor bkColor_, borderColor_;
  int borderSize_ = 0;
  QSize borderRound_;
  std::string bkImage_;
  bool adaptLanguage_ = false;
  Insets corner_;
  std::map<ImageState, std::string> images_;
  bool fadeHot_ = false;
  int disabledFade_ = 255;
  std::string fontId_;
  std::map<ImageState, QColor> textColors_;
  int textAlign_ = 0x0001 | 0x0080;  // Qt::AlignLeft | Qt::AlignVCenter
  bool singleLine_ = true, endEllipsis_ = false;
  Insets textPadding_;
  bool hot_ = false, pushed_ = false, focused_ = false;
  std::int64_t hotSinceMs_ = 0;
  std::map<EventType, std::vector<EventHandler>> handlers_, bubbled_;
  // The font and wrapping last chosen for a text fitted to its face, kept for repaints.
  struct FittedText {
    QString text;
    QSize area;
    QFont base, font;
    bool wrap = false;
  };
  mutable FittedText fitted_;
  const FittedText& FitText(const QString& text, const QFont& base, QSize area) const;
};

}  // namespace kit
