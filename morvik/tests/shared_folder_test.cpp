// The controller as a process on a stand that several accounts share, and at the very start of
// a run: an account that may not write the settings file, which another account of the stand
// made, still polls its PLC and stores its records with nobody there to answer anything; and a
// controller told to end in its first seconds leaves a whole log.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

#include "accounts.h"
#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/client.h"
#include "firebird/connection.h"
#include "firebird/statement.h"
#include "platform/textcodec.h"
#include "processes.h"
#include "wait.h"

using testing_support::Account;
using testing_support::AccountSandbox;
using testing_support::programBinary;
using testing_support::waitFor;

namespace {

// The text of every log below the folder.
QString logsBelow(const QString &folder)
{
    QString all;
    QDirIterator it(folder, {QStringLiteral("*.Log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString text;
        platform::readCp1252File(it.next(), &text);
        all += text;
    }
    return all;
}

// A controller of line RERI22_1 on a real database and a PLC stand-in that holds a running order
// with stored records.
class ControllerRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QProcess *p : {&controller, &sim}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The order in the database, the PLC with `records` of it stored, and the settings file.
    void prepare(int records)
    {
        morvik = programBinary("morvik");
        const QString plcsim = programBinary("plcsim");
        if (morvik.isEmpty() || plcsim.isEmpty())
            GTEST_SKIP() << "morvik or plcsim is not built";
        {
            firebird::Transaction tr(db.database());
            firebird::Statement st(tr, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, T_C, I_RM_MAX, "
                                       "I_RM_SUM_MAX, DAUER_GESAMT_STD, SPEICHERFREQ_GESAMT_MIN, ANZAHLDATENSAETZE) "
                                       "VALUES ('GETEILT', 'B00', 'RERI22_1', 'Versuch aktiv', 150, 0.5, 3, 1000, 60, 0)");
            st.executeAndCommit();
        }
        key = int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'GETEILT'"));
        db.database().disconnect();

        const int port = testing_support::startPlcStandIn(
            sim, {"--order", QString::number(key), "--records", QString::number(records), "--verbose"});
        ASSERT_GT(port, 0) << "the PLC stand-in did not start";
        app.writeIni("[PROGRAMM]\r\nCOM_Logging=true\r\n[RERI_DB]\r\nserver name=" + db.path() +
                     "\r\n[RERI22_1]\r\nIPAdresse=127.0.0.1\r\nPort=" + QString::number(port) +
                     "\r\nStatusFrequenz=300\r\n");
    }

    // The controller's environment: its boxes are real, on an offscreen screen, and nobody
    // answers them.
    QProcessEnvironment environment(const QString &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RERI_RUNTIME_DIR", app.runtimePath());
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", home);
        env.remove("RERI_MESSAGE_LOG");
        return env;
    }

    // What the PLC has been sent and has answered so far.
    const QByteArray &dialogue()
    {
        dialogue_ += sim.readAllStandardError();
        return dialogue_;
    }
    // The PLC has handed out every record and been polled twice since: the controller has
    // stored them.
    bool recordsFetched(int records)
    {
        const QByteArray &d = dialogue();
        if (d.count("<- D") < records)  // "D1;" for the first, then "D;" for the next
            return false;
        return d.mid(d.lastIndexOf("<- D")).count("<- Z;") >= 2;
    }

    qint64 scalar(const QString &sql)
    {
        firebird::Transaction tr(db.database());
        firebird::Statement st(tr, sql);
        st.execute();
        qint64 v = -1;
        if (st.fetch())
            v = st.value(0).toInt64();
        st.close();
        tr.commit();
        return v;
    }

    testing_support::TempAppFolder app;
    testing_support::EmbeddedDb db{app};
    QString morvik;
    int key = 0;
    QProcess sim, controller;
    QByteArray dialogue_;
};

// ---- A settings file the account may not write ----

class SharedFolderTest : public ControllerRun {
protected:
    void SetUp() override
    {
        db.database();  // the engine makes its lock folder when it is missing
        sandbox = std::make_unique<AccountSandbox>(firebird::lockFolder());
        if (!sandbox->ok())
            GTEST_SKIP() << sandbox->skipLine().toStdString();
    }
    Account member(unsigned uid) const { return {uid, uid, {sandbox->firebirdGroup()}}; }

    // The software folder set up for the stand's group as the README says (group firebird,
    // group-writable, folders with the set-group-id bit), made by account `owner`, whose
    // settings file is not writable for the group (made under the umask 022).
    void shareFolderMadeBy(const Account &owner)
    {
        const QString fb = QString::number(sandbox->firebirdGroup());
        QString out;
        ASSERT_TRUE(sandbox->asRoot(QStringLiteral("set -e; cd '%1'; chown -R %2:%3 soft run; chmod -R u+rwX,g+rwX soft run; "
                                                   "find soft run -type d -exec chmod g+s {} +; chmod 0644 '%4'")
                                        .arg(app.root(), QString::number(owner.uid), fb, app.iniPath()),
                                    &out))
            << out.toStdString();
        testing_support::openPathFor(app.root());
    }

    std::unique_ptr<AccountSandbox> sandbox;
};

// The second account of the stand starts its controller beside the first one's settings file,
// which it may read but not write. Nobody answers anything: the controller polls its PLC,
// stores every record, and its log holds each failed save of the settings, also the one at its
// end. The settings file stays the first account's, as it was.
TEST_F(SharedFolderTest, AnAccountThatMayNotWriteTheSettingsPollsItsPlcAndStoresTheRecords)
{
    constexpr int records = 6;
    ASSERT_NO_FATAL_FAILURE(prepare(records));
    if (IsSkipped())
        return;
    const Account first = member(47101), second = member(47102);
    const QString home = app.root() + "/home";
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(shareFolderMadeBy(first));
    testing_support::openPathFor(home, second.uid, second.gid);
    ASSERT_TRUE(QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::WriteGroup));
    const QByteArray settingsBefore = app.readIni().toLatin1();

    controller.setProcessEnvironment(environment(home));
    controller.setWorkingDirectory(app.appPath());
    controller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sandbox->start(controller, second, morvik, {"RERI22_1"});
    ASSERT_TRUE(controller.waitForStarted(testing_support::kProcessWaitMs));

    EXPECT_TRUE(waitFor([&] { return recordsFetched(records) || controller.state() != QProcess::Running; },
                        testing_support::kProcessWaitMs))
        << "the PLC is not polled: " << dialogue().toStdString();
    ASSERT_EQ(controller.state(), QProcess::Running);
    testing_support::endProcess(controller);
    EXPECT_EQ(controller.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(controller.exitCode(), 0);

    db.database().connect();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(key)), records);
    EXPECT_EQ(app.readIni().toLatin1(), settingsBefore);
    EXPECT_EQ(QFileInfo(app.iniPath()).ownerId(), first.uid);

