// The on-screen keyboard, shown for a text editor of a small dialog, with its settings in a
// temporary application folder.
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "messagerecorder.h"
#include "platform/memini.h"
#include "testrun.h"
#include "zklib_ini.h"
#include "zklib_keyboard.h"

using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

// A dialog like the prompt dialog: a text editor with an OK and a cancel button.
struct EditDialog {
    EditDialog()
    {
        dialog.resize(300, 120);
        edit = new QLineEdit(&dialog);
        edit->setObjectName("StrEdit");
        edit->setGeometry(10, 10, 200, 21);
        ok = new QPushButton("OK", &dialog);
        ok->setObjectName("OKBtn");
        esc = new QPushButton("Abbruch", &dialog);
        esc->setObjectName("ESCBtn");
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(esc, &QPushButton::clicked, &dialog, [this] {
            edit->setText("restored by the dialog");
            dialog.reject();
        });
        dialog.show();
    }
    QDialog dialog;
    QLineEdit *edit;
    QPushButton *ok;
    QPushButton *esc;
};

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseSettingsObject();
        app.useAsProgramFolder("TESTPROG");
        QDir().mkpath(Configpath);
        Resourcepath = app.appPath() + "/Resource";
        QDir().mkpath(Resourcepath);
        KeyboardEnabled = true;
        KeyboardLayout = "haupt.kbd";
        AltKeyboardLayout = "alt.kbd";
    }
    void TearDown() override
    {
        KeyboardEnabled = true;
        CloseKeyboard();
        freeClosedWindows();
        KeyboardEnabled = false;
        KeyboardLayout.clear();
        AltKeyboardLayout.clear();
        ReleaseSettingsObject();
    }
    static void freeClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Presses the panel's key of that function (the first one).
    static void pressFunction(int function)
    {
        const auto &keys = FoKb->KB->Keys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i].Function == function) {
                FoKb->KB->PressKey(int(i));
                return;
            }
        FAIL() << "no key of function " << function;
    }
    static void pressChar(QChar ch)
    {
        const int index = FoKb->KB->FindKey(ch, 0);
        ASSERT_GE(index, 0) << QString(ch).toStdString();
        FoKb->KB->PressKey(index);
    }

    TempAppFolder app;
    MessageRecorder msgs;
};

}  // namespace

TEST_F(Keyboard, SwitchedOffOrWithoutLayoutNothingIsShown)
{
    EditDialog d;
    KeyboardEnabled = false;
    ShowKeyboard(d.edit, 0, 0);
    ShowAltKeyboardWithHint(d.edit, 0, 0, "Hinweis");
    EXPECT_EQ(FoKb, nullptr);

    KeyboardEnabled = true;
    KeyboardLayout.clear();
    ShowKeyboardWithHint(d.edit, 0, 0, "Hinweis");
    EXPECT_EQ(FoKb, nullptr);
    ShowAltKeyboard(d.edit, 0, 0);  // the alternative layout has its own name
    ASSERT_NE(FoKb, nullptr);
    EXPECT_TRUE(FoKb->isVisible());

    // With the switch off, closing does nothing either.
    QPointer<TFoKb> window = FoKb;
    KeyboardEnabled = false;
    CloseKeyboard();
    freeClosedWindows();
    EXPECT_EQ(FoKb, window.data());
    EXPECT_TRUE(window && window->isVisible());
}

TEST_F(Keyboard, StandardSettingsSwitchTheKeyboardOff)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    InitSettings();
    EXPECT_FALSE(KeyboardEnabled);
    EXPECT_TRUE(KeyboardLayout.isEmpty());
    EXPECT_TRUE(AltKeyboardLayout.isEmpty());
}

