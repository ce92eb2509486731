#include "platform/windowframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// ---- X11 ----

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window property; empty when the window does not have it.
std::vector<uint32_t> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                                 &std::free);
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint32_t kMwmHintsFunctions = 1u << 0;
constexpr uint32_t kMwmHintsDecorations = 1u << 1;
constexpr uint32_t kMwmFuncAll = 1u << 0;     // set: the functions listed are the ones left out
constexpr uint32_t kMwmFuncResize = 1u << 1;
constexpr uint32_t kMwmDecorAll = 1u << 0;    // set: the decorations listed are the ones left out
constexpr uint32_t kMwmDecorResizeHandle = 1u << 2;

void offerNoResizing(QWidget *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE)
        return;
    std::vector<uint32_t> hints = property32(c, id, motif, motif);
    hints.resize(5, 0);
    if (hints[0] & kMwmHintsFunctions) {
        if (hints[1] & kMwmFuncAll)
            hints[1] |= kMwmFuncResize;
        else
            hints[1] &= ~kMwmFuncResize;
    } else {
        hints[0] |= kMwmHintsFunctions;
        hints[1] = kMwmFuncAll | kMwmFuncResize;
    }
    if (hints[0] & kMwmHintsDecorations) {
        if (hints[2] & kMwmDecorAll)
            hints[2] |= kMwmDecorResizeHandle;
        else
            hints[2] &= ~kMwmDecorResizeHandle;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints.data());
    xcb_flush(c);
}

// Tells the window system again whenever the window is shown: its native window is made (and
// Qt writes its own hints) when it is first shown, before the window is mapped.
class FixedFrame : public QObject {
public:
    explicit FixedFrame(QWidget *window) : QObject(window) { setObjectName(QStringLiteral("platformFixedFrame")); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            offerNoResizing(static_cast<QWidget *>(watched));
        return false;
    }
};

}  // namespace

void setFixedFrameSize(QWidget *window, const QSize &size)
{
    window->setFixedSize(size);
    if (!window->findChild<FixedFrame *>(QStringLiteral("platformFixedFrame"), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new FixedFrame(window));
    offerNoResizing(window);
}

bool windowManagerMaximises(QWidget *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return true;
    const xcb_window_t root = rootOf(c, static_cast<xcb_window_t>(window->winId()));
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    // The window manager names a window of its own, which names itself again (a window
    // manager that has ended leaves a stale name behind).
    const std::vector<uint32_t> wm = property32(c, root, check, XCB_ATOM_WINDOW);
    if (wm.empty() || property32(c, wm.front(), check, XCB_ATOM_WINDOW) != wm)
        return false;
    const std::vector<uint32_t> supported = property32(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const auto supports = [&](const char *name) {
        return std::find(supported.begin(), supported.end(), atom(c, name)) != supported.end();
    };
    return supports("_NET_WM_STATE_MAXIMIZED_VERT") && supports("_NET_WM_STATE_MAXIMIZED_HORZ");
}

void showMaximised(QWidget *window)
{
    if (!windowManagerMaximises(window))
        if (QScreen *screen = window->screen())
            window->setGeometry(screen->availableGeometry());
    window->showMaximized();
}

}  // namespace platform
