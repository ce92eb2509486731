// The message window under the offscreen platform, with the settings and the log on real files.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "messagerecorder.h"
#include "promptanswerer.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "platform/threadedtimer.h"
#include "testrun.h"
#include "wait.h"
#include "zkinit.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_logging.h"
#include "zklib_msg.h"

using testing_support::TempAppFolder;

namespace {

class Msg : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.enter();
        app.useAsProgramFolder("PROG");
        COM_Logging = true;
        AppClosing = false;
        SetLogArguments({});
    }
    void TearDown() override
    {
        CloseLogFile();
        ReleaseSettingsObject();
    }
    // Writes a settings file holding only the [PROGRAMM] section; each key must bring its own CR
    // LF, for example "Fehlermeldezeit=150\r\n", or the next key runs into it.
    void settings(const QString &programmKeys) { app.writeIni("[PROGRAMM]\r\n" + programmKeys); }

    // The log lines written so far (the log is closed to write its queue).
    QStringList logLines()
    {
        // Closing comes first because queued lines reach the file only when the log writes its
        // queue. Every *.Log file in the folder is read, so lines of several days end up in one
        // list, and each file adds an empty string after its last CR LF, which the callers'
        // filters ignore.
        CloseLogFile();
        QStringList out;
        for (const QString &f : QDir(CommonAppPath).entryList({"*.Log"}, QDir::Files)) {
            QFile file(CommonAppPath + "/" + f);
            file.open(QIODevice::ReadOnly);
            out << platform::fromCp1252(file.readAll()).split("\r\n");
        }
        return out;
    }

    TempAppFolder app;
};

TEST_F(Msg, AnErrorIsShownCentredLoggedAndHiddenAfterTheDisplayTime)
{
    // Tests that need a process of their own return early, and so pass, when run together with
    // others.
    if (!testing_support::inProcessOfItsOwn())
        return;
    settings("");
    ShowErrorMessage("Zeile 1<br>Zeile 2 <b>nicht fett</b> & mehr");
    ASSERT_NE(FoMsg, nullptr);
    EXPECT_TRUE(FoMsg->isVisible());
    // The <br> becomes a line break, while the other markup stays literal text because the label
    // shows plain text.
    EXPECT_EQ(FoMsg->MsgLabel->text(), "Zeile 1\nZeile 2 <b>nicht fett</b> & mehr");
    EXPECT_EQ(FoMsg->MsgLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(FoMsg->MsgLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(FoMsg->imageIndex(), 0);
    EXPECT_EQ(FoMsg->Cappanel->caption(), " F e h l e r ");
    EXPECT_EQ(FoMsg->Cappanel->startColor(), QColor(255, 128, 128));
    EXPECT_EQ(FoMsg->Cappanel->endColor(), QColor(255, 0, 0));
    EXPECT_NE(FoMsg->findChild<QGroupBox *>("GB"), nullptr);
    EXPECT_NE(FoMsg->findChild<QLabel *>("Bild"), nullptr);

    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // Both coordinates use integer halves of the primary screen's size and of the window's size,
    // so the window sits centred up to one pixel.
    EXPECT_EQ(FoMsg->pos(), QPoint(s.width() / 2 - FoMsg->width() / 2, s.height() / 2 - FoMsg->height() / 2));

    EXPECT_TRUE(FoMsg->timerRunning());
    EXPECT_EQ(FoMsg->Timer1->interval(), 2000);
    // fire() runs the timer's handler at once, so the test does not wait the two seconds.
    FoMsg->Timer1->fire();
    EXPECT_FALSE(FoMsg->isVisible());

    // The display settings were written back with their defaults.
    platform::MemIniFile ini(IniFilename);
    // Showing a message writes the display settings back; keys that were missing are stored with
    // the defaults read, 2000 ms and zeros.
    EXPECT_EQ(ini.readString("PROGRAMM", "Fehlermeldezeit", "-"), "2000");
    for (const char *key : {"FehlerAnzeige_X", "FehlerAnzeige_Y", "FehlerAnzeige_X1", "FehlerAnzeige_X2"})
        EXPECT_EQ(ini.readString("PROGRAMM", key, "-"), "0") << key;

    // In the log the line break shows as two spaces, and the markup stays as it was written.
    EXPECT_EQ(logLines().filter(QRegularExpression(";ErrInfo   ;Zeile 1  Zeile 2 <b>nicht fett</b> & mehr$")).size(), 1);
}

TEST_F(Msg, TheRealTimerHidesTheWindowAfterTheConfiguredTime)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    settings("Fehlermeldezeit=150\r\n");
    ShowErrorMessage("kurz");
    // The second message replaces the text and starts the display time again; waitFor then polls
    // until the real timer has hidden the window.
    ShowErrorMessage("zweite");  // restarts the display time
    EXPECT_EQ(Fehlermeldezeit, 150);
    EXPECT_TRUE(FoMsg->isVisible());
    EXPECT_EQ(FoMsg->MsgLabel->text(), "zweite");
    EXPECT_TRUE(testing_support::waitFor([] { return !FoMsg->isVisible(); }));
}

TEST_F(Msg, PlacementsFollowTheSettings)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    settings("FehlerAnzeige_X=100\r\nFehlerAnzeige_X1=300\r\nFehlerAnzeige_X2=20\r\n");
    ShowErrorMessage("a");
    // The third argument picks the X setting: 0 uses FehlerAnzeige_X, 1 uses X1, 2 uses X2, and 7
    // leaves the position as it was. While FehlerAnzeige_Y is 0 the window keeps its current top
    // edge, 184 at first, 60 after the move; setting it to 70 then moves the window to (100,70).
    EXPECT_EQ(FoMsg->pos(), QPoint(100, 184));  // the top edge stays where it was designed
    FoMsg->move(50, 60);
    ShowErrorMessage("b", 1);
    EXPECT_EQ(FoMsg->pos(), QPoint(300, 60));
    ShowInfoMessage("c", false, 2);
    EXPECT_EQ(FoMsg->pos(), QPoint(20, 60));
    ShowErrorMessage("d", 7);
    EXPECT_EQ(FoMsg->pos(), QPoint(20, 60));
    FehlerAnzeige_Y = 70;
    ShowErrorMessage("e", 0);
    EXPECT_EQ(FoMsg->pos(), QPoint(100, 70));
}

