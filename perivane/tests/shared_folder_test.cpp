// The tool bar as a process of a second account on a stand that several accounts share: the
// settings file, made by the first account, may be read but not written by it. Nobody answers
// anything; the autostart still starts the line.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <csignal>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "accounts.h"
#include "appfolder.h"
#include "embeddeddb.h"
#include "filemode.h"
#include "firebird/client.h"
#include "platform/textcodec.h"
#include "processes.h"
#include "wait.h"

using testing_support::Account;
using testing_support::AccountSandbox;
using testing_support::childrenOf;
using testing_support::commandLine;
using testing_support::processAlive;
using testing_support::programBinary;
using testing_support::waitFor;

namespace {

class SharedFolderToolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        perivaneBin = programBinary("perivane");
        morvikBin = programBinary("morvik");
        if (perivaneBin.isEmpty() || morvikBin.isEmpty())
            GTEST_SKIP() << "perivane or morvik is not built";
        {
            // The engine makes its lock folder when it is missing.
            testing_support::EmbeddedDb db(folder);
            db.database().disconnect();
        }
        sandbox = std::make_unique<AccountSandbox>(firebird::lockFolder());
        if (!sandbox->ok())
            GTEST_SKIP() << sandbox->skipLine().toStdString();
    }
    void TearDown() override
    {
        std::vector<qint64> pids = seen;
        if (perivane.state() != QProcess::NotRunning)
            pids.push_back(perivane.processId());
        for (qint64 pid : pids)
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        perivane.waitForFinished(5000);
    }

    QString perivaneBin, morvikBin;
    testing_support::TempAppFolder folder;
    std::unique_ptr<AccountSandbox> sandbox;
    QProcess perivane;
    std::vector<qint64> seen;
};

}  // namespace

