#pragma once
// Answers the prompt dialogs of a test: while it lives, every prompt that is shown is recorded
// and handed to `action` once (by default a click on "OKBtn").
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

#include "modal.h"
#include "zklib_eingabe.h"

class PromptAnswerer {
public:
    using Action = std::function<void(TFoEingabe *)>;
    explicit PromptAnswerer(Action action = [](TFoEingabe *d) { d->OKBtn->click(); })
        : action_(std::move(action))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    PromptAnswerer(const PromptAnswerer &) = delete;
    PromptAnswerer &operator=(const PromptAnswerer &) = delete;

    QStringList texts;     // Label1's text of every prompt shown
    QStringList captions;  // window titles

private:
    void poll()
    {
        TFoEingabe *d = FoEingabe;
        if (!d || !d->isVisible() || (current_ && current_.data() == d))
            return;
        // Access keys (Alt+J) reach only the active window; under load the activation can come
        // after the first poll.
        if (!d->isActiveWindow()) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, 2000);  // acted on also when it stays inactive
            if (FoEingabe != d)
                return;
        }
        current_ = d;
        texts << d->Label1->text();
        captions << d->windowTitle();
        action_(d);
    }

    testing_support::ExpectedModalWindows expected_;
    Action action_;
    QTimer timer_;
    QPointer<TFoEingabe> current_;
};
