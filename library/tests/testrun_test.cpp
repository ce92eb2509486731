// What every test binary does around its tests: a modal window nobody answers fails the test
// with its text instead of leaving the binary waiting, so do a window no answer names, a message
// the test did not name and an answer whose window never came; the settings object, the boxes
// that hold nothing, the environment and every hook and table a test leaves changed are put back
// before the next test.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

#include "appfolder.h"
#include "messagerecorder.h"
#include "modal.h"
#include "platform/msgbox.h"
#include "promptanswerer.h"
#include "zklib_eingabe.h"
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

// Runs tests of this binary in a process of its own; gives its exit code and output.
std::pair<int, QString> runOwnTests(const QString &filter, const QStringList &more = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            QStringList{QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter} + more);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return {-1, QStringLiteral("did not end within 120 s")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

}  // namespace

TEST(TestRun, AModalWindowNobodyAnswersFailsTheTestWithItsText)
{
    EXPECT_NONFATAL_FAILURE(showUnansweredBox(), "Niemand antwortet hier");
}

TEST(TestRun, AModalWindowTheTestAnswersIsNoFailure)
{
    testing_support::onModal("QMessageBox", [](QWidget *w) { static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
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

// Reading the messages names none of them: only the ones the test names pass.
TEST(TestRun, AMessageTheTestDidNotNameFailsIt)
{
    EXPECT_NONFATAL_FAILURE(
        {
            testing_support::MessageRecorder boxes;
            platform::showMessage(QStringLiteral("Niemand sieht hier hin"));
        },
        "Niemand sieht hier hin");
    EXPECT_NONFATAL_FAILURE(
        {
            testing_support::MessageRecorder boxes;
            platform::showMessage(QStringLiteral("Nur gelesen"));
            EXPECT_FALSE(boxes.texts().contains(QStringLiteral("Eine andere")));
            EXPECT_EQ(boxes.messages().size(), 1);
        },
        "Nur gelesen");
    EXPECT_NONFATAL_FAILURE(
        {
            testing_support::MessageRecorder boxes;
            platform::showMessage(QStringLiteral("Eine"));
            platform::showMessage(QStringLiteral("Zwei"));
            boxes.expect({QStringLiteral("Eine")});
        },
        "Zwei");
    EXPECT_NONFATAL_FAILURE(
        {
            testing_support::MessageRecorder boxes;
            platform::showMessage(QStringLiteral("Vor dem Leeren"));
            boxes.clear();
        },
        "Vor dem Leeren");
    testing_support::MessageRecorder boxes;
    platform::showMessage(QStringLiteral("Gesehen"));
    boxes.expect({QStringLiteral("Gesehen")});
    platform::showMessage(QStringLiteral("Danach: Fehler 7"));
    platform::showMessage(QStringLiteral("Gesehen"));
    boxes.expectStartingWith({QStringLiteral("Danach: "), QStringLiteral("Gesehen")});
}

// An answer waiting for one window takes no other: a box that comes meanwhile fails the test,
// and the answer still takes its own window afterwards.
TEST(TestRun, AnAnswerTakesOnlyTheWindowItNames)
{
    bool answered = false;
    testing_support::onModal(QStringLiteral("Gesucht"), [&](QWidget *w) {
        answered = true;
        w->close();
    });
    EXPECT_NONFATAL_FAILURE(showUnansweredBox(), "Niemand antwortet hier");
    EXPECT_FALSE(answered);
    QDialog wanted;
    wanted.setObjectName(QStringLiteral("Gesucht"));
    wanted.exec();
    EXPECT_TRUE(answered);
}

// A box nobody answers while an answerer waits for another question: it fails the test and is
// closed at once, it does not wait for the answerer (here: for its late guard).
TEST(TestRun, AWindowNoAnswererNamesFailsWhileAnAnswererWaits)
{
    PromptAnswerer answer(QStringLiteral("Eine andere Frage"));
    QElapsedTimer took;
    took.start();
    EXPECT_NONFATAL_FAILURE(showUnansweredBox(), "Niemand antwortet hier");
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_TRUE(answer.texts.isEmpty());
}

TEST(TestRun, AnAnswererAnswersOnlyItsOwnQuestion)
{
    PromptAnswerer answer(QStringLiteral("Weiter?"));
    const QString another = QStringLiteral("Alles löschen?");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(AskQuestion(another)), "Alles löschen?");
    EXPECT_TRUE(answer.texts.isEmpty());
    EXPECT_TRUE(AskQuestion(QStringLiteral("Weiter?")));
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Weiter?")});
}

// Each of these leaves something behind that the next test must not find.
TEST(TestRun, DISABLED_WaitsForAWindowThatNeverComes)
{
    testing_support::onModal("QMessageBox", [](QWidget *w) { w->close(); });
}

TEST(TestRun, DISABLED_LeavesABoxThatHoldsNothing)
{
    const platform::MessageHandler recorder = platform::setMessageHandler({});
    platform::showMessageWithoutWaiting({QStringLiteral("Steht noch da"), {}, platform::MsgIcon::Information, {}, {}});
    platform::setMessageHandler(recorder);
    QApplication::processEvents();
}

TEST(TestRun, DISABLED_FindsNoBoxThatHoldsNothing)
{
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            EXPECT_FALSE(box->isVisible()) << box->text().toStdString();
        }
    }
}

