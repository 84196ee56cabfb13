// A window described by a skin: a frameless top-level QWidget drawing its control tree, with
// the skin's caption area for dragging, the default shadow, and the hooks windows override.
// It is a MessageTarget: window messages sent or posted to it go through HandleMessage.
// Registered under its class name while open. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/Control.h"
#include "kit/XmlBuilder.h"
#include "loop/MessageTarget.h"
#include "loop/Task.h"

class QTimer;

namespace kit {

class Box;

// A control that places a widget of its own over its rectangle (the browser's view): told
// after every layout, so the widget follows the control's place and visibility, and asked for
// a picture of what its widget shows when a modal window is about to cover it (the control
// then draws that picture, so a dialog that draws its owner beneath itself shows it too).
class WindowOverlay {
 public:
  virtual void FollowLayout() = 0;
  virtual void TakeSnapshot() = 0;

 protected:
  ~WindowOverlay() = default;
};

class WindowBase : public QWidget, public MessageTarget, public SupportWeakCallback {
 public:
  WindowBase();
  ~WindowBase() override;

  // Hooks of the windows.
  virtual std::string GetWindowClassName() const = 0;
  virtual std::string GetSkinFolder() const = 0;
  virtual std::string GetSkinFile() const = 0;
  // Once the control tree exists, before the window is shown.
  virtual void InitWindow() {}
  // Controls for XML classes the kit lacks ("CefControl"); null gives a placeholder.
  virtual std::unique_ptr<Control> CreateControl(const std::string& /*className*/) {
    return nullptr;
  }
  // The window's own messages: true when handled, the answer in `result`.
  virtual bool OnMessage(std::uint32_t /*message*/, std::int64_t /*wParam*/,
                         std::int64_t /*lParam*/, std::int64_t& /*result*/) {
    return false;
  }
  // WM_CLOSE: true when the window took care of it; otherwise the window closes with 0.
  virtual bool OnCloseRequest() { return false; }
  // WM_SYSCOMMAND: true when handled; SC_CLOSE otherwise becomes WM_CLOSE.
  virtual bool OnSysCommand(std::int64_t /*command*/) { return false; }
  // WM_KEYDOWN with a virtual key (Escape 27, Return 13 when no control has the focus).
  virtual bool OnKeyDown(int /*virtualKey*/) { return false; }
  // Whether this window draws its owner beneath itself (a dimmed dialog where no compositor
  // lets the owner show through); it is then drawn again whenever the owner is.
  virtual bool DrawsOwnerBelow() const { return false; }
  // Once, soon after the window painted its first frame (work that may wait until the
  // player sees the window: the browser runtime's start).
  virtual void FirstFramePainted() {}
  // Closes with a result: the owner is enabled again after modal use and focused when this
  // window had taken the focus; the window leaves the registry, hides, and is deleted later
  // unless SetDeleteOnClose(false).
  virtual void Close(int result);

  // Builds the skin, applies the window attributes and runs InitWindow; the window is titled
  // `windowName` (InitWindow may retitle it) and has its class name as window role. False when
  // the skin cannot be built: the "Failed to load xml file" box is shown (printed without a
  // display).
  bool Create(WindowBase* owner, const std::string& windowName);
  // Builds from skin text instead of the package (tests and tools).
  bool CreateFromText(WindowBase* owner, const std::string& xml, const std::string& path);
  void ShowWindow(bool activate = true);
  // Disables the owner, centres on it and shows.
  void ShowModal();
  // Centres on the owner, or on the available geometry of the screen without one.
  void CenterWindow();

  std::int64_t HandleMessage(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) final;