TEST_F(Msg, AKeptErrorStaysUntilATimedMessageTimesOut)
{
    settings("");
    // With the third argument true the error has no display time; only the later timed hint starts
    // the timer, and its timeout hides the window.
    ShowErrorMessage("bleibt", 0, true);
    EXPECT_FALSE(FoMsg->timerRunning());
    ShowInfoMessage("Hinweis<BR>zwei");
    EXPECT_EQ(FoMsg->imageIndex(), 1);
    EXPECT_EQ(FoMsg->Cappanel->caption(), " H i n w e i s ");
    EXPECT_EQ(FoMsg->Cappanel->startColor(), QColor(0, 255, 128));
    EXPECT_EQ(FoMsg->MsgLabel->palette().color(QPalette::WindowText), QColor(Qt::black));
    ASSERT_TRUE(FoMsg->timerRunning());
    FoMsg->Timer1->fire();
    EXPECT_FALSE(FoMsg->isVisible());
    EXPECT_EQ(logLines().filter(QRegularExpression(";Info      ;Hinweis  zwei$")).size(), 1);
}

TEST_F(Msg, StayOnTopIsKeptForLaterMessages)
{
    settings("");
    // A message asked to stay on top has no display time, and the flag stays on for the next
    // messages, which do get their timer again.
    ShowInfoMessage("oben", true);
    EXPECT_FALSE(FoMsg->timerRunning());
    EXPECT_TRUE(FoMsg->isVisible());
    EXPECT_TRUE(FoMsg->windowFlags() & Qt::WindowStaysOnTopHint);
    ShowErrorMessage("Fehler");
    EXPECT_TRUE(FoMsg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(FoMsg->timerRunning());
}

TEST_F(Msg, ASystemNoteComesBackAfterEveryTimedMessage)
{
    settings("");
    // The system note is remembered in PendingSystemText and shown without a timer; it comes back
    // each time a timed message runs out, which the loop checks over two rounds.
    ShowSystemMessage("System<BR>läuft");
    EXPECT_EQ(PendingSystemText, "System<BR>läuft");
    EXPECT_FALSE(FoMsg->timerRunning());
    EXPECT_EQ(FoMsg->Cappanel->caption(), " S Y S T E M - H i n w e i s ");
    EXPECT_EQ(FoMsg->Cappanel->startColor(), QColor(255, 255, 255));
    EXPECT_EQ(FoMsg->Cappanel->endColor(), QColor(0, 255, 255));

    for (int round = 0; round < 2; ++round) {
        ShowErrorMessage("Fehler");
        EXPECT_EQ(FoMsg->imageIndex(), 0);
        FoMsg->Timer1->fire();
        EXPECT_TRUE(FoMsg->isVisible());
        EXPECT_EQ(FoMsg->MsgLabel->text(), "System\nläuft");
        EXPECT_EQ(FoMsg->imageIndex(), 1);
        EXPECT_FALSE(FoMsg->timerRunning());
    }
    EXPECT_GE(logLines().filter(QRegularExpression(";SysInfo   ;System  läuft$")).size(), 1);
}

TEST_F(Msg, AClickHidesTheWindowButTheTimerStillBringsBackTheSystemNote)
{
    settings("");
    ShowSystemMessage("Sys");
    ShowErrorMessage("Fehler");
    // A click only hides the window; the display time keeps running, and its end still brings back
    // the system note.
    QTest::mouseClick(FoMsg->MsgLabel, Qt::LeftButton);
    EXPECT_FALSE(FoMsg->isVisible());
    EXPECT_TRUE(FoMsg->timerRunning());
    FoMsg->Timer1->fire();
    EXPECT_TRUE(FoMsg->isVisible());
    EXPECT_EQ(FoMsg->MsgLabel->text(), "Sys");
}

TEST_F(Msg, NothingIsShownOrLoggedWhileTheProgramCloses)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    settings("");
    ShowErrorMessage("vorher");
    ASSERT_TRUE(FoMsg->timerRunning());
    // While AppClosing is set, none of the three calls changes the window, the pending system note
    // or the log; the running timer still closes the window.
    AppClosing = true;
    ShowErrorMessage("nachher");
    ShowInfoMessage("nachher");
    ShowSystemMessage("nachher");
    EXPECT_EQ(FoMsg->MsgLabel->text(), "vorher");
    EXPECT_TRUE(PendingSystemText.isEmpty());
    FoMsg->Timer1->fire();  // closes the window
    EXPECT_FALSE(FoMsg->isVisible());
    AppClosing = false;
    EXPECT_TRUE(logLines().filter("nachher").isEmpty());
}

