#pragma once
// A virtual X server of a test's own (Xvfb, no window manager, no TCP listener, on a display no
// other test and no other server of the machine takes), on which the
// built programs run as they do at a stand, and what the window system knows of their windows:
// names, window types, geometry, states and size hints as a window manager or a task bar reads
// them (through xwininfo and xprop).
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>
#include <ostream>
#include <memory>
#include <vector>

#include "wait.h"

// Readable values in test failures.
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
}
inline void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << 'x' << s.height();
}

namespace testing_support {

struct XWindow {
    QString id;          // "0x..."
    QString name;        // _NET_WM_NAME (UTF-8)
    QString wmName;      // WM_NAME
    QStringList types;   // _NET_WM_WINDOW_TYPE without the "_NET_WM_WINDOW_TYPE_" prefix
    bool viewable = false;
    QRect geometry;      // inside the frame, on the screen
    QStringList states;  // _NET_WM_STATE without the "_NET_WM_STATE_" prefix
    QSize minSize, maxSize;   // WM_NORMAL_HINTS (invalid when not given)
    // _MOTIF_WM_HINTS leave the window manager a resize function or a resize handle (as they
    // do when the window has none).
    bool motifOffersResize = true;
    QString transientFor;  // WM_TRANSIENT_FOR: the window it belongs to ("0x...", empty when none)
};

class XServer {
public:
    XServer();    // starts the server; ok() tells whether it runs
    ~XServer();   // ends it, by its id
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool ok() const { return !display_.isEmpty(); }
    // Why it does not run (Xvfb, xwininfo or xprop missing, start failed).
    QString error() const { return error_; }
    QString display() const { return display_; }
    // The lock file with which a test process claims display number (see claimDisplay).
    static QString lockPath(int number);
    // The environment of a program that is to show its windows on this server.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;

    // The top-level windows that are shown (mapped and viewable).
    std::vector<XWindow> windows() const;
    // The first shown top-level window that matches, waiting for one up to ms; its id is empty
    // when none came.
    XWindow waitForWindow(const std::function<bool(const XWindow &)> &match, int ms = kProcessWaitMs) const;

private:
    // The displays the tests' servers take: far above those that other servers pick.
    static constexpr int kFirstDisplay = 1000, kLastDisplay = 29999;

    QString run(const QString &program, const QStringList &arguments) const;
    // Claims the display for this process (a lock that other test processes respect) unless
    // another server holds it; the claim lasts until releaseDisplay, which removes its file.
    bool claimDisplay(int number);
    void releaseDisplay();
    void startServer(const QElapsedTimer &t, int number);
    // Whether a client reaches the server on its display.
    bool reachable() const;
    void stopServer();

    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QTemporaryFile> xvfbLog_;  // the server's own messages
    QString display_;
    QString error_;
    int displayLock_ = -1;
    QByteArray displayLockPath_;
};

}  // namespace testing_support
