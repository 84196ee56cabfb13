/*
 * Decides by Qt platform name: an empty name gives false, xcb asks the X server who owns the
 * compositing selection, and other platforms count as composited. An xcb platform in a build
 * without KIT_WITH_XCB gives false.
 */
#include "kit/Compositor.h"

#include <QGuiApplication>

#ifdef KIT_WITH_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace kit {

namespace {

#ifdef KIT_WITH_XCB
// A compositing manager owns the selection "_NET_WM_CM_S<screen>".
bool X11CompositorRunning() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  static const char kAtom[] = "_NET_WM_CM_S0";
  // The length leaves out the terminating zero. The 0 argument creates a missing atom, which then
  // simply has no owner.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kAtom - 1, kAtom), nullptr);
  if (!atom) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  const bool running = owner && owner->owner != XCB_NONE;
  // xcb replies are malloc'ed and belong to the caller; free accepts a null owner.
  std::free(owner);
  std::free(atom);
  return running;
}
#endif

}  // namespace

bool CompositorRunning() {
  const QString platform = QGuiApplication::platformName();
  if (platform == "xcb") {
#ifdef KIT_WITH_XCB
    return X11CompositorRunning();
#else
    return false;
#endif
  }
  // Wayland always composites; the off-screen platform paints into images with alpha.
  return !platform.isEmpty();
}

}  // namespace kit
