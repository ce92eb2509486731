// The prompt dialog under the offscreen platform: its real modal loop, answered by clicks and
// keys sent to the dialog that is open.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QSerialPort>
#include <QTest>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "comport.h"
#include "platform/textcodec.h"
#include "promptanswerer.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_logging.h"

using testing_support::TempAppFolder;

namespace {

// Each test runs in a temporary program folder with an empty settings section and logging switched
// on, so that the prompts write their log lines. TearDown closes the log and releases the settings
// so that the next test starts from nothing.
class Prompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.enter();
        app.useAsProgramFolder("PROG");
        app.writeIni("[PROGRAMM]\r\n");
        COM_Logging = true;
        AppClosing = false;
        SetLogArguments({});
    }
    void TearDown() override
    {
        CloseLogFile();
        ReleaseSettingsObject();
    }
    QStringList logLines()
    {
        // The log is closed first, so that everything written so far is in the files before they
        // are read.
        CloseLogFile();
        QStringList out;
        for (const QString &f : QDir(CommonAppPath).entryList({"*.Log"}, QDir::Files)) {
            QFile file(CommonAppPath + "/" + f);
            file.open(QIODevice::ReadOnly);
            // The log files are written in Windows-1252 with CRLF line ends.
            out << platform::fromCp1252(file.readAll()).split("\r\n");
        }
        return out;
    }
    static bool noDialogLeft()
    {
        // A dialog still open as a top-level window, or a global pointer that was not cleared,
        // means the prompt did not clean up after itself.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFoEingabe *>(w))
                return false;
        return FoEingabe == nullptr;
    }

    TempAppFolder app;
};

// The key goes to the dialog itself.
void key(TFoEingabe *d, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QTest::keyClick(d, k, m);
}
// The key goes to the focused child, as a real key press would, and to the dialog itself when no
// child has the focus.
void keyOnFocus(TFoEingabe *d, Qt::Key k)
{
    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, k);
}

// The two results differ only for Enter, which presses the default button: Ja for a question and
// Nein for a warning.
struct Answer {
    const char *name;
    PromptAnswerer::Action action;
    bool question;  // AskQuestion's result
    bool warning;   // AskWarning's result
};

TEST_F(Prompt, AnswersOfQuestionAndWarning)
{
    const Answer answers[] = {
        {"click Ja", [](TFoEingabe *d) { d->OKBtn->click(); }, true, true},
        {"click Nein", [](TFoEingabe *d) { d->ESCBtn->click(); }, false, false},
        {"Enter", [](TFoEingabe *d) { keyOnFocus(d, Qt::Key_Return); }, true, false},
        {"Enter on Ja while Nein is default", [](TFoEingabe *d) { QTest::keyClick(d->OKBtn, Qt::Key_Enter); }, true,
         false},
        {"Escape", [](TFoEingabe *d) { keyOnFocus(d, Qt::Key_Escape); }, false, false},
        {"close box", [](TFoEingabe *d) { d->close(); }, false, false},
        {"Alt+J", [](TFoEingabe *d) { key(d, Qt::Key_J, Qt::AltModifier); }, true, true},
        {"Alt+N", [](TFoEingabe *d) { key(d, Qt::Key_N, Qt::AltModifier); }, false, false},
    };
    for (const Answer &a : answers) {
        {
            // The answerer acts on the dialog whose text matches and records the dialog's caption.
            // The block ends before the check, so nothing of the answerer is left.
            PromptAnswerer answer("Frage?", a.action);
            EXPECT_EQ(AskQuestion("Frage?"), a.question) << a.name;
            // A question is captioned "Frage" and a warning "Achtung".
            ASSERT_EQ(answer.captions, QStringList({"Frage"})) << a.name;
        }
        EXPECT_TRUE(noDialogLeft()) << a.name;
        {
            PromptAnswerer answer("Warnung!", a.action);
            EXPECT_EQ(AskWarning("Warnung!"), a.warning) << a.name;
            ASSERT_EQ(answer.captions, QStringList({"Achtung"})) << a.name;
        }
        EXPECT_TRUE(noDialogLeft()) << a.name;
    }
}