TEST_F(Msg, AMessageDuringAQuestionStaysBehindIt)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    settings("");
    bool promptActive = false;
    bool promptAbove = false;
    // The handler runs while the question dialog is open. The message shown there must not take
    // the dialog's activation or its place on top, and ESC makes AskQuestion return false.
    PromptAnswerer answer("Frage?", [&](TFoEingabe *d) {
        ShowErrorMessage("während der Frage");
        promptActive = QApplication::activeWindow() == d;
        // The prompt stays on top of all windows, the message window does not.
        promptAbove = (d->windowFlags() & Qt::WindowStaysOnTopHint) && !(FoMsg->windowFlags() & Qt::WindowStaysOnTopHint);
        d->ESCBtn->click();
    });
    EXPECT_FALSE(AskQuestion("Frage?"));
    EXPECT_TRUE(FoMsg->isVisible());
    EXPECT_TRUE(promptActive);
    EXPECT_TRUE(promptAbove);
}

TEST_F(Msg, AMessageNeverKeepsTheProgramAliveAfterItsLastWindowClosed)
{
    settings("");
    // For both kinds of message the main window is closed from the event loop. If the message
    // window kept the program alive, the guard would end exec with 7 after three seconds, so a
    // result of 0 shows that the last window's close ended the loop.
    for (const bool keep : {false, true}) {
        QWidget mainWindow;
        mainWindow.show();
        ShowErrorMessage("Fehler beim Schliessen", 0, keep);
        ASSERT_TRUE(FoMsg->isVisible());
        QTimer::singleShot(0, &mainWindow, &QWidget::close);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(3000);
        EXPECT_EQ(QApplication::exec(), 0) << "keep " << keep;
    }
}