  Box* root() const { return root_.get(); }
  Control* FindControl(const std::string& name) const;
  // The bubbled events of the whole tree (attached to its root).
  void AttachBubbledEvent(EventType type, EventHandler handler);
  WindowBase* owner() const { return owner_; }
  int result() const { return result_; }
  bool closed() const { return closed_; }
  const WindowAttributes& attributes() const { return attributes_; }
  // The client rectangle in widget coordinates (the widget less the shadow margin).
  QRect ClientRect() const;
  // A skin larger than its screen's available area is laid out at its own size and drawn
  // through this factor (below 1; an owned window takes its owner's when smaller). Controls'
  // rectangles are in layout coordinates; events and other windows work in widget ones.
  qreal layoutScale() const { return layoutScale_; }
  // The client rectangle in layout coordinates (ClientRect() when the factor is 1).
  QRect LayoutRect() const;
  QPoint ToLayout(QPointF widgetPoint) const;
  QRect ToWidget(QRect layoutRect) const;
  int shadowMargin() const { return shadowMargin_; }
  void SetDeleteOnClose(bool deleteOnClose) { deleteOnClose_ = deleteOnClose; }
  // Overlays follow every layout from now on, until removed.
  void AddOverlay(WindowOverlay* overlay);
  void RemoveOverlay(WindowOverlay* overlay);
  // Every overlay takes a picture of what it shows now (before a modal window covers it).
  void SnapshotOverlays();

  // Layout and painting.
  void ScheduleLayout();
  void LayoutNow();
  // Keeps repainting for `ms` (fades).
  void AnimateFor(int ms);
  // Draws the window (shadow, background, controls) with `painter` on any device.
  void Render(QPainter& painter);
  // The window as an image at the given device pixel ratio (off-screen tests and tools).
  QImage RenderToImage(qreal devicePixelRatio);

  // Focus among the focusable controls.
  Control* focusedControl() const { return focused_; }
  void SetFocusControl(Control* control, bool fromKeyboard = false);
  // Moves the focus to the next (or previous) enabled, visible focusable control.
  void MoveFocus(bool forward);
  // Clears pointers into a subtree about to be destroyed.
  void ForgetControls(Control* subtree);
  // The base's own buttons: "minbtn", "maxbtn", "restorebtn", "closebtn".
  void OnBaseButton(const std::string& name);

  // The kit window `object` is, or null. Safe for any object, where dynamic_cast is not: the
  // browser engine's own widgets and items come from code built without type information.
  static WindowBase* FromObject(const QObject* object);

  // Whether windows may be translucent (a compositor runs); otherwise the shadow margin is
  // dropped rather than painted opaque. Detected at the first window; tests may set it.
  static void SetTranslucencyAvailable(bool available);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is ours

 private:
  bool Finish(BuildResult result, WindowBase* owner, const std::string& windowName);
  void ApplyWindowAttributes();
  void SetHotControl(Control* control);
  // Fires pointer events on controls in order, skipping those taken away meanwhile.
  void FirePointerEvents(std::vector<std::pair<Control*, EventType>> events);
  bool InCaption(QPoint point, Control* hit) const;

  // Before root_: the controls among them remove themselves while root_ goes.
  std::vector<WindowOverlay*> overlays_;
  std::unique_ptr<Box> root_;
  WindowAttributes attributes_;
  QPointer<WindowBase> owner_;
  int shadowMargin_ = 0;
  qreal layoutScale_ = 1;
  QSize layoutSize_;  // the client's layout size the window was made for
  int result_ = 0;
  bool closed_ = false;
  bool modal_ = false;
  bool tookFocus_ = false;  // shown with activation: the owner gets the focus back at close
  bool deleteOnClose_ = true;
  bool layoutDirty_ = true;
  bool firstFramePainted_ = false;
  bool focusFromKeyboard_ = false;
  Control* hot_ = nullptr;
  Control* pushed_ = nullptr;
  Control* focused_ = nullptr;
  bool dragging_ = false;
  QPoint dragOffset_;
  QTimer* animation_ = nullptr;
  qint64 animateUntil_ = 0;
  QTimer* hover_ = nullptr;
  std::vector<std::pair<Control*, EventType>>* firing_ = nullptr;  // pointer events being fired
};

// Shows the error box of a skin that cannot be loaded, when a display exists (the builder has
// printed the error already).
void ShowSkinLoadError(const std::string& message);

}  // namespace kit