TEST(TestRun, DISABLED_SetsVariablesAndFails)
{
    qputenv("RERI_TEST_LEFT_BEHIND", "1");
    qputenv("HOME", "/nirgends");
    FAIL() << "ended early";
}

TEST(TestRun, DISABLED_FindsTheEnvironmentAsItWas)
{
    EXPECT_FALSE(qEnvironmentVariableIsSet("RERI_TEST_LEFT_BEHIND"));
    EXPECT_NE(qgetenv("HOME"), "/nirgends");
}

// Run repeated: each round must find the library as the first did.
TEST(TestRun, DISABLED_ChangesHooksAndTablesOfTheLibrary)
{
    testing_support::TempAppFolder app;
    app.useAsProgramFolder(QStringLiteral("PROG"));
    app.writeIni(QStringLiteral("[PROGRAMM]\r\n"));
    EXPECT_EQ(FindVariable(QStringLiteral("TestRun.Spur")), nullptr) << "a variable of an earlier round";
    {
        testing_support::MessageRecorder boxes;
        InitSettings();
        boxes.expect({});
    }
    SetVariable(QStringLiteral("TestRun.Spur"), 1, false, 0);
    SetKeyboardResetHook([] { throw std::runtime_error("keyboard"); });
    ReleaseSettingsObject();
}

TEST(TestRun, WhatATestLeavesBehindFailsItOrIsGoneBeforeTheNextTest)
{
    const auto [handlerExit, handlerOut] = runOwnTests(QStringLiteral("TestRun.DISABLED_WaitsForAWindowThatNeverComes"));
    EXPECT_NE(handlerExit, 0) << handlerOut.toStdString();
    EXPECT_TRUE(handlerOut.contains(QStringLiteral("its window never came"))) << handlerOut.toStdString();

    const auto [boxExit, boxOut] = runOwnTests(
        QStringLiteral("TestRun.DISABLED_LeavesABoxThatHoldsNothing:TestRun.DISABLED_FindsNoBoxThatHoldsNothing"));
    EXPECT_EQ(boxExit, 0) << boxOut.toStdString();
    EXPECT_TRUE(boxOut.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << boxOut.toStdString();

    const auto [environmentExit, environmentOut] =
        runOwnTests(QStringLiteral("TestRun.DISABLED_SetsVariablesAndFails:TestRun.DISABLED_FindsTheEnvironmentAsItWas"));
    EXPECT_NE(environmentExit, 0) << environmentOut.toStdString();
    EXPECT_TRUE(environmentOut.contains(QStringLiteral("[       OK ] TestRun.DISABLED_FindsTheEnvironmentAsItWas")))
        << environmentOut.toStdString();

    const auto [libraryExit, libraryOut] =
        runOwnTests(QStringLiteral("TestRun.DISABLED_ChangesHooksAndTablesOfTheLibrary"), {QStringLiteral("--gtest_repeat=3")});
    EXPECT_EQ(libraryExit, 0) << libraryOut.toStdString();
}