TEST_F(Prompt, QuestionShowsItsTextAsHtmlAndIsLogged)
{
    QString shownText;
    int oneLine = 0;
    int twoLines = 0;
    bool defaultOk = false;
    QString okCaption, escCaption;
    // The pattern matches both texts that are asked in this test.
    PromptAnswerer answer(QRegularExpression(QRegularExpression::escape("Report X existiert nicht.<BR>Anlegen ?") + "|A<BR>B"),
                          [&](TFoEingabe *d) {
        shownText = d->Label1->text();
        // The label is measured first with its two lines, then with one line after adjustSize, so
        // a real break shows up as a difference in height.
        twoLines = d->Label1->height();
        d->Label1->setText("Report X existiert nicht.");
        d->Label1->adjustSize();
        oneLine = d->Label1->height();
        // In a question, Ja is the default button.
        defaultOk = d->OKBtn->isDefault() && !d->ESCBtn->isDefault();
        okCaption = d->OKBtn->text();
        escCaption = d->ESCBtn->text();
        d->OKBtn->click();
    });
    EXPECT_TRUE(AskQuestion("Report X existiert nicht.<BR>Anlegen ?"));
    EXPECT_EQ(shownText, "Report X existiert nicht.<BR>Anlegen ?");
    EXPECT_GT(twoLines, oneLine);  // "<BR>" breaks the line
    EXPECT_TRUE(defaultOk);
    EXPECT_EQ(okCaption, "&Ja");
    EXPECT_EQ(escCaption, "&Nein");

    // CRLF in the text is shown as "<BR>", while the log replaces each of the two characters with
    // a space, giving "A  B".
    EXPECT_TRUE(AskQuestion("A\r\nB"));
    EXPECT_EQ(answer.texts.last(), "A<BR>B");

    const QStringList log = logLines();
    // Each question is logged exactly once, after the DLG type column.
    EXPECT_EQ(log.filter(QRegularExpression(";DLG       ;Frage Report X existiert nicht.<BR>Anlegen \\?$")).size(), 1);
    EXPECT_EQ(log.filter(QRegularExpression(";DLG       ;Frage A  B$")).size(), 1);
}

TEST_F(Prompt, WarningShowsTheSignAndMovesTheText)
{
    bool sign = false;
    int textLeft = 0;
    bool defaultEsc = false;
    PromptAnswerer answer("Soll dieser Auftrag wirklich gelöscht werden", [&](TFoEingabe *d) {
        sign = d->Warnschild->isVisible();
        textLeft = d->Label1->x();
        // In a warning the default button is Nein, so Enter declines.
        defaultEsc = d->ESCBtn->isDefault() && !d->OKBtn->isDefault();
        d->ESCBtn->click();
    });
    EXPECT_FALSE(AskWarning("Soll dieser Auftrag wirklich gelöscht werden"));
    EXPECT_TRUE(sign);
    // The warning sign moves the text to x 80.
    EXPECT_EQ(textLeft, 80);
    EXPECT_TRUE(defaultEsc);
    EXPECT_EQ(logLines().filter(QRegularExpression(";DLG       ;Achtung Soll dieser Auftrag wirklich gelöscht werden$")).size(), 1);
}

TEST_F(Prompt, NoteHasOneButtonAndEscapeDoesNothing)
{
    bool escHidden = false;
    bool stillOpenAfterEscape = false;
    QString okCaption;
    PromptAnswerer answer("Datei<BR>konnte nicht gelöscht werden", [&](TFoEingabe *d) {
        escHidden = !d->ESCBtn->isVisible();
        okCaption = d->OKBtn->text();
        // Escape sent to the focused child and to the dialog both leave the note open; only
        // closing it ends the note.
        keyOnFocus(d, Qt::Key_Escape);
        key(d, Qt::Key_Escape);
        stillOpenAfterEscape = d->isVisible();
        d->close();
    });
    ShowNote("Datei<BR>konnte nicht gelöscht werden");
    EXPECT_TRUE(escHidden);
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_EQ(okCaption, "&Weiter");
    EXPECT_EQ(answer.captions, QStringList({"Hinweis"}));
    EXPECT_TRUE(noDialogLeft());
}

