// A controller started while its database cannot be reached, with real processes: the refusal is
// shown once without holding the controller, and the controller comes to the database later on
// its own.
#include <QFile>
#include <QProcess>

#include "dbfixture.h"
#include "processes.h"
#include "wait.h"

using testing_support::programBinary;
using testing_support::waitFor;

namespace {

// An administrator's isql-fb holds the file for itself while the controller starts; the PLC
// holds a running order with stored records. Once the tool has let the file go, the controller
// loads the PLC's order and fetches every record, without a restart.
class LateConnectionTest : public DbTest {
protected:
    void TearDown() override
    {
        for (QProcess *p : {&controller, &isql, &sim}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Starts the PLC stand-in with records stored for a running order, the engine that holds
    // the file, and the controller. With messageLog, boxes go into that file; without, the
    // controller shows its real boxes and nobody answers them.
    void startHeld(int records, const QString &messageLog)
    {
        const QString morvik = programBinary("morvik"), plcsim = programBinary("plcsim");
        if (morvik.isEmpty() || plcsim.isEmpty())
            GTEST_SKIP() << "morvik or plcsim is not built";
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, T_C, I_RM_MAX, I_RM_SUM_MAX, DAUER_GESAMT_STD, "
             "SPEICHERFREQ_GESAMT_MIN, ANZAHLDATENSAETZE) VALUES ('SPAET', 'B00', 'RERI22_1', 'Versuch aktiv', 150, 0.5, "
             "3, 1000, 60, 0)");
        key = int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'SPAET'").toInt64());
        conn().disconnect();

        const int port = testing_support::startPlcStandIn(
            sim, {"--order", QString::number(key), "--records", QString::number(records), "--verbose"});
        ASSERT_GT(port, 0) << "the PLC stand-in did not start";

        ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));
        app.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n[PROGRAMM]\r\nAutostart_Strang=0\r\n[RERI22_1]\r\n"
                     "IPAdresse=127.0.0.1\r\nPort=" + QString::number(port) + "\r\nStatusFrequenz=500\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RERI_RUNTIME_DIR", app.runtimePath());
        env.remove("RERI_MESSAGE_LOG");
        if (!messageLog.isEmpty())
            env.insert("RERI_MESSAGE_LOG", messageLog);
        controller.setProcessEnvironment(env);
        controller.setWorkingDirectory(app.appPath());
        controller.start(morvik, {"RERI22_1"});
        ASSERT_TRUE(controller.waitForStarted(testing_support::kProcessWaitMs));
    }

    void release()
    {
        isql.write("QUIT;\n");
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
        conn().connect();
    }

    qint64 stored() { return scalar("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(); }
    // Every record of the PLC stored and counted in the order (the controller writes the
    // order's count in a transaction after the record's).
    bool fetched(qint64 records) { return stored() == records && counted() == records; }
    qint64 counted() { return scalar("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(); }

    void endController()
    {
        testing_support::endProcess(controller);
        EXPECT_EQ(controller.exitStatus(), QProcess::NormalExit);
    }

    int key = 0;
    QProcess sim, isql, controller;
};

}  // namespace

TEST_F(LateConnectionTest, ControllerStartedWhileTheFileIsHeldComesToItLater)
{
    const QString messages = app.root() + "/messages.log";
    ASSERT_NO_FATAL_FAILURE(startHeld(4, messages));
    auto shown = [&] {
        QFile f(messages);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return shown().contains("fehlgeschlagen"); }, testing_support::kProcessWaitMs))
        << "the start was not refused: " << shown().toStdString();

    ASSERT_NO_FATAL_FAILURE(release());
    EXPECT_TRUE(waitFor([&] { return fetched(4); }, testing_support::kProcessWaitMs));
    EXPECT_EQ(stored(), 4);
    EXPECT_EQ(counted(), 4);
    EXPECT_EQ(shown().count("fehlgeschlagen"), 1) << "the refusal is shown once: " << shown().toStdString();
    endController();
}

// A stand nobody attends (started overnight by the tool bar's autostart): the real box of the
// refusal is shown and nobody answers it. The controller still polls its PLC while the file is
// held, fetches the records once the file is free, and its log holds the refusal.
TEST_F(LateConnectionTest, UnattendedControllerPollsItsPlcAndComesToTheFileLater)
{
    ASSERT_NO_FATAL_FAILURE(startHeld(10, QString()));
    QByteArray dialogue;
    ASSERT_TRUE(waitFor(
        [&] {
            dialogue += sim.readAllStandardError();
            return dialogue.count("<- Z;") >= 3;
        },
        testing_support::kProcessWaitMs))
        << "the PLC is not polled while the file is held: " << dialogue.toStdString();

    ASSERT_NO_FATAL_FAILURE(release());
    EXPECT_TRUE(waitFor([&] { return fetched(10); }, testing_support::kProcessWaitMs));
    EXPECT_EQ(stored(), 10);
    EXPECT_EQ(counted(), 10);
    endController();
    // The log is written out at the program's end at the latest.
    EXPECT_EQ(app.logTexts().count("fehlgeschlagen"), 1) << app.logTexts().toStdString();
    // The refusal's box has left; the log keeps the refusal and the connection after it.
    EXPECT_TRUE(app.logTexts().contains("Verbindung zur Datenbank " + db.path() + " hergestellt"))
        << app.logTexts().toStdString();
    EXPECT_GT(app.logTexts().indexOf("hergestellt"), app.logTexts().indexOf("fehlgeschlagen"));
}

// The tool bar started while an administrator's isql-fb holds the file and nobody uses it:
// once the file is free it attaches by itself, without a person's action, and its log holds
// the refusal and the connection after it.
TEST_F(DbTest, ToolBarStartedWhileTheFileIsHeldComesToItLater)
{
    const QString perivane = programBinary("perivane");
    if (perivane.isEmpty())
        GTEST_SKIP() << "perivane is not built";
    conn().disconnect();
    QProcess isql, toolBar;
    ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));
    // No test line to start: the tool bar alone.
    app.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n[PROGRAMM]\r\nAutostart_Strang=0\r\n");
    const QString messages = app.root() + "/messages.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", app.runtimePath());
    env.insert("RERI_MESSAGE_LOG", messages);
    toolBar.setProcessEnvironment(env);
    toolBar.setWorkingDirectory(app.appPath());
    toolBar.setProcessChannelMode(QProcess::ForwardedChannels);
    toolBar.start(perivane, {});
    ASSERT_TRUE(toolBar.waitForStarted(testing_support::kProcessWaitMs));
    const auto shown = [&] {
        QFile f(messages);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return shown().contains("fehlgeschlagen"); }, testing_support::kProcessWaitMs))
        << "the start was not refused: " << shown().toStdString();

    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
    conn().connect();
    const auto others = [&] {
        return scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                      "AND MON$SYSTEM_FLAG = 0")
            .toInt64();
    };
    EXPECT_TRUE(waitFor([&] { return others() >= 1; }, testing_support::kProcessWaitMs))
        << "the tool bar did not come to the database";
    conn().disconnect();
    testing_support::endProcess(toolBar);
    EXPECT_EQ(toolBar.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shown().count("fehlgeschlagen"), 1) << "the refusal is shown once: " << shown().toStdString();
    const QString log = app.logTexts();
    EXPECT_TRUE(log.contains("Verbindung zur Datenbank " + db.path() + " hergestellt")) << log.toStdString();
    EXPECT_GT(log.indexOf("hergestellt"), log.indexOf("fehlgeschlagen")) << log.toStdString();
}
