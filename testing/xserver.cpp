#include "xserver.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>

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

}  // namespace

XServer::XServer()
{
    for (const char *tool : {"Xvfb", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return;
        }
    }
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb_->setStandardErrorFile(QProcess::nullDevice());
    // The server picks a free display itself and writes its number when it accepts clients.
    xvfb_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x1024x24")});
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.contains('\n') && t.elapsed() < 20000 && xvfb_->state() != QProcess::NotRunning) {
        xvfb_->waitForReadyRead(200);
        number += xvfb_->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        error_ = QStringLiteral("Xvfb did not start");
        return;
    }
    display_ = u':' + QString::fromLatin1(number.trimmed());
}

XServer::~XServer()
{
    if (xvfb_ && xvfb_->state() != QProcess::NotRunning) {
        xvfb_->terminate();
        if (!xvfb_->waitForFinished(10000)) {
            xvfb_->kill();
            xvfb_->waitForFinished(5000);
        }
    }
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
        w.viewable = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), w.id})
                         .contains(QLatin1String("Map State: IsViewable"));
        if (!w.viewable)
            continue;
        const QString props = run(QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("_NET_WM_NAME"),
                                                            QStringLiteral("WM_NAME"), QStringLiteral("_NET_WM_WINDOW_TYPE")});
        w.name = quotedValue(props, QStringLiteral("_NET_WM_NAME"));
        w.wmName = quotedValue(props, QStringLiteral("WM_NAME"));
        for (const QString &l : props.split(u'\n')) {
            if (!l.startsWith(QLatin1String("_NET_WM_WINDOW_TYPE(ATOM) = ")))
                continue;
            for (QString type : l.mid(l.indexOf(u'=') + 2).split(QLatin1String(", "))) {
                type.remove(QLatin1String("_NET_WM_WINDOW_TYPE_"));
                w.types << type.trimmed();
            }
        }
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
    return {};
}

}  // namespace testing_support
