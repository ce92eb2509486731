// A controller started while its database cannot be reached, with real processes: the refusal is
// shown once, and the controller comes to the database later on its own.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "dbfixture.h"
#include "processes.h"
#include "wait.h"
#include "zklib_delay.h"

using testing_support::programBinary;

// An administrator's isql-fb holds the file for itself while the controller starts; the PLC
// holds a running order with four stored records. Once the tool has let the file go, the
// controller loads the PLC's order and fetches every record, without a restart.
TEST_F(DbTest, ControllerStartedWhileTheFileIsHeldComesToItLater)
{
    const QString morvik = programBinary("morvik"), plcsim = programBinary("plcsim");
    if (morvik.isEmpty() || plcsim.isEmpty())
        GTEST_SKIP() << "morvik or plcsim is not built";
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, T_C, I_RM_MAX, I_RM_SUM_MAX, DAUER_GESAMT_STD, "
         "SPEICHERFREQ_GESAMT_MIN, ANZAHLDATENSAETZE) VALUES ('SPAET', 'B00', 'RERI22_1', 'Versuch aktiv', 150, 0.5, 3, "
         "1000, 60, 0)");
    const int key = int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'SPAET'").toInt64());
    conn().disconnect();

    QProcess sim;
    sim.start(plcsim, {"--port", "0", "--order", QString::number(key), "--records", "4"});
    ASSERT_TRUE(sim.waitForReadyRead(testing_support::kProcessWaitMs));
    const QByteArray listening = sim.readAllStandardOutput();
    const int port = listening.mid(listening.lastIndexOf(':') + 1).trimmed().toInt();
    ASSERT_GT(port, 0) << listening.toStdString();

    QProcess isql;
    ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));
    app.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n[PROGRAMM]\r\nAutostart_Strang=0\r\n[RERI22_1]\r\n"
                 "IPAdresse=127.0.0.1\r\nPort=" + QString::number(port) + "\r\nStatusFrequenz=500\r\n");
    const QString messages = app.root() + "/messages.log";
    QProcess controller;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", app.runtimePath());
    env.insert("RERI_MESSAGE_LOG", messages);
    controller.setProcessEnvironment(env);
    controller.setWorkingDirectory(app.appPath());
    controller.start(morvik, {"RERI22_1"});
    ASSERT_TRUE(controller.waitForStarted(testing_support::kProcessWaitMs));
    auto shown = [&] {
        QFile f(messages);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QElapsedTimer t;
    t.start();
    while (!shown().contains("fehlgeschlagen") && t.elapsed() < testing_support::kProcessWaitMs)
        DelayMs(50);
    ASSERT_TRUE(shown().contains("fehlgeschlagen")) << "the start was not refused: " << shown().toStdString();

    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
    conn().connect();
    auto stored = [&] { return scalar("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(); };
    t.restart();
    while (stored() < 4 && t.elapsed() < 30000)
        DelayMs(200);
    EXPECT_EQ(stored(), 4);
    EXPECT_EQ(scalar("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(), 4);
    EXPECT_EQ(shown().count("fehlgeschlagen"), 1) << "the refusal is shown once: " << shown().toStdString();

    testing_support::endProcess(controller);
    EXPECT_EQ(controller.exitStatus(), QProcess::NormalExit);
    sim.kill();
    sim.waitForFinished(5000);
}
