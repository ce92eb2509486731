// Return on the button that has the keyboard, in windows set up for it and in others, on shown
// windows: the keys go where an operator's keys go.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "platform/returnkey.h"

namespace {

// A window with a push button, a tool button, an edit and a default-button candidate; each
// button counts its clicks.
template <class Window>
struct Fenster {
    Fenster(bool eingerichtet)
    {
        auto *layout = new QVBoxLayout(&w);
        edit = new QLineEdit(&w);
        push = new QPushButton(QStringLiteral("Drücken"), &w);
        tool = new QToolButton(&w);
        tool->setFocusPolicy(Qt::StrongFocus);
        standard = new QPushButton(QStringLiteral("Standard"), &w);
        for (QWidget *c : std::initializer_list<QWidget *>{edit, push, tool, standard})
            layout->addWidget(c);
        QObject::connect(push, &QPushButton::clicked, [this] { ++pushes; });
        QObject::connect(tool, &QToolButton::clicked, [this] { ++tools; });
        QObject::connect(standard, &QPushButton::clicked, [this] { ++standards; });
        if (eingerichtet)
            platform::returnPressesFocusedButton(&w);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void drueck(QWidget *on, Qt::Key k = Qt::Key_Return, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false)
    {
        on->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([on] { return on->hasFocus(); }));
        QKeyEvent press(QEvent::KeyPress, k, m, QString(), repeat);
        QApplication::sendEvent(on, &press);
        QKeyEvent release(QEvent::KeyRelease, k, m, QString(), repeat);
        QApplication::sendEvent(on, &release);
    }
    Window w;
    QLineEdit *edit;
    QPushButton *push, *standard;
    QToolButton *tool;
    int pushes = 0, tools = 0, standards = 0;
};

TEST(ReturnPressesFocusedButton, InAWindowSetUpReturnAndEnterPressTheFocusedButtonOnce)
{
    Fenster<QWidget> f(true);
    f.drueck(f.push);
    f.drueck(f.push, Qt::Key_Enter, Qt::KeypadModifier);
    f.drueck(f.tool);
    EXPECT_EQ(f.pushes, 2);
    EXPECT_EQ(f.tools, 1);
    // A held key presses once; with Ctrl, on a disabled button or on the edit nothing is pressed.
    f.drueck(f.push, Qt::Key_Return, Qt::NoModifier, true);
    f.drueck(f.push, Qt::Key_Return, Qt::ControlModifier);
    f.drueck(f.edit);
    f.push->setFocus();
    f.push->setEnabled(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.push, &press);
    EXPECT_EQ(f.pushes, 2);
    EXPECT_EQ(f.standards, 0);
}

// In a dialog set up so, Return on a button presses that button and no default button; Return on
// the edit still goes to the dialog's default button.
TEST(ReturnPressesFocusedButton, InADialogTheFocusedButtonAndNotTheDefaultOne)
{
    Fenster<QDialog> f(true);
    for (QPushButton *b : {f.push, f.standard})
        b->setAutoDefault(false);
    f.standard->setDefault(true);
    f.drueck(f.push);
    f.drueck(f.tool);
    EXPECT_EQ(f.pushes, 1);
    EXPECT_EQ(f.tools, 1);
    EXPECT_EQ(f.standards, 0);
    f.drueck(f.edit);
    EXPECT_EQ(f.standards, 1);
    EXPECT_EQ(f.pushes, 1);
}

// A window not set up keeps Qt's way: a push button outside a dialog, and a tool button, take
// no Return; a dialog's Return goes to its default button.
TEST(ReturnPressesFocusedButton, OtherWindowsKeepTheirWay)
{
    Fenster<QWidget> f(false);
    f.drueck(f.push);
    f.drueck(f.tool);
    EXPECT_EQ(f.pushes + f.tools + f.standards, 0);
    Fenster<QDialog> d(false);
    for (QPushButton *b : {d.push, d.standard})
        b->setAutoDefault(false);
    d.standard->setDefault(true);
    d.drueck(d.push);
    EXPECT_EQ(d.pushes, 0);
    EXPECT_EQ(d.standards, 1);
}

}  // namespace