TEST_F(SharedFolderToolBarTest, AnAccountThatMayNotWriteTheSettingsStartsItsLine)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();  // nothing listens there
    QString ini = QStringLiteral("[Programm]\r\nErfassungsprogramm=%1\r\nCOM_Logging=true\r\nStrang1=RERI22_1\r\n"
                                 "[RERI_DB]\r\nserver name=%2\r\n[RERI22_1]\r\nAktiv=1\r\nIPAdresse=127.0.0.1\r\nPort=%3\r\n")
                      .arg(morvikBin, folder.root() + "/keine.fdb")
                      .arg(port);
    folder.writeIni(ini);
    const QByteArray before = folder.readIni().toLatin1();

    // The folders as the README sets them up for the stand's group, made by another account
    // under the umask 022: its settings file is not writable for the group.
    const Account first{47201, 47201, {sandbox->firebirdGroup()}}, second{47202, 47202, {sandbox->firebirdGroup()}};
    const QString home = folder.root() + "/home";
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString out;
    ASSERT_TRUE(sandbox->asRoot(QStringLiteral("set -e; cd '%1'; chown -R %2:%3 soft run; chmod -R u+rwX,g+rwX soft run; "
                                               "find soft run -type d -exec chmod g+s {} +; chmod 0644 '%4'")
                                    .arg(folder.root(), QString::number(first.uid),
                                         QString::number(sandbox->firebirdGroup()), folder.iniPath()),
                                &out))
        << out.toStdString();
    testing_support::openPathFor(folder.root());
    testing_support::openPathFor(home, second.uid, second.gid);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home);
    env.remove("RERI_MESSAGE_LOG");  // real boxes, and nobody answers them
    perivane.setProcessEnvironment(env);
    perivane.setWorkingDirectory(folder.appPath());
    perivane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sandbox->start(perivane, second, perivaneBin, {});
    ASSERT_TRUE(perivane.waitForStarted(testing_support::kProcessWaitMs));

    // nsenter and setpriv become the tool bar: its controllers are children of this process.
    const qint64 pid = perivane.processId();
    const QByteArray line1 = (morvikBin + QChar(0) + "RERI22_1" + QChar(0)).toUtf8();
    qint64 morvik = 0;
    waitFor(
        [&] {
            for (qint64 child : childrenOf(pid)) {
                seen.push_back(child);
                if (commandLine(child) == line1)
                    morvik = child;
            }
            return morvik != 0 || perivane.state() != QProcess::Running;
        },
        testing_support::kProcessWaitMs);
    EXPECT_NE(morvik, 0) << "the autostart did not start the line";

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(perivane.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(perivane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(folder.readIni().toLatin1(), before);

    // The tool bar's log holds the failed save of the settings.
    QString log;
    QDirIterator it(folder.softPath(), {QStringLiteral("PERIVANE_*.Log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString text;
        platform::readCp1252File(it.next(), &text);
        log += text;
    }
    EXPECT_TRUE(log.contains("Fehler beim Schliessen von " + folder.iniPath() + ": Das Konto 47202 darf die Datei nicht "
                             "schreiben"))
        << log.toStdString();
}

// Two accounts of the stand follow the README's set-up of a shared application folder word for
// word and keep their umask 022. The first account's tool bar makes the settings file; the
// second one's saves it, and the first one's again. Everything the programs made below the
// software folder belongs to the group and is writable for it.
TEST_F(SharedFolderToolBarTest, TwoAccountsFollowingTheReadmeBothKeepWritingTheSettings)
{
    const testing_support::Umask umask022(022);
    const unsigned fb = sandbox->firebirdGroup();
    const Account first{47211, 47211, {fb}}, second{47212, 47212, {fb}};
    QString out;
    ASSERT_TRUE(sandbox->asRoot(QStringLiteral("set -e; cd '%1'; chgrp -R firebird soft; chmod -R g+rwX soft; "
                                               "find soft -type d -exec chmod g+s {} +")
                                    .arg(folder.root()),
                                &out))
        << out.toStdString();
    testing_support::openPathFor(folder.root());

    const auto run = [&](const Account &account) {
        const QString home = folder.root() + "/home" + QString::number(account.uid);
        QDir().mkpath(home);
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testing_support::openPathFor(home, account.uid, account.gid);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RERI_RUNTIME_DIR", home);
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", home);
        // The missing settings file's question is answered with its escape answer (go on).
        env.insert("RERI_MESSAGE_LOG", home + "/messages.log");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder.appPath());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sandbox->start(program, account, perivaneBin, {});
        ASSERT_TRUE(program.waitForStarted(testing_support::kProcessWaitMs));
        // Each save replaces the file by a new one of the saving account.
        EXPECT_TRUE(waitFor(
            [&] {
                return (QFileInfo::exists(folder.iniPath()) && QFileInfo(folder.iniPath()).ownerId() == account.uid) ||
                       program.state() != QProcess::Running;
            },
            testing_support::kProcessWaitMs));
        EXPECT_EQ(QFileInfo(folder.iniPath()).ownerId(), account.uid) << "account " << account.uid << " did not save";
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(testing_support::kProcessWaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        QFile shown(home + "/messages.log");
        const QString messages = shown.open(QIODevice::ReadOnly) ? QString::fromUtf8(shown.readAll()) : QString();
        EXPECT_FALSE(messages.contains("Fehler beim")) << messages.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(run(first));
    ASSERT_NO_FATAL_FAILURE(run(second));
    ASSERT_NO_FATAL_FAILURE(run(first));

    int made = 0;
    QDirIterator it(folder.softPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        if (S_ISLNK(st.st_mode))
            continue;
        ++made;
        EXPECT_EQ(st.st_gid, fb) << path.toStdString();
        EXPECT_TRUE(st.st_mode & S_IWGRP) << path.toStdString() << " " << std::oct << (st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            EXPECT_TRUE(st.st_mode & S_ISGID) << path.toStdString();
        }
    }
    EXPECT_GT(made, 5);
    EXPECT_TRUE(QFileInfo::exists(folder.configPath() + "/firebird")) << "the engine configuration was made";
}