TEST_F(Prompt, DialogSizesToItsTextKeepsThatSizeAndStaysInsideTheScreen)
{
    struct Seen {
        QSize size;
        QRect frame;
        int okBottom = 0;
        int escBottom = 0;
        int labelBottom = 0;
        int okTop = 0;
        QSize smallest, largest;
    };
    Seen seen;
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QString("Zeile %1").arg(i);
    const QString tall = many.join("<BR>");
    // One answerer covers all three texts and records each dialog's measures before it clicks Ja.
    PromptAnswerer answer(QRegularExpression("A|W{400}|" + QRegularExpression::escape(tall)), [&](TFoEingabe *d) {
        seen.size = d->size();
        seen.frame = d->frameGeometry();
        seen.okBottom = d->OKBtn->geometry().bottom() + 1;
        seen.escBottom = d->ESCBtn->geometry().bottom() + 1;
        seen.okTop = d->OKBtn->y();
        seen.labelBottom = d->Label1->geometry().bottom() + 1;
        seen.smallest = d->minimumSize();
        seen.largest = d->maximumSize();
        d->OKBtn->click();
    });
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // A short text: the width the two buttons need, the buttons moved up below the text.
    AskQuestion("A");
    EXPECT_EQ(seen.size.width(), 213 + 119 + 119 + 30);
    EXPECT_GE(seen.size.height(), 120 - 26);
    // Both buttons end 10 pixels above the bottom edge.
    EXPECT_EQ(seen.okBottom, seen.size.height() - 10);
    EXPECT_EQ(seen.escBottom, seen.size.height() - 10);
    EXPECT_GE(seen.okTop, seen.labelBottom);
    // The tool-window frame keeps that size: the user cannot resize it.
    EXPECT_EQ(seen.smallest, seen.size);
    EXPECT_EQ(seen.largest, seen.size);

    // A long text never makes the dialog wider.
    AskQuestion(QString(400, u'W'));
    EXPECT_EQ(seen.size.width(), 481);

    // A tall text makes it taller; it is moved inside the screen and the buttons stay below it.
    AskQuestion(tall);
    // Twenty lines make the dialog taller than the short case's height.
    EXPECT_GT(seen.size.height(), 154);
    EXPECT_EQ(seen.largest, seen.size);
    // The whole frame, not only the client area, must lie on the screen.
    EXPECT_TRUE(screen.contains(seen.frame)) << seen.frame.y() << " " << seen.frame.height();
    EXPECT_GE(seen.okTop, seen.labelBottom);
    EXPECT_EQ(seen.okBottom, seen.size.height() - 10);
}

TEST_F(Prompt, InputControlsAreHiddenAndThePortClosed)
{
    bool hidden = false;
    bool portClosed = false;
    qint32 baud = 0;
    bool enterInEditorAnswers = false;
    PromptAnswerer answer("x", [&](TFoEingabe *d) {
        hidden = !d->StrEdit->isVisible() && !d->ValEdit->isVisible() && !d->Auswahlliste->isVisible();
        // The port is closed while the prompt is shown, and it keeps a baud rate of 9600.
        portClosed = !d->BCReader->isOpen();
        baud = d->BCReader->baudRate();
        // The bar-code reader is the serial-port component: it stores its basic settings only.
        d->BCReader->StoreIniSettings();
        // Enter in the (hidden) text editor still reaches only the default button.
        QTest::keyClick(d->StrEdit, Qt::Key_Return);
        // Enter pressed in the hidden editor still closed the dialog through the default button.
        enterInEditorAnswers = !d->isVisible();
    });
    EXPECT_TRUE(AskQuestion("x"));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(portClosed);
    EXPECT_EQ(baud, 9600);
    EXPECT_TRUE(enterInEditorAnswers);
    const QString ini = app.readIni();
    ASSERT_TRUE(ini.contains("[BCREADER]\r\n")) << ini.toStdString();
    // The section is compared up to the next "[", so only the six basic settings may be written.
    EXPECT_EQ(ini.section("[BCREADER]\r\n", 1).section('[', 0, 0),
              "Port=COM1\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n");
}

}  // namespace