    const QString log = logsBelow(app.softPath());
    const QString failed = "Fehler beim Schliessen von " + app.iniPath();
    EXPECT_TRUE(log.contains(failed + ": Das Konto 47102 darf die Datei nicht schreiben (Eigentümer 47101, "))
        << log.toStdString();
    // The save at the end, after the window position was written, is logged after the PLC's
    // last telegram.
    EXPECT_GT(log.lastIndexOf(failed), log.lastIndexOf(";I         ;")) << log.toStdString();
    EXPECT_TRUE(log.contains("Closed Logfile")) << log.toStdString();
}

// A settings file the account may not even read ends the controller at its start, as ever; the
// reason also goes to standard error, for a controller that the tool bar or a script started.
TEST_F(SharedFolderTest, ASettingsFileTheAccountMayNotReadEndsTheStartAndSaysWhyOnStandardError)
{
    morvik = programBinary("morvik");
    if (morvik.isEmpty())
        GTEST_SKIP() << "morvik is not built";
    app.writeIni("[RERI22_1]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n");
    const Account first = member(47121), second = member(47122);
    const QString home = app.root() + "/home";
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_NO_FATAL_FAILURE(shareFolderMadeBy(first));
    ASSERT_TRUE(QFile::setPermissions(app.iniPath(), QFile::ReadOwner | QFile::WriteOwner));
    testing_support::openPathFor(home, second.uid, second.gid);

    QProcessEnvironment env = environment(home);
    env.insert("RERI_MESSAGE_LOG", home + "/messages.log");  // the halt's box is answered
    controller.setProcessEnvironment(env);
    controller.setWorkingDirectory(app.appPath());
    sandbox->start(controller, second, morvik, {"RERI22_1"});
    ASSERT_TRUE(controller.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(controller.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(controller.readAllStandardError());
    EXPECT_TRUE(err.contains("Fehler in IniFile " + app.iniPath() + ": Das Konto 47122 darf die Datei nicht lesen "
                             "(Eigentümer 47121, Gruppe firebird, Rechte -rw-------)"))
        << err.toStdString();
    QFile shown(home + "/messages.log");
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(shown.readAll()), "Fehler in IniFile\n");
}

// ---- The end request in the first seconds of a run ----

enum class Moment { Connecting, Polled, RecordsFetched };

struct EndCase {
    const char *name;
    Moment moment;
    int signal;
};

void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

class ControllerEndTest : public ControllerRun, public ::testing::WithParamInterface<EndCase> {};

// A controller that a terminal's Ctrl+C or the system's SIGTERM ends at a moment of its start
// ends normally, and its log holds every telegram sent before the request, then its end; a
// connect that the end comes into is no refusal of the database.
TEST_P(ControllerEndTest, TheLogHoldsEveryLineBeforeTheRequestAndTheEnd)
{
    constexpr int records = 3;
    ASSERT_NO_FATAL_FAILURE(prepare(records));
    if (IsSkipped())
        return;
    const QString home = app.root() + "/home";
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    controller.setProcessEnvironment(environment(home));
    controller.setWorkingDirectory(app.appPath());
    controller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    controller.start(morvik, {"RERI22_1"});
    ASSERT_TRUE(controller.waitForStarted(testing_support::kProcessWaitMs));

    const auto reached = [&] {
        switch (GetParam().moment) {
        case Moment::Connecting:
            // The engine's configuration is made right before the start connects.
            return QFileInfo::exists(app.configPath() + "/firebird");
        case Moment::Polled:
            return dialogue().contains("<- Z;");
        case Moment::RecordsFetched:
            return recordsFetched(records);
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return reached() || controller.state() != QProcess::Running; },
                        testing_support::kProcessWaitMs));
    ASSERT_EQ(controller.state(), QProcess::Running);
    ::kill(pid_t(controller.processId()), GetParam().signal);
    const int sentBefore = int(dialogue().count("<- "));
    ASSERT_TRUE(controller.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(controller.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(controller.exitCode(), 0);

    const QString log = logsBelow(app.softPath());
    EXPECT_TRUE(log.contains(";LOG       ;Open Logfile ")) << log.toStdString();
    const QStringList lines = log.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(";LOG       ;Closed Logfile ")) << log.toStdString();
    EXPECT_GE(int(log.count(";O         ;")), sentBefore) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(";Info      ;Programmende angefordert (%1)")
                                 .arg(GetParam().signal == SIGINT ? "SIGINT" : "SIGTERM")))
        << log.toStdString();
    EXPECT_FALSE(log.contains("fehlgeschlagen")) << log.toStdString();
    if (GetParam().moment == Moment::RecordsFetched) {
        db.database().connect();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(key)), records);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, ControllerEndTest,
                         ::testing::Values(EndCase{"terminated_while_connecting", Moment::Connecting, SIGTERM},
                                           EndCase{"interrupted_while_connecting", Moment::Connecting, SIGINT},
                                           EndCase{"interrupted_after_the_first_poll", Moment::Polled, SIGINT},
                                           EndCase{"terminated_with_the_records_fetched", Moment::RecordsFetched, SIGTERM}),
                         [](const ::testing::TestParamInfo<EndCase> &i) { return std::string(i.param.name); });

}  // namespace
