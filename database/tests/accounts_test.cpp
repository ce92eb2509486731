// Several Unix accounts on one database: the engine's lock folder and its lock files, the
// refusal of an account that cannot use them, and Firebird's tools beside the programs.
//
// The accounts run in a private mount namespace with a lock folder of its own (see
// testing/accounts.h); the machine's lock folder is never changed.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts.h"
#include "dbfixture.h"
#include "firebird/client.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "processes.h"
#include "wait.h"

using testing_support::Account;
using testing_support::AccountSandbox;

namespace {

class AccountsTest : public DbTest {
protected:
    void SetUp() override
    {
        conn();  // the engine creates its lock folder when it is missing
        sandbox = std::make_unique<AccountSandbox>(firebird::lockFolder());
        if (!sandbox->ok())
            GTEST_SKIP() << sandbox->skipLine().toStdString();
        ASSERT_TRUE(bin.isValid());
        testing_support::openPathFor(bin.path());
        // The accounts run copies: the build folder may be closed to them.
        peer = copyProgram(QStringLiteral(RERIDB_PEER));
        QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                             | QFile::ReadOther | QFile::WriteOther);
        testing_support::openPathFor(db.path());
    }

    QString copyProgram(const QString &path)
    {
        const QString copy = bin.filePath(QFileInfo(path).fileName());
        if (!QFileInfo::exists(copy)) {
            EXPECT_TRUE(QFile::copy(path, copy)) << path.toStdString();
        }
        return copy;
    }

    Account member(unsigned uid) const { return {uid, uid, {sandbox->firebirdGroup()}}; }
    static Account outsider(unsigned uid) { return {uid, uid, {}}; }

    // A folder of the account's own, as an application folder of a program it runs.
    QString folderOf(const Account &a)
    {
        const QString f = app.root() + "/account" + QString::number(a.uid);
        QDir().mkpath(f + "/Config");
        testing_support::openPathFor(f, a.uid, a.gid);
        return f;
    }

    // Starts the peer as the account: it sets up the engine in <folder>/Config as a program of
    // that application folder does and stores records first..last of the order (in the test's
    // database file unless another is given).
    std::unique_ptr<QProcess> startRecords(const Account &a, int key, int first, int last, const QString &file = {})
    {
        auto p = std::make_unique<QProcess>();
        sandbox->start(*p, a, peer,
                       {file.isEmpty() ? db.path() : file, "records", folderOf(a) + "/Config", QString::number(key), QString::number(first),
                        QString::number(last)});
        EXPECT_TRUE(p->waitForStarted(testing_support::kProcessWaitMs));
        return p;
    }

