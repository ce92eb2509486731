#pragma once
// What the window system learns of a top-level window's frame beyond Qt's window flags: a frame
// that offers no resizing, and a window that is shown maximised also where no window manager
// maximises windows (an X server of a kiosk session that runs none).
#include <QSize>

class QWidget;

namespace platform {

// Fixes the window's size; the window manager is told that the frame cannot be resized (on X11
// also through _MOTIF_WM_HINTS, whose resize function and handle Qt always offers), now and
// whenever the window is shown.
void setFixedFrameSize(QWidget *window, const QSize &size);

// Whether a window manager runs that maximises this window on request. On X11 one that
// announces itself (_NET_SUPPORTING_WM_CHECK) and supports the maximised states; elsewhere the
// platform's own windowing, which always does.
bool windowManagerMaximises(QWidget *window);

// Shows the window maximised. Where no window manager maximises it, the window gets the
// available geometry of its screen first, so that it fills the screen all the same.
void showMaximised(QWidget *window);

}  // namespace platform