TEST_F(Msg, WindowIsDrawnInItsColours)
{
    settings("");
    for (int kind = 0; kind < 3; ++kind) {
        QColor start, end, text;
        switch (kind) {
        case 0: ShowErrorMessage("Fehlertext"); start = QColor(255, 128, 128); end = QColor(255, 0, 0); text = end; break;
        case 1: ShowInfoMessage("Hinweistext"); start = QColor(0, 255, 128); end = QColor(0, 255, 0); text = Qt::black; break;
        default: ShowSystemMessage("Systemtext"); start = Qt::white; end = QColor(0, 255, 255); text = Qt::black; break;
        }
        // The window is rendered to an image. The caption's gradient is sampled 3 pixels in from
        // its left edge, beside the centred caption text: its top row must be the start colour and
        // its bottom row the end colour.
        const QImage img = FoMsg->grab().toImage();
        const QPoint header = FoMsg->Cappanel->mapTo(FoMsg, QPoint(0, 0));
        const int headerX = header.x() + 3;  // left of the centred caption
        EXPECT_EQ(img.pixelColor(headerX, header.y()), start) << kind;
        EXPECT_EQ(img.pixelColor(headerX, header.y() + FoMsg->Cappanel->height() - 1), end) << kind;
        // Around the picture and the text the window shows its cream, not a shade of the frame.
        const QColor cream(255, 251, 240);
        const QPoint bild = FoMsg->Bild->mapTo(FoMsg, QPoint(0, 0));
        EXPECT_EQ(img.pixelColor(bild + QPoint(2, 2)), cream) << kind;
        EXPECT_EQ(img.pixelColor(bild + QPoint(2, FoMsg->Bild->height() - 3)), cream) << kind;
        const QPoint label = FoMsg->MsgLabel->mapTo(FoMsg, QPoint(0, 0));
        EXPECT_EQ(img.pixelColor(label + QPoint(2, 2)), cream) << kind;
        // The text is drawn in its colour.
        bool textColour = false;
        // The whole label area is scanned until one pixel has exactly the text colour; the loops
        // stop at the first match.
        for (int y = 0; y < FoMsg->MsgLabel->height() && !textColour; ++y)
            for (int x = 0; x < FoMsg->MsgLabel->width() && !textColour; ++x)
                textColour = img.pixelColor(label + QPoint(x, y)) == text;
        EXPECT_TRUE(textColour) << kind;
    }
}

// ZKInit runs with a program path and no arguments and must succeed without showing any box, which
// the recorder would report. Afterwards no message window exists, yet the configured 5000 ms is
// already in effect and written back together with the defaults.
TEST_F(Msg, TheStartUpReadsTheDisplaySettingsBeforeAnyMessage)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    // The start-up reads the display settings, so that the settings file holds them with their
    // defaults although no message was shown, and a configured value holds from then on.
    settings("Fehlermeldezeit=5000\r\n");
    testing_support::MessageRecorder boxes;
    ZKInitOptions options;
    options.programFile = "/opt/reri/bin/morvik";
    options.arguments = QStringList{};
    ASSERT_TRUE(ZKInit(options)) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(FoMsg, nullptr);
    EXPECT_EQ(Fehlermeldezeit, 5000);
    platform::MemIniFile ini(IniFilename);
    EXPECT_EQ(ini.readString("PROGRAMM", "Fehlermeldezeit", "-"), "5000");
    for (const char *key : {"FehlerAnzeige_X", "FehlerAnzeige_Y", "FehlerAnzeige_X1", "FehlerAnzeige_X2"})
        EXPECT_EQ(ini.readString("PROGRAMM", key, "-"), "0") << key;
    ZKFinalize();
}

// Each of the three pictures used by the window, error at index 0 and hint at index 1, must be 48
// by 64 pixels with at least one pixel that is not fully transparent.
TEST(MsgPictures, AreDrawnInTheirSize)
{
    for (int i = 0; i < 3; ++i) {
        const QImage img = MsgPicture(i).toImage();
        EXPECT_EQ(img.size(), QSize(48, 64));
        // something is drawn
        bool painted = false;
        for (int y = 0; y < img.height() && !painted; ++y)
            for (int x = 0; x < img.width() && !painted; ++x)
                painted = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << i;
    }
}

}  // namespace