    qint64 rowsOf(int key)
    {
        return scalar("SELECT COUNT(DISTINCT SATZNR) FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64();
    }

    QByteArray dbDigest() const
    {
        QFile f(db.path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }

    struct LumoraRun {
        bool notBuilt = false;
        QString shown;    // the program's messages
        QString logged;   // its day logs
        QString iniPath;  // its settings file after the run
    };
    // Runs a copy of the evaluation program as the account in an application folder of the
    // account's own with the settings ini, until it has shown `awaited` (or ended, or 30 s
    // passed), then ends it.
    LumoraRun runLumora(const Account &account, const QString &ini, const QString &awaited)
    {
        LumoraRun run;
        const QString built = testing_support::programBinary("lumora");
        if (built.isEmpty()) {
            run.notBuilt = true;
            return run;
        }
        const QString lumora = copyProgram(built);
        const QString own = folderOf(account) + "/lumora" + QString::number(++runs_);
        const QString stand = own + "/soft/stand";
        QDir().mkpath(stand + "/Config");
        QDir().mkpath(own + "/run");
        run.iniPath = stand + "/Config/KELBRAND.INI";
        {
            QFile f(run.iniPath);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini.toLatin1());
        }
        testing_support::openPathFor(own, account.uid, account.gid);
        QFile::setPermissions(own + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RERI_RUNTIME_DIR", own + "/run");
        env.insert("RERI_MESSAGE_LOG", own + "/messages.log");
        env.insert("HOME", own);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", own + "/run");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(stand);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sandbox->start(program, account, lumora, {});
        EXPECT_TRUE(program.waitForStarted(testing_support::kProcessWaitMs));
        QElapsedTimer t;
        t.start();
        while (!run.shown.contains(awaited) && program.state() == QProcess::Running &&
               t.elapsed() < testing_support::kProcessWaitMs) {
            program.waitForFinished(100);
            QFile f(own + "/messages.log");
            if (f.open(QIODevice::ReadOnly))
                run.shown = QString::fromUtf8(f.readAll());
        }
        testing_support::endProcess(program);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        QDirIterator logs(own + "/soft", {"*.Log"}, QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QString text;
            platform::readCp1252File(logs.next(), &text);
            run.logged += text;
        }
        return run;
    }

    static QString fbtool() { return testing_support::EmbeddedDb::sourceDir() + "/scripts/fbtool.sh"; }

    QTemporaryDir bin;
    QString peer;
    std::unique_ptr<AccountSandbox> sandbox;
    int runs_ = 0;
};

// "stored N failed M" of a peer that ended normally.
int storedBy(QProcess &p)
{
    EXPECT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(out.endsWith(" failed 0")) << out.toStdString() << err.toStdString();
    return out.section(QLatin1Char(' '), 1, 1).toInt();
}

// The commands of a refusal's remedy, in their order: every "(sudo ...)" after "Abhilfe:",
// split at " und ".
QStringList remedyCommands(const QString &refusal)
{
    QStringList commands;
    const qsizetype at = refusal.indexOf(QStringLiteral("Abhilfe:"));
    if (at < 0)
        return commands;
    static const QRegularExpression group(QStringLiteral(R"(\((sudo [^()]*)\))"));
    for (auto it = group.globalMatch(refusal.mid(at)); it.hasNext();)
        commands << it.next().captured(1).split(QStringLiteral(" und "));
    return commands;
}

}  // namespace

// Two operator accounts of group firebird and root's isql-fb, started through the tool script
// from a shell that exports a lock folder of its own, on one file at the same time.
TEST_F(AccountsTest, TwoAccountsOfGroupFirebirdAndRootsToolStoreEveryRecordInOneFile)
{
    const int a = insertOrder("A1"), b = insertOrder("B1"), c = insertOrder("C1");
    conn().disconnect();
    constexpr int n = 300, m = 150;
    const QString scriptFile = app.root() + "/rows.sql";
    writeIsqlRecords(scriptFile, c, m);

    auto first = startRecords(member(2001), a, 1, n);
    auto second = startRecords(member(2002), b, 1, n);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD_LOCK", app.root() + "/own-lock");
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    sandbox->start(tool, Account{}, "bash",
                   {fbtool(), "-a", app.appPath(), "isql-fb", "-q", "-b", "-user", "SYSDBA", "-i", scriptFile, db.path()});
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString toolOut = QString::fromLocal8Bit(tool.readAll());
    EXPECT_EQ(tool.exitCode(), 0) << toolOut.toStdString();
    EXPECT_TRUE(toolOut.contains("FIREBIRD_LOCK")) << "the script says that it leaves the exported folder aside";
    EXPECT_EQ(storedBy(*first), n);
    EXPECT_EQ(storedBy(*second), n);
    EXPECT_FALSE(QFileInfo::exists(app.root() + "/own-lock"));

    conn().connect();
    EXPECT_EQ(rowsOf(a), n);
    EXPECT_EQ(rowsOf(b), n);
    EXPECT_EQ(rowsOf(c), m);
    conn().disconnect();
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("bash", {fbtool(), "-a", app.appPath(), "gfix", "-v", "-full", "-user", "SYSDBA", db.path()});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_EQ(check.readAll().trimmed(), "") << "gfix finds the file whole";
}

// An account that cannot use the lock folder or a lock file in it is refused with the reason
// and the remedy, and leaves the folder and the database as they were.
TEST_F(AccountsTest, AnAccountThatCannotUseTheLockFolderIsRefusedWithTheRemedy)
{
    const QString folder = firebird::lockFolder();
    struct Case {
        const char *name;
        Account account;
        QString prepare;  // shell, as root in the sandbox's lock folder
        QStringList expected;
    } cases[] = {
        {"account outside group firebird", outsider(2003), "",
         {"Das Konto 2003 hat keinen Zugriff auf den Sperrordner " + folder, "Gruppe firebird, Rechte drwxrwx---",
          "sudo adduser 2003 firebird"}},
        {"lock file of another group", member(2002), "touch fb_init && chown 2001:2001 fb_init && chmod 660 fb_init",
         {"Das Konto 2002 hat keinen Zugriff auf die Sperrdatei fb_init im Sperrordner " + folder,
          "Eigentümer 2001, Gruppe 2001, Rechte -rw-rw----", "den Ordner " + folder + " löschen (sudo rm -r " + folder + ")"}},
        {"folder closed to its group", member(2002), "rm -f fb_init && chmod 0700 .",
         {"Das Konto 2002 hat keinen Zugriff auf den Sperrordner " + folder, "sudo rm -r " + folder}},
    };
    conn().disconnect();
    const QByteArray before = dbDigest();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        ASSERT_TRUE(sandbox->asRoot("cd '" + folder + "' && " + (c.prepare.isEmpty() ? QString("true") : c.prepare), &out))
            << out.toStdString();
        const QStringList listed = sandbox->listing();
        auto p = startRecords(c.account, 1, 1, 1);
        ASSERT_TRUE(p->waitForFinished(testing_support::kProcessWaitMs));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(p->exitCode(), 3);
        EXPECT_TRUE(err.startsWith("Verbindung zur Datenbank " + db.path() + " fehlgeschlagen\n")) << err.toStdString();
        for (const QString &e : c.expected)
            EXPECT_TRUE(err.contains(e)) << e.toStdString() << "\n" << err.toStdString();
        EXPECT_FALSE(err.contains("Datenbankdatei")) << "the database file is not the cause";
        EXPECT_EQ(sandbox->listing(), listed) << "nothing written into the lock folder";
    }
    EXPECT_EQ(dbDigest(), before);
}

