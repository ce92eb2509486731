#pragma once
// Answers the prompt dialogs that ask the test's question: while it lives, every prompt that
// asks `question` (its whole text, Label1; or a text that `questions` matches whole) is recorded
// and handed to `action` once (by default a click on "OKBtn"). It claims no other window: a
// prompt with another question, or any other modal window, fails the test as a window nobody
// answers.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

#include "modal.h"
#include "zklib_eingabe.h"

class PromptAnswerer {
public:
    using Action = std::function<void(TFoEingabe *)>;
    explicit PromptAnswerer(const QString &question, Action action = clickOk)
        : PromptAnswerer(QRegularExpression(QRegularExpression::escape(question)), std::move(action))
    {
    }
    explicit PromptAnswerer(const QRegularExpression &questions, Action action = clickOk)
        : questions_(QRegularExpression::anchoredPattern(questions.pattern())), action_(std::move(action))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    PromptAnswerer(const PromptAnswerer &) = delete;
    PromptAnswerer &operator=(const PromptAnswerer &) = delete;

    QStringList texts;     // Label1's text of every prompt answered
    QStringList captions;  // window titles

private:
    bool asks(QWidget *w) const
    {
        auto *d = qobject_cast<TFoEingabe *>(w);
        return d && questions_.match(d->Label1->text()).hasMatch();
    }

    void poll()
    {
        TFoEingabe *d = FoEingabe;
        if (!d || !d->isVisible() || (current_ && current_.data() == d) || !asks(d))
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

    static void clickOk(TFoEingabe *d) { d->OKBtn->click(); }

    QRegularExpression questions_;
    testing_support::ExpectedModalWindows expected_{[this](QWidget *w) { return asks(w); }};
    Action action_;
    QTimer timer_;
    QPointer<TFoEingabe> current_;
};