TEST(KeyboardPlacement, BelowAboveAndInsideTheScreen)
{
    struct Case {
        bool alt;
        int x, y, w, h, controlH, screenW, screenH;
        QPoint expected;
    };
    const Case cases[] = {
        {false, 10, 100, 604, 260, 21, 1024, 768, {10, 102}},   // fits below
        {true, 10, 100, 604, 260, 21, 1024, 768, {10, 102}},
        {false, 10, 700, 604, 260, 21, 1024, 768, {10, 417}},   // above the control
        {true, 10, 700, 604, 260, 21, 1024, 768, {10, 438}},    // above its lower edge
        {false, 10, 506, 604, 260, 21, 1024, 768, {10, 508}},   // exactly fits
        {false, 600, 100, 604, 260, 21, 1024, 768, {420, 102}}, // kept inside the right edge
        {true, 600, 100, 604, 260, 21, 1024, 768, {600, 102}},
        {false, 10, 200, 604, 260, 21, 1024, 300, {10, 0}},     // never above the screen
        {true, 10, 200, 604, 260, 21, 1024, 300, {10, -62}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyboardPosition(c.alt, c.x, c.y, QSize(c.w, c.h), c.controlH, QSize(c.screenW, c.screenH)),
                  c.expected)
            << c.alt << " x=" << c.x << " y=" << c.y;
}

TEST_F(Keyboard, ShowSizesFromTheSettingsAndTheHint)
{
    app.writeIni("[KeyboardLayouts]\nhaupt.kbd.breite=700\n");
    EditDialog d;
    ShowKeyboardWithHint(d.edit, 15, 40, "  Bitte Namen eingeben ");
    ASSERT_NE(FoKb, nullptr);
    EXPECT_TRUE(FoKb->isVisible());
    EXPECT_EQ(FoKb->pos(), QPoint(15, 42));
    EXPECT_EQ(FoKb->LayoutFile, Resourcepath + "/haupt.kbd");
    EXPECT_TRUE(FoKb->Hinweis->isVisible());
    EXPECT_EQ(FoKb->Hinweis->text(), " Bitte Namen eingeben");
    EXPECT_EQ(FoKb->ClientSize(), QSize(700, 24 + 228 + 2));
    EXPECT_EQ(FoKb->PanelGeometry(), QRect(0, 26, 700, 228));
    EXPECT_EQ(FoKb->KB->LinkedControl(), d.edit);
    // The missing height is written back with the panel's height.
    platform::MemIniFile ini(IniFilename);
    EXPECT_EQ(ini.readString("KEYBOARDLAYOUTS", "haupt.kbd.breite", ""), "700");
    EXPECT_EQ(ini.readString("KEYBOARDLAYOUTS", "haupt.kbd.hoehe", ""), "228");

    // Each show replaces the window; without a hint the line is hidden and emptied.
    QPointer<TFoKb> first = FoKb;
    ShowAltKeyboard(d.edit, 15, 40);
    freeClosedWindows();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(FoKb, nullptr);
    EXPECT_TRUE(FoKb->Hinweis->isHidden());
    EXPECT_TRUE(FoKb->Hinweis->text().isEmpty());
    EXPECT_EQ(FoKb->ClientSize(), QSize(621, 230));
    EXPECT_EQ(FoKb->PanelGeometry(), QRect(0, 2, 621, 228));
    EXPECT_EQ(FoKb->LayoutFile, Resourcepath + "/alt.kbd");

    QPointer<TFoKb> second = FoKb;
    CloseKeyboard();
    EXPECT_EQ(FoKb, nullptr);
    freeClosedWindows();
    EXPECT_TRUE(second.isNull());
}

TEST_F(Keyboard, OpensAboveTheControlWhenItDoesNotFitBelow)
{
    // The placement takes the height from the settings (before the hint line sizes the window)
    // and goes above the control by the control's height.
    app.writeIni("[KeyboardLayouts]\nhaupt.kbd.hoehe=300\n");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EditDialog d;
    const int y = screen.height() - 50;
    ShowKeyboard(d.edit, 5, y);
    ASSERT_NE(FoKb, nullptr);
    EXPECT_EQ(FoKb->y(), y - (300 + 4) - 2 - d.edit->height());
}

TEST_F(Keyboard, PanelAndPhysicalKeysTypeIntoTheControl)
{
    EditDialog d;
    ShowKeyboard(d.edit, 0, 0);
    ASSERT_NE(FoKb, nullptr);

    pressChar('a');
    pressFunction(kfShift);  // Shift holds for one character
    pressChar('b');
    pressChar('c');
    pressFunction(kfAltGr);
    pressChar('q');
    pressChar(u'ß');
    pressFunction(kfCaps);   // Caps holds until pressed again
    pressChar('d');
    pressChar('1');
    pressFunction(kfCaps);
    pressChar(' ');
    EXPECT_EQ(d.edit->text(), QString::fromUtf8("aBc@ßD! "));

    // Keys of the physical keyboard reach the window first: the character is looked up (in
    // upper case) at the panel's current level, and that key is pressed.
    d.edit->clear();
    QTest::keyClicks(FoKb, "az");
    FoKb->FormKeyPress(u'ä');
    FoKb->FormKeyPress('!');  // no key gives "!" at the normal level
    EXPECT_EQ(d.edit->text(), QString::fromUtf8("azä"));
    pressFunction(kfShift);
    FoKb->FormKeyPress('1');  // no key gives "1" at the Shift level; Shift stays held
    FoKb->FormKeyPress('!');
    FoKb->FormKeyPress('a');
    EXPECT_EQ(d.edit->text(), QString::fromUtf8("azä!a"));
    EXPECT_EQ(FoKb->KB->FindKey('A', 0), FoKb->KB->FindKey('a', 0));
    EXPECT_FALSE(FoKb->grab().isNull());  // draws the keys at the current level
}

TEST_F(Keyboard, BackspaceRemovesTheLastCharacter)
{
    EditDialog d;
    d.edit->setText("abc");
    ShowKeyboard(d.edit, 0, 0);
    ASSERT_NE(FoKb, nullptr);
    pressFunction(kfBackspace);
    EXPECT_EQ(d.edit->text(), "ab");
    QTest::keyClick(FoKb, Qt::Key_Backspace);
    EXPECT_EQ(d.edit->text(), "a");
    EXPECT_EQ(d.edit->cursorPosition(), 1);
    pressChar('x');  // typed at the end
    EXPECT_EQ(d.edit->text(), "ax");
    FoKb->KeyBackspace();
    FoKb->KeyBackspace();
    FoKb->KeyBackspace();  // on the empty text
    EXPECT_EQ(d.edit->text(), "");
    EXPECT_TRUE(FoKb->isVisible());
}

TEST_F(Keyboard, EnterClicksOkAndEscapeClicksCancelAndClears)
{
    {
        EditDialog d;
        d.edit->setText("Wert");
        ShowKeyboard(d.edit, 0, 0);
        ASSERT_NE(FoKb, nullptr);
        pressFunction(kfEnter);
        EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
        EXPECT_EQ(d.edit->text(), "Wert");
        EXPECT_FALSE(FoKb->isVisible());
        EXPECT_EQ(FoKb->KB->LinkedControl(), nullptr);
    }
    {
        EditDialog d;
        d.edit->setText("Wert");
        ShowKeyboard(d.edit, 0, 0);
        ASSERT_NE(FoKb, nullptr);
        QTest::keyClick(FoKb, Qt::Key_Escape);
        EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
        EXPECT_EQ(d.edit->text(), "") << "cleared after the cancel button's handler";
        EXPECT_FALSE(FoKb->isVisible());
        EXPECT_EQ(FoKb->KB->LinkedControl(), d.edit) << "Escape leaves the panel linked";
        EXPECT_NE(FoKb, nullptr) << "closing does not free the window";
    }
}

TEST_F(Keyboard, KeysTypedIntoTheDialogReachTheKeyboardFirst)
{
    // The dialog keeps the focus: what is typed on the real keyboard goes to its editor, and the
    // keyboard window sees it before the editor and the dialog do.
    EditDialog d;
    d.edit->setFocus();
    ShowKeyboard(d.edit, 0, 0);
    ASSERT_NE(FoKb, nullptr);
    QTest::keyClicks(d.edit, "az");
    EXPECT_EQ(d.edit->text(), "az") << "typed once, through the panel";
    QTest::keyClick(d.edit, Qt::Key_Backspace);
    EXPECT_EQ(d.edit->text(), "a");
    QTest::keyClick(d.edit, Qt::Key_Escape);
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_EQ(d.edit->text(), "") << "Escape clicks the cancel button, then clears the text";
    EXPECT_FALSE(FoKb->isVisible());
    // Once the keyboard is closed the editor gets its keys itself again.
    QTest::keyClicks(d.edit, "b");
    EXPECT_EQ(d.edit->text(), "b");
}

TEST_F(Keyboard, EnterWithoutAPushButtonNamedOkOnlyCloses)
{
    EditDialog d;
    d.ok->setObjectName("Other");
    QLabel fake("not a button", &d.dialog);
    fake.setObjectName("OKBtn");
    ShowKeyboard(d.edit, 0, 0);
    ASSERT_NE(FoKb, nullptr);
    QTest::keyClick(FoKb, Qt::Key_Return);
    EXPECT_EQ(d.dialog.result(), 0);
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_FALSE(FoKb->isVisible());
}

TEST_F(Keyboard, ClosingTheDialogFromItsButtonFreesTheKeyboardSafely)
{
    // The dialog closes the keyboard from its OK handler, i.e. inside the keyboard's Enter.
    EditDialog d;
    QObject::connect(d.ok, &QPushButton::clicked, [] { CloseKeyboard(); });
    ShowKeyboard(d.edit, 0, 0);
    QPointer<TFoKb> window = FoKb;
    ASSERT_TRUE(window);
    pressFunction(kfEnter);
    EXPECT_EQ(FoKb, nullptr);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    freeClosedWindows();
    EXPECT_TRUE(window.isNull());
}

TEST_F(Keyboard, ShowLoadsTheLayoutFile)
{
    app.writeFile("Resource/haupt.kbd",
                  "; two keys\r\nsize 200 100\r\n"
                  "key 0 0 100 100 0 120 88 0 Ix\r\n"
                  "key 100 0 100 100 5 0 0 0 OK  Taste\r\n"
                  "key 0 0 0 0 0 65 65 0\r\nkey broken\r\n");
    EditDialog d;
    ShowKeyboard(d.edit, 0, 0);
    ASSERT_NE(FoKb, nullptr);
    const auto &keys = FoKb->KB->Keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(FoKb->KB->LayoutSize(), QSize(200, 100));
    EXPECT_EQ(keys[0].Caption, "Ix");
    EXPECT_EQ(keys[1].Caption, "OK  Taste");
    EXPECT_EQ(keys[1].Function, kfEnter);
    EXPECT_EQ(FoKb->KB->FindKey('A', 0), -1);
    QTest::keyClicks(FoKb, "xa");
    EXPECT_EQ(d.edit->text(), "x");

    // A touch on the right half of the panel is the Enter key.
    const QRect panel = FoKb->KB->contentsRect();
    QTest::mouseClick(FoKb->KB, Qt::LeftButton, Qt::NoModifier,
                      QPoint(panel.left() + panel.width() * 3 / 4, panel.center().y()));
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);

    // A file without keys keeps the layout stored with the window.
    app.writeFile("Resource/alt.kbd", "size 10 10\r\n");
    ShowAltKeyboard(d.edit, 0, 0);
    EXPECT_GT(FoKb->KB->Keys().size(), 50u);
}
