#include "kit/WindowBase.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "kit/Accessibility.h"
#include "kit/Box.h"
#include "kit/Compositor.h"
#include "kit/ListBox.h"
#include "kit/Skin.h"
#include "kit/WindowMessages.h"
#include "kit/WindowScale.h"
#include "kit/XmlErrors.h"
#include "loop/WindowRegistry.h"

namespace kit {

namespace {

constexpr int kShadowMargin = 14;
constexpr const char* kShadowImage = "public/bk_shadow.png";
constexpr int kShadowCorner = 30;
// The title of the kit's error box, as the system has always shown it.
constexpr const char* kErrorBoxTitle = "Duilib";

enum class Translucency { kUnknown, kAvailable, kUnavailable };
Translucency g_translucency = Translucency::kUnknown;

bool TranslucencyAvailable() {
  if (g_translucency == Translucency::kUnknown) {
    g_translucency = CompositorRunning() ? Translucency::kAvailable : Translucency::kUnavailable;
  }
  return g_translucency == Translucency::kAvailable;
}

// The screen a window opens on: its owner's, or the primary one.
QScreen* PlacementScreen(const WindowBase* owner) {
  return owner ? owner->screen() : QGuiApplication::primaryScreen();
}

// Every kit window alive, as the objects they are. UI thread.
std::unordered_set<const QObject*>& LiveWindows() {
  static std::unordered_set<const QObject*> windows;
  return windows;
}

bool HasDisplay() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != "offscreen" && platform != "minimal";
}

}  // namespace

void ShowSkinLoadError(const std::string& message) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && HasDisplay())
    QMessageBox::critical(nullptr, kErrorBoxTitle, QString::fromStdString(message));
}

void WindowBase::SetTranslucencyAvailable(bool available) {
  g_translucency = available ? Translucency::kAvailable : Translucency::kUnavailable;
}

WindowBase* WindowBase::FromObject(const QObject* object) {
  if (!object || !LiveWindows().count(object)) return nullptr;
  return static_cast<WindowBase*>(static_cast<QWidget*>(const_cast<QObject*>(object)));
}

WindowBase::WindowBase() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  LiveWindows().insert(static_cast<QObject*>(this));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  InstallAccessibility();
}

WindowBase::~WindowBase() {
  LiveWindows().erase(static_cast<QObject*>(this));
  ForgetAccessible(this, nullptr);
  UnregisterWindow(this);
  hot_ = pushed_ = focused_ = nullptr;
}

bool WindowBase::Create(WindowBase* owner, const std::string& windowName) {
  XmlBuilder builder([this](const std::string& cls) { return CreateControl(cls); });
  BuildResult result = builder.BuildWindow(GetSkinFolder() + "/" + GetSkinFile());
  return Finish(std::move(result), owner, windowName);
}

bool WindowBase::CreateFromText(WindowBase* owner, const std::string& xml,
                                const std::string& path) {
  XmlBuilder builder([this](const std::string& cls) { return CreateControl(cls); });
  return Finish(builder.BuildFromText(xml, path), owner, GetWindowClassName());
}

bool WindowBase::Finish(BuildResult result, WindowBase* owner, const std::string& windowName) {
  if (!result.root) {
    if (result.error.rfind("Failed to load xml file", 0) == 0) ShowSkinLoadError(result.error);
    return false;
  }
  if (owner) {
    setParent(owner, windowFlags());  // stays a top-level window, above its owner
    owner_ = owner;
  }
  attributes_ = result.window;
  if (auto* box = dynamic_cast<Box*>(result.root.get())) {
    result.root.release();
    root_.reset(box);
  } else {
    root_ = std::make_unique<Box>();
    root_->Add(std::move(result.root));
  }
  root_->SetWindow(this);
  setWindowTitle(QString::fromStdString(windowName));
  // Tools and tests find a window by its class, which stays put while the title follows the
  // language: the X11 window role (WM_WINDOW_ROLE).
  setWindowRole(QString::fromStdString(GetWindowClassName()));
  ApplyWindowAttributes();
  RegisterWindow(this, GetWindowClassName());
  InitWindow();
  LayoutNow();
  return true;
}

