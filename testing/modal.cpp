#include "modal.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

void onModal(const std::function<void(QWidget *)> &handler)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto done = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handler, done] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || *done)
            return;
        *done = true;
        timer->stop();
        timer->deleteLater();
        handler(w);
    });
    timer->start();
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