// The engine creates each lock file for its own account (mode 0600) and hands it to the group
// a moment later. An account that comes in between is not refused with the remedy of a state
// that holds (end everything, delete the folder): it opens the database once the file is handed
// over.
TEST_F(AccountsTest, ALockFileHandedToTheGroupAMomentLaterIsWaitedFor)
{
    const QString folder = firebird::lockFolder();
    const int key = insertOrder("H1");
    conn().disconnect();
    QString out;
    ASSERT_TRUE(sandbox->asRoot("cd '" + folder + "' && touch fb_init && chown 2001:" +
                                    QString::number(sandbox->firebirdGroup()) + " fb_init && chmod 0600 fb_init",
                                &out))
        << out.toStdString();
    QProcess handOver;
    sandbox->start(handOver, Account{}, "sh", {"-c", "sleep 1 && chmod 0660 '" + folder + "/fb_init'"});
    auto p = startRecords(member(2002), key, 1, 1);
    EXPECT_EQ(storedBy(*p), 1);
    ASSERT_TRUE(handOver.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(handOver.exitCode(), 0);
}

// A file in the place of the lock folder: the folder is given through FIREBIRD_LOCK, which only
// a tool honours, since a file cannot lie over the machine's folder.
TEST_F(DbTest, AFileInThePlaceOfTheLockFolderIsNamedWithTheRemedy)
{
    const QString file = app.root() + "/lock";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD_LOCK", file);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RERIDB_PEER), {db.path(), "count"});
    ASSERT_TRUE(p.waitForFinished(testing_support::kProcessWaitMs));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(err.contains("An der Stelle des Sperrordners " + file + " der Datenbank-Engine steht eine Datei, kein Ordner."))
        << err.toStdString();
    EXPECT_TRUE(err.contains("die Datei " + file + " löschen")) << err.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// The evaluation program started by an account outside group firebird: the German refusal in
// its message and in its day log, and nothing else written.
TEST_F(AccountsTest, AProgramOfAnAccountOutsideTheGroupShowsAndLogsTheRefusal)
{
    const Account operatorAccount = outsider(2003);
    conn().disconnect();
    const QByteArray before = dbDigest();
    const QStringList listed = sandbox->listing();

    const QString expected = "Das Konto 2003 hat keinen Zugriff auf den Sperrordner " + firebird::lockFolder();
    const LumoraRun run = runLumora(operatorAccount, QStringLiteral("[RERI_DB]\r\nserver name=%1\r\n").arg(db.path()),
                                    expected);
    if (run.notBuilt)
        GTEST_SKIP() << "lumora is not built";
    EXPECT_TRUE(run.shown.contains(expected)) << run.shown.toStdString();
    EXPECT_TRUE(run.shown.contains("sudo adduser 2003 firebird")) << run.shown.toStdString();
    EXPECT_TRUE(run.logged.contains(expected)) << run.logged.toStdString();
    EXPECT_EQ(sandbox->listing(), listed) << "nothing written into the lock folder";
    EXPECT_EQ(dbDigest(), before);
}

// A database file in a folder that the account may not enter exists for the program all the
// same: it keeps the configured name (the settings file of a shared application folder keeps it
// for every account), and the refusal names the folder with its owner, group and mode.
TEST_F(AccountsTest, ADatabaseInAFolderTheAccountCannotEnterKeepsItsNameAndTheRefusalNamesTheFolder)
{
    conn().disconnect();
    const QString closed = app.root() + "/geschlossen";
    ASSERT_TRUE(QDir().mkpath(closed + "/db"));
    const QString file = closed + "/db/reri.fdb";
    ASSERT_TRUE(QFile::copy(db.path(), file));
    const QString other = app.root() + "/andere.fdb";  // RERI517db's name: never taken here
    ASSERT_TRUE(QFile::copy(db.path(), other));
    testing_support::openPathFor(other);
    struct Case {
        const char *name;
        Account account;
        unsigned folderGroup;
        QStringList expected;
    } cases[] = {
        {"folder of another group", member(2002), 2001,
         {"Das Konto 2002 hat keinen Zugriff auf den Ordner " + closed + " der Datenbankdatei " + file,
          "Eigentümer root, Gruppe 2001, Rechte drwxrwx---"}},
        {"folder of group firebird, account outside it", outsider(2003), sandbox->firebirdGroup(),
         {"sudo adduser 2003 firebird"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(QFile::encodeName(closed).constData(), 0, c.folderGroup), 0);
        ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::WriteGroup | QFile::ExeGroup));
        const QString ini = QStringLiteral("[RERI_DB]\r\nserver name=%1\r\n[RERI517db]\r\nserver name=%2\r\n").arg(file, other);
        const LumoraRun run = runLumora(c.account, ini, c.expected.first());
        if (run.notBuilt)
            GTEST_SKIP() << "lumora is not built";
        for (const QString &e : c.expected)
            EXPECT_TRUE(run.shown.contains(e)) << e.toStdString() << "\n" << run.shown.toStdString();
        EXPECT_FALSE(run.shown.contains("Datenbankdatei ist nicht vorhanden")) << run.shown.toStdString();
        EXPECT_FALSE(run.shown.contains(other)) << "RERI517db's name is not taken";
        EXPECT_TRUE(run.logged.contains(c.expected.first())) << run.logged.toStdString();
        platform::MemIniFile settings(run.iniPath);
        EXPECT_EQ(settings.readString("RERI_DB", "server name", "?").toStdString(), file.toStdString());
        EXPECT_EQ(settings.readString("RERI_DB", "Library Name", "nicht geschrieben").toStdString(), "nicht geschrieben");
    }
}

// The install script adds the account that called sudo to group firebird and says that a new
// login is needed; run by root itself, it names the rule, but not where root runs it for itself
// alone (the demo). Its commands that change the machine are stand-ins here.
TEST(InstallScript, AddsTheCallerOfSudoToGroupFirebird)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the tests do not run as root: the script would call sudo";
    if (QProcess::execute("getent", {"group", "firebird"}) != 0)
        GTEST_SKIP() << "there is no group firebird";
    QTemporaryDir stubs;
    ASSERT_TRUE(stubs.isValid());
    const auto stub = [&](const QString &name, const QByteArray &body) {
        QFile f(stubs.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QByteArray calls = QFile::encodeName(stubs.filePath("calls"));
    stub("dpkg-query", "printf 'install ok installed'");
    stub("usermod", "echo \"usermod $*\" >> '" + calls + "'");
    stub("sudo", "echo \"sudo $*\" >> '" + calls + "'");
    stub("apt-get", "echo \"apt-get $*\" >> '" + calls + "'");
    struct Case {
        const char *sudoUser;
        const char *option;
        QString call, said;   // said empty: nothing about group firebird
    } cases[] = {
        {"bediener1", nullptr, "usermod -a -G firebird bediener1",
         "account bediener1 added to group firebird; log out and in again before starting the programs"},
        {nullptr, nullptr, "", "add every account that runs the stand's programs to group firebird (adduser <account> firebird)"},
        {nullptr, "--own-account", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sudoUser ? c.sudoUser : "root") + " " + (c.option ? c.option : ""));
        QFile::remove(stubs.filePath("calls"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", stubs.path() + ":" + env.value("PATH"));
        if (c.sudoUser)
            env.insert("SUDO_USER", c.sudoUser);
        else
            env.remove("SUDO_USER");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{testing_support::EmbeddedDb::sourceDir() + "/scripts/install-deps.sh"};
        if (c.option)
            args << c.option;
        p.start("bash", args);
        ASSERT_TRUE(p.waitForFinished(testing_support::kProcessWaitMs));
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        if (c.said.isEmpty())
            EXPECT_FALSE(out.contains("firebird")) << out.toStdString();
        else
            EXPECT_TRUE(out.contains(c.said)) << out.toStdString();
        QFile f(stubs.filePath("calls"));
        const QString made = f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
        EXPECT_EQ(made, c.call);
    }
}

// A database file or a folder on its way that the account may not use: the refusal names it
// with its owner, group and mode as ls shows them, and its remedy, applied exactly as written
// (as root, without sudo), lets the next start of the account open the database.
TEST_F(AccountsTest, EveryRefusalOfTheDatabaseNamesARemedyThatOpensItWhenAppliedAsWritten)
{
    const int key = insertOrder("R1");
    conn().disconnect();
    struct Case {
        const char *name;
        Account account;
        QString prepare;  // shell as root; $D the database's folder, $F the file
        QStringList expected;
        const char *named = nullptr;  // the name the program is given, below $D, when not the file's own
    } cases[] = {
        {"file of root:root 0660", member(2002), "chown root:root \"$F\" && chmod 0660 \"$F\"",
         {"Das Konto 2002 darf die Datenbankdatei %F nicht öffnen (Eigentümer root, Gruppe root, Rechte -rw-rw----)",
          "sudo chgrp firebird %F"}},
        {"setgid folder of another group, the file of that group", member(2002),
         "chown root:2001 \"$D\" \"$F\" && chmod 2770 \"$D\" && chmod 0660 \"$F\"",
         {"Das Konto 2002 hat keinen Zugriff auf den Ordner %D der Datenbankdatei %F "
          "(Eigentümer root, Gruppe 2001, Rechte drwxrws---)"}},
        {"sticky setgid folder closed to others", member(2002),
         "chown root:2001 \"$D\" && chmod 3750 \"$D\" && chown 2001:2001 \"$F\" && chmod 0600 \"$F\"",
         {"(Eigentümer root, Gruppe 2001, Rechte drwxr-s--T)"}},
        {"read-only file of the account itself", member(2002), "chown 2002:2002 \"$F\" && chmod 0440 \"$F\"",
         {"(Eigentümer 2002, Gruppe 2002, Rechte -r--r-----)", "sudo chmod ug+rw %F"}},
        {"account outside group firebird, the file of root:root", outsider(2003),
         "chown root:root \"$F\" && chmod 0660 \"$F\"",
         {"Das Konto 2003 hat keinen Zugriff auf den Sperrordner", "sudo adduser 2003 firebird",
          "sudo chgrp firebird %F"}},
        // The commands name the real folder: on the link's name they would change the link's
        // target, never the closed folder on the way to it.
        {"named through a link to a folder below a closed one", member(2002),
         "mkdir -p \"$D/real/closed/sub\" && mv \"$F\" \"$D/real/closed/sub/R.FDB\" && ln -s real/closed/sub \"$D/link\" "
         "&& chown root:2001 \"$D/real/closed\" && chmod 0750 \"$D/real/closed\"",
         {"Das Konto 2002 hat keinen Zugriff auf den Ordner %D/real/closed (über die Verknüpfung %D/link → "
          "real/closed/sub) der Datenbankdatei %D/link/R.FDB (Eigentümer root, Gruppe 2001, Rechte drwxr-x---)",
          "sudo chgrp firebird %D/real/closed und sudo chmod g+x %D/real/closed"},
         "link/R.FDB"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = app.root() + "/fall" + QString::number(++n) + "/db";
        ASSERT_TRUE(QDir().mkpath(folder));
        testing_support::openPathFor(folder);
        QString file = folder + "/reri.fdb";
        ASSERT_TRUE(QFile::copy(db.path(), file));
        QString out;
        ASSERT_TRUE(sandbox->asRoot("D='" + folder + "'; F='" + file + "'; " + c.prepare, &out)) << out.toStdString();
        if (c.named)
            file = folder + "/" + c.named;

        Account account = c.account;
        auto refused = startRecords(account, key, 1, 1, file);
        ASSERT_TRUE(refused->waitForFinished(testing_support::kProcessWaitMs));
        const QString refusal = QString::fromUtf8(refused->readAllStandardError());
        EXPECT_EQ(refused->exitCode(), 3) << refusal.toStdString();
        for (QString e : c.expected) {
            e.replace("%D", folder).replace("%F", file);
            EXPECT_TRUE(refusal.contains(e)) << e.toStdString() << "\n" << refusal.toStdString();
        }
        const QStringList commands = remedyCommands(refusal);
        ASSERT_FALSE(commands.isEmpty()) << refusal.toStdString();
        for (const QString &command : commands) {
            ASSERT_TRUE(command.startsWith("sudo ")) << command.toStdString();
            const QString asRoot = command.mid(5);
            if (asRoot == "adduser " + QString::number(account.uid) + " firebird") {
                account.groups.push_back(sandbox->firebirdGroup());  // the numeric accounts exist nowhere
                continue;
            }
            ASSERT_TRUE(sandbox->asRoot(asRoot, &out)) << command.toStdString() << "\n" << out.toStdString();
        }
        auto again = startRecords(account, key, n, n, file);
        EXPECT_EQ(storedBy(*again), 1) << "remedy: " << commands.join(" ; ").toStdString();
        // The remedy serves the whole group: the next account of it is not refused in its turn.
        auto next = startRecords(member(2001), key, 1, 0, file);
        EXPECT_EQ(storedBy(*next), 0) << "remedy: " << commands.join(" ; ").toStdString();
    }
}

// The file that create-db.sh makes belongs to group firebird with mode 0660, so that a second
// account of the group opens it; a file the account may not open is refused in the box and in
// the log with its owner, group and mode and the remedy.
TEST_F(AccountsTest, TheFileOfCreateDbOpensForEveryAccountOfGroupFirebird)
{
    const QString file = app.root() + "/neu/RERI.FDB";
    QString out;
    ASSERT_TRUE(sandbox->asRoot("bash '" + testing_support::EmbeddedDb::sourceDir() + "/scripts/create-db.sh' '" + file + "'",
                                &out))
        << out.toStdString();
    EXPECT_TRUE(out.contains("group firebird, mode 0660")) << out.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, sandbox->firebirdGroup());
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    testing_support::openPathFor(file);
    auto opened = startRecords(member(2002), 1, 1, 0, file);
    EXPECT_EQ(storedBy(*opened), 0);

    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
    const QString expected = "Das Konto 2002 darf die Datenbankdatei " + file +
                             " nicht öffnen (Eigentümer root, Gruppe root, Rechte -rw-rw----)";
    const LumoraRun run = runLumora(member(2002), QStringLiteral("[RERI_DB]\r\nserver name=%1\r\n").arg(file), expected);
    if (run.notBuilt)
        GTEST_SKIP() << "lumora is not built";
    for (const QString &text : {run.shown, run.logged}) {
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
        EXPECT_TRUE(text.contains("sudo chgrp firebird " + file)) << text.toStdString();
    }
}