void WindowBase::ApplyWindowAttributes() {
  shadowMargin_ = attributes_.shadowAttached && TranslucencyAvailable() ? kShadowMargin : 0;
  setAttribute(Qt::WA_TranslucentBackground, TranslucencyAvailable());
  QSize client = attributes_.size;
  if (attributes_.expand && owner_) {
    // Laid over the top-level owner: its client size less the given amounts.
    WindowBase* top = owner_;
    while (top->owner_) top = top->owner_;
    client = top->LayoutRect().size() - *attributes_.expand;
  }
  // A skin larger than the screen's available area is drawn smaller, never cut off or pushed
  // off screen; an owned window is drawn at its owner's factor.
  const QScreen* screen = PlacementScreen(owner_);
  const QSize available = screen ? screen->availableGeometry().size() : QSize();
  const QSize largest =
      attributes_.minInfo.isEmpty() ? client : client.expandedTo(attributes_.minInfo);
  layoutScale_ = FitScale(largest, shadowMargin_, available);
  if (owner_) layoutScale_ = std::min(layoutScale_, owner_->layoutScale_);
  layoutSize_ = client;
  const QSize extra(2 * shadowMargin_, 2 * shadowMargin_);
  if (!attributes_.minInfo.isEmpty())
    setMinimumSize(ScaledSize(attributes_.minInfo, layoutScale_) + extra);
  if (!attributes_.maxInfo.isEmpty())
    setMaximumSize(ScaledSize(attributes_.maxInfo, layoutScale_) + extra);
  if (!client.isEmpty()) resize(ScaledSize(client, layoutScale_) + extra);
}

QRect WindowBase::ClientRect() const {
  return rect().adjusted(shadowMargin_, shadowMargin_, -shadowMargin_, -shadowMargin_);
}

QRect WindowBase::LayoutRect() const {
  const QRect client = ClientRect();
  if (layoutScale_ == 1) return client;
  // The skin's own size while the window has the size made for it (no rounding drift).
  const QSize size = ScaledSize(layoutSize_, layoutScale_) == client.size()
                         ? layoutSize_
                         : UnscaledSize(client.size(), layoutScale_);
  return QRect(client.topLeft(), size);
}

// The shadow margin is not scaled: layout and widget coordinates share the client's corner.
QPoint WindowBase::ToLayout(QPointF widgetPoint) const {
  const QPointF corner(shadowMargin_, shadowMargin_);
  const QPointF point = (widgetPoint - corner) / layoutScale_ + corner;
  return QPoint(qFloor(point.x()), qFloor(point.y()));
}

QRect WindowBase::ToWidget(QRect layoutRect) const {
  if (layoutScale_ == 1) return layoutRect;
  const QPointF corner(shadowMargin_, shadowMargin_);
  const QRectF rect((QPointF(layoutRect.topLeft()) - corner) * layoutScale_ + corner,
                    QSizeF(layoutRect.size()) * layoutScale_);
  return rect.toAlignedRect();
}

Control* WindowBase::FindControl(const std::string& name) const {
  return root_ ? root_->FindByName(name) : nullptr;
}

void WindowBase::AttachBubbledEvent(EventType type, EventHandler handler) {
  if (root_) root_->AttachBubbledEvent(type, std::move(handler));
}

std::int64_t WindowBase::HandleMessage(std::uint32_t message, std::int64_t wParam,
                                       std::int64_t lParam) {
  std::int64_t result = 0;
  if (OnMessage(message, wParam, lParam, result)) return result;
  switch (message) {
    case kWmClose:
      if (!OnCloseRequest()) Close(0);
      return 0;
    case kWmSysCommand:
      if (!OnSysCommand(wParam) && wParam == kScClose) HandleMessage(kWmClose, 0, 0);
      return 0;
    case kWmKeyDown:
      OnKeyDown(static_cast<int>(wParam));
      return 0;
    default:
      return 0;
  }
}

void WindowBase::Close(int result) {
  if (closed_) return;
  closed_ = true;
  result_ = result;
  UnregisterWindow(this);
  // The owner gets its input back after modal use, and the focus only when this window had
  // taken it: closing one that never did (a hover popup) leaves the focus where it is, which
  // may be another program's window.
  if (owner_) {
    if (modal_) owner_->setEnabled(true);
    if (tookFocus_ || isActiveWindow()) {
      owner_->activateWindow();
      owner_->setFocus();
    }
  }
  hide();
  if (deleteOnClose_) deleteLater();
}

void WindowBase::ShowWindow(bool activate) {
  show();
  if (activate) {
    tookFocus_ = true;
    raise();
    activateWindow();
  }
}

void WindowBase::ShowModal() {
  modal_ = true;
  if (owner_) {
    owner_->SnapshotOverlays();
    owner_->setEnabled(false);
  }
  setEnabled(true);
  CenterWindow();
  ShowWindow(true);
}

void WindowBase::CenterWindow() {
  const QScreen* screen = PlacementScreen(owner_);
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const QRect area = owner_ && owner_->isVisible() ? owner_->geometry() : available;
  if (area.isEmpty()) return;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(area.center());
  // Inside the available area, so the caption can always be reached.
  move(ClampIntoArea(frame, available));
}

void WindowBase::ScheduleLayout() {
  layoutDirty_ = true;
  update();
}

