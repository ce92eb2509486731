// What every test binary does around its tests: a modal window nobody answers fails the test
// with its text instead of leaving the binary waiting, and the settings object a test leaves
// open is gone before the next test.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "modal.h"
#include "zklib_ini.h"

namespace {

// Shows a box in its modal loop; should the watch not close it, a late guard does.
int showUnansweredBox()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(60000);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Niemand antwortet hier"),
                    QMessageBox::Yes | QMessageBox::No);
    return box.exec();
}

}  // namespace

TEST(TestRun, AModalWindowNobodyAnswersFailsTheTestWithItsText)
{
    EXPECT_NONFATAL_FAILURE(showUnansweredBox(), "Niemand antwortet hier");
}

TEST(TestRun, AModalWindowTheTestAnswersIsNoFailure)
{
    testing_support::onModal([](QWidget *w) { static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Weiter?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.exec(), QMessageBox::Yes);
}

// Two tests in one process: the first reads the settings of its folder and leaves the settings
// object open; the second closes the settings of a folder of its own, which shows no box.
TEST(TestRun, DISABLED_LeavesTheSettingsOpen)
{
    testing_support::TempAppFolder app;
    app.useAsProgramFolder(QStringLiteral("PROG"));
    app.writeIni(QStringLiteral("[PROGRAMM]\r\n"));
    EXPECT_EQ(ReadIniInteger(QStringLiteral("PROGRAMM"), QStringLiteral("x"), 3), 3);
    ASSERT_NE(SettingsObject(), nullptr);
}

TEST(TestRun, DISABLED_ClosesTheSettingsOfItsOwnFolder)
{
    testing_support::TempAppFolder app;
    app.useAsProgramFolder(QStringLiteral("PROG"));
    app.writeIni(QStringLiteral("[PROGRAMM]\r\n"));
    CloseIni();
    OpenIni();
    EXPECT_EQ(SettingsObject()->fileName(), app.iniPath());
    CloseIni();
}

TEST(TestRun, ATestFindsNoSettingsObjectThatAnEarlierTestLeftOpen)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=TestRun.DISABLED_LeavesTheSettingsOpen:TestRun.DISABLED_ClosesTheSettingsOfItsOwnFolder")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << out.toStdString();
}
