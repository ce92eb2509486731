// The start-up splash: its setting, its texts, the busy cursor, and the end of it.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "messagerecorder.h"
#include "zklib_ini.h"
#include "zklib_startup_kelbrand.h"

using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

// Each test calls start first; TearDown then hides the splash and releases the settings object, so
// a failed assertion still leaves no splash or open settings for the next test.
class SplashTest : public ::testing::Test {
protected:
    // The ini text goes into a temporary program folder and the project, product name and build
    // are set before InitStartupKelbrand, which reads the Showbootlogo setting from that ini.
    void start(const QString &settings, const QString &projekt = {})
    {
        folder.useAsProgramFolder("PERIVANE");
        folder.writeIni(settings);
        Projekt = projekt;
        produkname = "PERIVANE";
        Buildinfo = "build 1.0.0.1";
        InitStartupKelbrand();
    }
    void TearDown() override
    {
        HideStartupScreen();
        ReleaseSettingsObject();
    }
    TempAppFolder folder;
    MessageRecorder messages;
};

}  // namespace

TEST_F(SplashTest, WithoutTheKeyNoSplashButTheBusyCursorUntilHidden)
{
    // No Showbootlogo key here: the splash counts as switched off, and init writes the key back
    // into the ini.
    start("[PROGRAMM]\r\nDebugModus=0\r\n");
    EXPECT_TRUE(StartupScreenSwitchedOff());
    EXPECT_TRUE(folder.readIni().contains("Showbootlogo="));  // written back with its default

    // Switched off, Show makes no window but still sets the wait cursor, which only Hide removes.
    ShowStartupScreen();
    EXPECT_EQ(FoStartupKelbrand, nullptr);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    HideStartupScreen();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SplashTest, ShowsProjectOrProductNameWithTheBuildAndGoesWhenHidden)
{
    struct Case {
        QString projekt;
        QString text;
    } const cases[] = {
        {"", "PERIVANE\r\nbuild 1.0.0.1"},
        {"Linie 3", "Linie 3\r\nbuild 1.0.0.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projekt.toStdString());
        // start runs again for each case; the Hide at the end of the loop body clears the splash
        // and cursor so the second case begins without them.
        start("[Programm]\r\nShowbootlogo=1\r\n", c.projekt);
        EXPECT_FALSE(StartupScreenSwitchedOff());
        ShowStartupScreen();
        ASSERT_NE(FoStartupKelbrand, nullptr);
        TFoStartupKelbrand *splash = FoStartupKelbrand;
        EXPECT_TRUE(splash->isVisible());
        EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
        // A fixed 334 by 206 frameless window, centred on the primary screen; the progress bar
        // starts hidden with a maximum of 100.
        EXPECT_EQ(splash->size(), QSize(334, 206));
        EXPECT_EQ(splash->frameGeometry().center(), QApplication::primaryScreen()->geometry().center());
        EXPECT_EQ(splash->findChild<QLabel *>("Programmlabel")->text(), c.text);
        EXPECT_EQ(splash->findChild<QLabel *>("ActivityLabel")->text(), "");
        QProgressBar *bar = splash->findChild<QProgressBar *>("ProgressBar");
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // A second call keeps the one splash.
        ShowStartupScreen();
        EXPECT_EQ(FoStartupKelbrand, splash);

        HideStartupScreen();
        EXPECT_EQ(FoStartupKelbrand, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Neither case may raise a message box.
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SplashTest, HideWithoutShowOnlyResetsTheCursor)
{
    start("[Programm]\r\nShowbootlogo=1\r\n");
    // The cursor is set by hand with no splash shown, so this checks that Hide restores it anyway.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    HideStartupScreen();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(FoStartupKelbrand, nullptr);
}

TEST_F(SplashTest, LabelsTakeTheHighlightColourWhileTheMouseIsOverThem)
{
    start("[Programm]\r\nShowbootlogo=1\r\n");
    ShowStartupScreen();
    QLabel *label = FoStartupKelbrand->Programmlabel;
    QEvent enter(QEvent::Enter);
    // Enter sets the label's text colour to the application's highlight colour; Leave puts back
    // the normal window text colour.
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Highlight));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
}
