// Whether the desktop composites windows, so a translucent window (the shadow around a skin)
// shows what lies behind it. On X11 without a compositing manager such windows come out black.
// UI thread, after the application object exists.
#pragma once

namespace kit {

bool CompositorRunning();

}  // namespace kit