void WindowBase::LayoutNow() {
  layoutDirty_ = false;
  if (!root_) return;
  root_->SetRect(LayoutRect().marginsRemoved(attributes_.edging));
  // An overlay may add or remove others while it follows.
  const std::vector<WindowOverlay*> overlays = overlays_;
  for (WindowOverlay* overlay : overlays) {
    if (std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end())
      overlay->FollowLayout();
  }
}

void WindowBase::AddOverlay(WindowOverlay* overlay) {
  if (std::find(overlays_.begin(), overlays_.end(), overlay) == overlays_.end())
    overlays_.push_back(overlay);
}

void WindowBase::RemoveOverlay(WindowOverlay* overlay) {
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), overlay), overlays_.end());
}

void WindowBase::SnapshotOverlays() {
  for (WindowOverlay* overlay : overlays_) overlay->TakeSnapshot();
}

void WindowBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutNow();
}

void WindowBase::AnimateFor(int ms) {
  animateUntil_ = std::max(animateUntil_, QDateTime::currentMSecsSinceEpoch() + ms);
  if (!animation_) {
    animation_ = new QTimer(this);
    animation_->setInterval(16);
    connect(animation_, &QTimer::timeout, this, [this] {
      update();
      if (QDateTime::currentMSecsSinceEpoch() > animateUntil_) animation_->stop();
    });
  }
  animation_->start();
}

void WindowBase::Render(QPainter& painter) {
  if (layoutDirty_) LayoutNow();
  const QRect client = ClientRect();
  if (shadowMargin_ > 0) {
    Control shadow;  // draws the shared shadow image as any control's 9-slice background
    shadow.SetCorner(QMargins(kShadowCorner, kShadowCorner, kShadowCorner, kShadowCorner));
    shadow.SetBkImage(kShadowImage);
    shadow.SetRect(rect());
    shadow.Paint(painter);
  }
  if (attributes_.bkColor.isValid()) painter.fillRect(client, attributes_.bkColor);
  painter.save();
  if (layoutScale_ != 1) {
    // Around the client's corner, which layout and widget coordinates share.
    painter.translate(client.topLeft());
    painter.scale(layoutScale_, layoutScale_);
    painter.translate(-client.topLeft());
  }
  if (root_) root_->Paint(painter);
  if (focused_ && focusFromKeyboard_ && focused_->visible()) {
    // Only where the control shows: a list scrolled it partly or wholly out of its view.
    painter.save();
    for (const Box* box = focused_->parent(); box; box = box->parent()) {
      if (const auto* list = dynamic_cast<const ListBox*>(box))
        painter.setClipRect(list->ViewRect(), Qt::IntersectClip);
    }
    QPen pen(QColor(255, 255, 255, 200), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(focused_->rect().adjusted(0, 0, -1, -1));
    painter.restore();
  }
  painter.restore();
}

QImage WindowBase::RenderToImage(qreal devicePixelRatio) {
  QImage image(size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Render(painter);
  return image;
}

namespace {

// With KIT_FIRST_FRAME_STAMP set, the first frame any window paints is announced on stderr
// with the wall clock in nanoseconds, so a benchmark can time a start to its first frame.
void StampFirstFrame() {
  static bool stamped = false;
  if (stamped) return;
  stamped = true;
  const char* wanted = std::getenv("KIT_FIRST_FRAME_STAMP");
  if (!wanted || !*wanted) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "kit: first frame at %lld\n",
               static_cast<long long>(std::chrono::nanoseconds(now).count()));
}

}  // namespace

void WindowBase::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (testAttribute(Qt::WA_TranslucentBackground)) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  Render(painter);
  painter.end();
  StampFirstFrame();
  if (!firstFramePainted_) {
    firstFramePainted_ = true;
    // Queued, so the frame reaches the screen before the work waiting for it begins.
    QTimer::singleShot(0, this, [this] { FirstFramePainted(); });
  }
  // Windows that draw this one beneath them show it as it is now, not as it was when they
  // opened (a download's progress goes on under a question).
  for (QObject* child : children()) {
    WindowBase* above = FromObject(child);
    if (above && above->isVisible() && above->DrawsOwnerBelow()) above->update();
  }
}

void WindowBase::OnBaseButton(const std::string& name) {
  if (name == "minbtn") {
    showMinimized();
  } else if (name == "maxbtn") {
    showMaximized();
  } else if (name == "restorebtn") {
    showNormal();
  } else if (name == "closebtn") {
    HandleMessage(kWmClose, 0, 0);
  }
}

void WindowBase::closeEvent(QCloseEvent* event) {
  // The system's close (Alt+F4, the task bar) is a request the window may refuse.
  if (!closed_) {
    event->ignore();
    HandleMessage(kWmSysCommand, kScClose, 0);
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace kit
