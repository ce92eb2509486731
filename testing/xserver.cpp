#include "xserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QCoreApplication>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zklib_delay.h"

namespace testing_support {

namespace {

// The text of a string property as xprop prints it: PROP(TYPE) = "text", with \" \\ and octal
// escapes of bytes.
QString quotedValue(const QString &output, const QString &property)
{
    for (const QString &line : output.split(u'\n')) {
        if (!line.startsWith(property + u'('))
            continue;
        const qsizetype open = line.indexOf(QLatin1String(" = \""));
        if (open < 0 || !line.endsWith(u'"'))
            return {};
        const QByteArray in = line.mid(open + 4, line.size() - open - 5).toUtf8();
        QByteArray out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            if (in[i] != '\\' || i + 1 >= in.size()) {
                out += in[i];
                continue;
            }
            const char c = in[i + 1];
            if (c >= '0' && c <= '7' && i + 3 < in.size()) {
                out += char(in.mid(i + 1, 3).toInt(nullptr, 8));
                i += 3;
            } else {
                out += c;
                i += 1;
            }
        }
        return QString::fromUtf8(out);
    }
    return {};
}

// The number after a label of xwininfo's output ("  Width: 800").
int number(const QString &output, const QString &label)
{
    const qsizetype at = output.indexOf(label);
    if (at < 0)
        return 0;
    return output.mid(at + label.size()).section(u'\n', 0, 0).trimmed().toInt();
}

// The atoms of an ATOM property without the property's name as prefix:
// _NET_WM_STATE(ATOM) = _NET_WM_STATE_MAXIMIZED_HORZ, ... gives "MAXIMIZED_HORZ", ...
QStringList atoms(const QString &output, const QString &property)
{
    QStringList result;
    const QString head = property + QStringLiteral("(ATOM) = ");
    for (const QString &l : output.split(u'\n')) {
        if (!l.startsWith(head))
            continue;
        for (QString a : l.mid(head.size()).split(QLatin1String(", "))) {
            a.remove(property + u'_');
            result << a.trimmed();
        }
    }
    return result;
}

// A size of WM_NORMAL_HINTS: "\t\tprogram specified minimum size: 476 by 120".
QSize sizeHint(const QString &output, const QString &label)
{
    static const QRegularExpression size(QStringLiteral("^(\\d+) by (\\d+)"));
    const qsizetype at = output.indexOf(label);
    if (at < 0)
        return {};
    const QRegularExpressionMatch m = size.match(output.mid(at + label.size()));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// _MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = flags, functions, decorations, input mode, status. A set
// first bit of functions or decorations ("all") turns the rest into what is left out.
bool motifOffersResize(const QString &output)
{
    const QString head = QStringLiteral("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ");
    for (const QString &l : output.split(u'\n')) {
        if (!l.startsWith(head))
            continue;
        const QStringList v = l.mid(head.size()).split(QLatin1String(", "));
        if (v.size() < 3)
            return true;
        const uint flags = v[0].toUInt(nullptr, 0), functions = v[1].toUInt(nullptr, 0),
                   decorations = v[2].toUInt(nullptr, 0);
        const auto offers = [](uint bits, uint bit) { return (bits & 1) ? !(bits & bit) : bool(bits & bit); };
        const bool resizeFunction = !(flags & 1) || offers(functions, 2);
        const bool resizeHandle = (flags & 2) && offers(decorations, 4);
        return resizeFunction || resizeHandle;
    }
    return true;
}

}  // namespace

XServer::XServer()
{
    for (const char *tool : {"Xvfb", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return;
        }
    }
    // Other X servers of the machine start on the lowest free display (Xvfb -displayfd) or near
    // :99 (xvfb-run), and a server that ends removes the socket of its display, also when another
    // server has just made it anew. A test's server therefore takes a display from a range far
    // above, which a test process claims with a lock of its own before the server starts and gives
    // back only after its server has ended and cleaned up: no two tests meet on one display, and
    // no other server's end takes a test's socket away.
    QElapsedTimer t;
    t.start();
    std::mt19937 random(std::random_device{}() ^ unsigned(QCoreApplication::applicationPid()));
    std::uniform_int_distribution<int> pick(kFirstDisplay, kLastDisplay);
    for (int attempt = 0; attempt < 20 && t.elapsed() < kProcessWaitMs;) {
        const int number = pick(random);
        if (!claimDisplay(number))
            continue;
        ++attempt;
        startServer(t, number);
        if (!display_.isEmpty() && reachable()) {
            error_.clear();
            return;
        }
        stopServer();
        if (!display_.isEmpty())
            error_ = QStringLiteral("Xvfb named display %1, which no client reaches").arg(display_);
        display_.clear();
    }
    releaseDisplay();
}

QString XServer::lockPath(int number)
{
    return QStringLiteral("/tmp/.reri-test-display-%1.lock").arg(number);
}

bool XServer::claimDisplay(int number)
{
    releaseDisplay();
    // A display that another server holds (its lock file or socket exists) is left alone.
    if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
        QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        return false;
    const QByteArray path = lockPath(number).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The file is removed when a claim is given back, under its lock: a process that opened it
    // before then holds a file that is no longer the claim's. The claim holds only when the path
    // still names the file that is locked here.
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        ::close(fd);
        return false;
    }
    displayLock_ = fd;
    displayLockPath_ = path;
    return true;
}

