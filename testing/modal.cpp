#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {
namespace {

QList<const std::function<bool(QWidget *)> *> g_claims;  // of the answerers alive (ExpectedModalWindows)

// An onModal handler still waiting for its window.
struct Waiting {
    QPointer<QTimer> timer;
    QString window;
};
QList<Waiting> g_handlers;

void dropEnded()
{
    g_handlers.removeIf([](const Waiting &h) { return h.timer.isNull(); });
}

// Whether an answerer of the test takes the window: a waiting onModal handler the window it
// names, an ExpectedModalWindows the ones it names.
bool claimed(QWidget *w)
{
    dropEnded();
    for (const Waiting &h : std::as_const(g_handlers))
        if (windowNamed(w, h.window))
            return true;
    for (const auto *claims : std::as_const(g_claims))
        if ((*claims)(w))
            return true;
    return false;
}

}  // namespace

bool windowNamed(const QWidget *w, const QString &name)
{
    return w->objectName() == name || QLatin1String(w->metaObject()->className()) == name;
}

void onModal(const QString &window, const std::function<void(QWidget *)> &handler)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    g_handlers << Waiting{timer, window};
    auto done = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, window, handler, done] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || *done || !windowNamed(w, window))
            return;
        *done = true;
        timer->stop();
        timer->deleteLater();
        // The window stays claimed while its handler acts on it (a handler that opens the next
        // window registers the answer for that one itself).
        handler(w);
        g_handlers.removeIf([timer](const Waiting &h) { return h.timer == timer; });
    });
    timer->start();
}

void failOnWaitingModalHandlers()
{
    dropEnded();
    for (const Waiting &h : std::as_const(g_handlers)) {
        ADD_FAILURE() << "an onModal handler for \"" << h.window.toStdString()
                      << "\" is still waiting at the end of the test: its window never came";
        delete h.timer.data();
    }
    g_handlers.clear();
}

ExpectedModalWindows::ExpectedModalWindows(std::function<bool(QWidget *)> claims) : claims_(std::move(claims))
{
    g_claims << &claims_;
}

ExpectedModalWindows::~ExpectedModalWindows()
{
    g_claims.removeOne(&claims_);
}

NoModalWindow::NoModalWindow()
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown_ = true;
            w->close();
        }
    });
    timer->start(5);
    timer_ = timer;
}

NoModalWindow::~NoModalWindow()
{
    delete timer_;
}

QString windowText(QWidget *w)
{
    if (auto *box = qobject_cast<QMessageBox *>(w))
        return (box->text() + QLatin1Char(' ') + box->informativeText()).trimmed();
    QStringList texts;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            texts << l->text();
    return texts.join(QStringLiteral(" | "));
}

void installModalWatch()
{
    // A window is taken as unexpected when it is still the active modal window at the third look
    // (the answerers look every 5 or 10 ms in the same event loop, so an expected one is gone).
    auto *timer = new QTimer(qApp);
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [seen, looks] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || claimed(w)) {
            *seen = nullptr;
            return;
        }
        if (seen->data() != w) {
            *seen = w;
            *looks = 1;
            return;
        }
        if (++*looks < 3)
            return;
        *seen = nullptr;
        ADD_FAILURE() << "a modal window the test did not expect: \"" << w->windowTitle().toStdString()
                      << "\": " << windowText(w).toStdString();
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
        if (w->isVisible())
            w->hide();  // ends the modal loop of a window that refuses to close
    });
    timer->start(50);
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace testing_support