void XServer::releaseDisplay()
{
    if (displayLock_ >= 0) {
        // Removed while still locked, so that no other process takes the claim of a file that is
        // going (see claimDisplay); a file that is not this claim's any more stays.
        struct stat held {}, named {};
        if (::fstat(displayLock_, &held) == 0 && ::stat(displayLockPath_.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlink(displayLockPath_.constData());
        ::close(displayLock_);
    }
    displayLock_ = -1;
    displayLockPath_.clear();
}

void XServer::startServer(const QElapsedTimer &t, int number)
{
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setProcessChannelMode(QProcess::SeparateChannels);
    xvfbLog_ = std::make_unique<QTemporaryFile>();
    if (xvfbLog_->open())
        xvfb_->setStandardErrorFile(xvfbLog_->fileName());
    else
        xvfb_->setStandardErrorFile(QProcess::nullDevice());
    // The server writes its display number when it accepts clients. It does not reset when its
    // last client leaves: the tests' window queries come and go all the time, and a program that
    // connects while the server resets is dropped ("could not connect to display").
    xvfb_->start(QStringLiteral("Xvfb"), {u':' + QString::number(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    QByteArray written;
    while (!written.contains('\n') && t.elapsed() < kProcessWaitMs && xvfb_->state() != QProcess::NotRunning) {
        xvfb_->waitForReadyRead(200);
        written += xvfb_->readAllStandardOutput();
    }
    if (!written.contains('\n') || written.trimmed().toInt() != number) {
        error_ = QStringLiteral("Xvfb did not start on display :%1").arg(number);
        return;
    }
    display_ = u':' + QString::number(number);
}

bool XServer::reachable() const
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("xprop"), {QStringLiteral("-display"), display_, QStringLiteral("-root"),
                                      QStringLiteral("_NET_SUPPORTED")});
    if (!p.waitForFinished(kProcessWaitMs)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void XServer::stopServer()
{
    if (xvfb_ && xvfb_->state() != QProcess::NotRunning) {
        xvfb_->terminate();
        if (!xvfb_->waitForFinished(10000)) {
            xvfb_->kill();
            xvfb_->waitForFinished(5000);
        }
    }
}

XServer::~XServer()
{
    stopServer();
    releaseDisplay();
}

QProcessEnvironment XServer::environment(QProcessEnvironment env) const
{
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QString XServer::run(const QString &program, const QStringList &arguments) const
{
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, QStringList{QStringLiteral("-display"), display_} + arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<XWindow> XServer::windows() const
{
    std::vector<XWindow> result;
    if (!ok())
        return result;
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    for (const QString &line : tree.split(u'\n')) {
        const QRegularExpressionMatch m = child.match(line);
        if (!m.hasMatch())
            continue;
        XWindow w;
        w.id = m.captured(1);
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), w.id});
        w.viewable = info.contains(QLatin1String("Map State: IsViewable"));
        if (!w.viewable)
            continue;
        w.geometry = QRect(number(info, QStringLiteral("Absolute upper-left X:")),
                           number(info, QStringLiteral("Absolute upper-left Y:")), number(info, QStringLiteral("Width:")),
                           number(info, QStringLiteral("Height:")));
        const QString props = run(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), w.id, QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME"),
                                   QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_STATE"),
                                   QStringLiteral("WM_NORMAL_HINTS"), QStringLiteral("_MOTIF_WM_HINTS"),
                                   QStringLiteral("WM_TRANSIENT_FOR")});
        w.name = quotedValue(props, QStringLiteral("_NET_WM_NAME"));
        w.wmName = quotedValue(props, QStringLiteral("WM_NAME"));
        w.types = atoms(props, QStringLiteral("_NET_WM_WINDOW_TYPE"));
        w.states = atoms(props, QStringLiteral("_NET_WM_STATE"));
        w.minSize = sizeHint(props, QStringLiteral("program specified minimum size: "));
        w.maxSize = sizeHint(props, QStringLiteral("program specified maximum size: "));
        w.motifOffersResize = motifOffersResize(props);
        static const QRegularExpression transient(QStringLiteral("WM_TRANSIENT_FOR\\(WINDOW\\): window id # (0x[0-9a-fA-F]+)"));
        w.transientFor = transient.match(props).captured(1);
        result.push_back(w);
    }
    return result;
}

XWindow XServer::waitForWindow(const std::function<bool(const XWindow &)> &match, int ms) const
{
    QElapsedTimer t;
    t.start();
    do {
        for (const XWindow &w : windows())
            if (match(w))
                return w;
        DelayMs(100);
    } while (t.elapsed() < ms);
    // No such window: say how the server fares, so that a failed test shows whether the program
    // or the server is at fault.
    std::cerr << "no matching window on " << display_.toStdString() << "; Xvfb "
              << (xvfb_ && xvfb_->state() != QProcess::NotRunning
                      ? std::string("runs")
                      : "ended with exit code " + std::to_string(xvfb_ ? xvfb_->exitCode() : -1))
              << "; its messages:\n";
    if (xvfbLog_) {
        QFile log(xvfbLog_->fileName());
        if (log.open(QIODevice::ReadOnly))
            std::cerr << log.readAll().toStdString() << std::endl;
    }
    return {};
}

}  // namespace testing_support
