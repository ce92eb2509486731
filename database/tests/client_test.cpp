// The client library, the embedded environment, connection failures and shared access.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <memory>

#include "dbfixture.h"
#include "embeddeddb.h"
#include "firebird/client.h"
#include "wait.h"

using firebird::Error;

namespace {

// Restores the library search after a test that changed it.
struct ClientSearchGuard {
    ~ClientSearchGuard()
    {
        firebird::setFixedClientPlacesForTesting(defaults);
        firebird::resetClientForTesting();
    }
    QStringList defaults = firebird::fixedClientPlaces();
};

}  // namespace

TEST(ClientLibrary, FirstFixedPlaceThatExistsWinsOverTheConfiguredName)
{
    ClientSearchGuard guard;
    testing_support::TempAppFolder app;
    const QString a = app.root() + "/a/libfbclient.so.2", b = app.root() + "/b/libfbclient.so.2",
                  c = app.root() + "/c/libfbclient.so.2";
    for (const QString &p : {b, c}) {
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    firebird::setFixedClientPlacesForTesting({a, b, c});
    EXPECT_EQ(firebird::chooseClientLibrary("/x/libfbclient.so.2"), b);
    firebird::setFixedClientPlacesForTesting({a});
    EXPECT_EQ(firebird::chooseClientLibrary("/x/libfbclient.so.2"), "/x/libfbclient.so.2");

    const QStringList defaults = guard.defaults;
    ASSERT_EQ(defaults.size(), 3);
    EXPECT_TRUE(defaults.at(0).endsWith("-linux-gnu/libfbclient.so.2")) << defaults.at(0).toStdString();
    EXPECT_EQ(defaults.mid(1), (QStringList{"/usr/lib/libfbclient.so.2", "/opt/firebird/lib/libfbclient.so.2"}));
}

TEST(ClientLibrary, MissingLibraryGivesAnErrorNamingThePlacesSearched)
{
    ClientSearchGuard guard;
    firebird::resetClientForTesting();
    firebird::setFixedClientPlacesForTesting({"/nowhere/a/libfbclient.so.2"});
    const QString configured = firebird::chooseClientLibrary("/nowhere/b/libfbclient.so.2");
    firebird::Database db;
    db.setDatabaseName("/nowhere/reri.fdb");
    db.setClientLibrary(configured);
    try {
        db.connect();
        FAIL() << "no library to load";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("/nowhere/a/libfbclient.so.2")) << e.what();
        EXPECT_TRUE(e.message().contains("/nowhere/b/libfbclient.so.2")) << e.what();
    }
    EXPECT_FALSE(firebird::clientLoaded());
    EXPECT_THROW(firebird::api(), Error);
}

// The modes of the refusals, as ls -l shows them: the set-user-ID, set-group-ID and sticky
// bits in the place of the execute bit, upper case where that is not set.
TEST(ClientLibrary, ModesAreShownAsLsShowsThem)
{
    const struct {
        unsigned mode;
        const char *shown;
    } cases[] = {{0660, "rw-rw----"}, {02770, "rwxrws---"}, {02760, "rwxrwS---"}, {04755, "rwsr-xr-x"},
                 {04655, "rwSr-xr-x"}, {01777, "rwxrwxrwt"}, {01776, "rwxrwxrwT"}, {03750, "rwxr-s--T"}};
    for (const auto &c : cases)
        EXPECT_EQ(firebird::modeText(c.mode).toStdString(), c.shown) << std::oct << c.mode;
}

TEST(EmbeddedEnvironment, ConfigFolderGetsSuperClassicAndARealCopyOfTheCharacterSets)
{
    testing_support::TempAppFolder app;
    // FIREBIRD and FIREBIRD_LOCK are put back after the test with the rest of the environment.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(app.root() + "/own-lock"));
    firebird::prepareEmbeddedEnvironment(app.configPath());
    const QString folder = app.configPath() + "/firebird";
    EXPECT_EQ(qgetenv("FIREBIRD"), QFile::encodeName(folder));
    EXPECT_FALSE(qEnvironmentVariableIsSet("FIREBIRD_LOCK")) << "the engine's own lock folder, one for the machine";
    QFile conf(folder + "/firebird.conf");
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray written = conf.readAll();
    EXPECT_TRUE(written.contains("ServerMode = SuperClassic"));
    EXPECT_TRUE(written.contains("Providers = Remote, Engine12")) << "a file name never goes to a server";
    conf.close();
    for (const char *name : {"fbintl.conf", "libfbintl.so"}) {
        const QFileInfo f(folder + "/intl/" + name);
        EXPECT_TRUE(f.isFile() && !f.isSymLink() && f.size() > 0) << name;
    }

    // a program started with this environment finds the engine, its plugins and WIN1252
    const QString file = app.appPath() + "/reri.fdb";
    ASSERT_TRUE(QFile::copy(testing_support::EmbeddedDb::templatePath(), file));
    QProcess peer;
    peer.start(QStringLiteral(RERIDB_PEER), {file, "insert", QString::fromUtf8("Prüfung")});
    ASSERT_TRUE(peer.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "1");
    EXPECT_FALSE(QFileInfo::exists(app.root() + "/own-lock"));

    // a configuration written by hand stays as it is
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("ServerMode = SuperClassic\nLockMemSize = 2097152\n");
    conf.close();
    firebird::prepareEmbeddedEnvironment(app.configPath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("LockMemSize"));
}

namespace {

// Processes from several application folders on one database file.
class SharedFileTest : public DbTest {
protected:
    // Starts a peer that stores records first..last of the order as a program of app does.
    std::unique_ptr<QProcess> startRecords(const testing_support::TempAppFolder &from, int key, int first, int last)
    {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(RERIDB_PEER), {db.path(), "records", from.configPath(), QString::number(key),
                                               QString::number(first), QString::number(last)});
        EXPECT_TRUE(p->waitForStarted(testing_support::kProcessWaitMs));
        return p;
    }

    // The peer's result: records it reported stored, -1 when it was refused the file.
    static int storedBy(QProcess &p)
    {
        EXPECT_TRUE(p.waitForFinished(240000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (p.exitCode() == 3) {
            EXPECT_TRUE(err.contains("nicht mit anderen Programmen teilt")) << err.toStdString();
            return -1;
        }
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(out.endsWith(" failed 0")) << out.toStdString() << err.toStdString();
        return out.section(QLatin1Char(' '), 1, 1).toInt();
    }

    qint64 rowsOf(int key)
    {
        return scalar("SELECT COUNT(DISTINCT SATZNR) FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64();
    }
};

}  // namespace

TEST_F(SharedFileTest, ProgramsOfTwoApplicationFoldersStoreEveryRecordInOneFile)
{
    testing_support::TempAppFolder first, second;
    const int a = insertOrder("A1"), b = insertOrder("B1");
    conn().disconnect();
    constexpr int n = 600;
    auto pa = startRecords(first, a, 1, n);
    auto pb = startRecords(second, b, 1, n);
    EXPECT_EQ(storedBy(*pa), n);
    EXPECT_EQ(storedBy(*pb), n);
    conn().connect();
    EXPECT_EQ(rowsOf(a), n);
    EXPECT_EQ(rowsOf(b), n);
}

// An engine that holds the file for itself (isql-fb with the system's configuration): the
// program is refused the file with a message that says why, and writes nothing beside it.
TEST_F(SharedFileTest, AProgramIsRefusedAFileHeldByAnEngineThatDoesNotShareIt)
{
    QProcess isql;
    ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));

    firebird::Database program;
    program.setDatabaseName(db.path());
    try {
        program.connect();
        ADD_FAILURE() << "the file is held by an engine that does not share it";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("nicht mit anderen Programmen teilt")) << e.what();
        EXPECT_TRUE(e.message().contains(db.path())) << e.what();
    }
    EXPECT_FALSE(program.isConnected());
    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    EXPECT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
}

// isql-fb beside a running program, once started as the README says and once plainly: its rows
// and the program's are stored, or one of them is refused the file; nothing is lost.
TEST_F(SharedFileTest, IsqlBesideAProgramStoresOrIsRefusedNeverLoses)
{
    testing_support::TempAppFolder app2;
    const int a = insertOrder("A1"), b = insertOrder("B1");
    conn().disconnect();
    // the program's first run sets up its Config folder
    auto setUp = startRecords(app2, a, 1, 1);
    ASSERT_EQ(storedBy(*setUp), 1);

    constexpr int n = 600, m = 300;
    const QString scriptFile = app2.root() + "/rows.sql";
    writeIsqlRecords(scriptFile, b, m);
    struct Case {
        const char *name;
        bool withConfig;
    } cases[] = {{"FIREBIRD=<app>/Config/firebird", true}, {"system configuration", false}};
    int first = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto program = startRecords(app2, a, first, first + n - 1);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        if (c.withConfig)
            env.insert(QStringLiteral("FIREBIRD"), app2.configPath() + "/firebird");
        else
            env.remove(QStringLiteral("FIREBIRD"));
        QProcess isql;
        isql.setProcessEnvironment(env);
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(QStringLiteral("isql-fb"), {"-q", "-b", "-user", "SYSDBA", "-i", scriptFile, db.path()});
        ASSERT_TRUE(isql.waitForFinished(240000));
        const QString isqlOut = QString::fromLocal8Bit(isql.readAll());
        const int stored = storedBy(*program);

        conn().connect();
        const qint64 isqlRows = rowsOf(b);
        if (isql.exitCode() == 0)
            EXPECT_EQ(isqlRows, m) << isqlOut.toStdString();
        else
            EXPECT_EQ(isqlRows, 0) << "refused at its connection: " << isqlOut.toStdString();
        EXPECT_EQ(rowsOf(a), 1 + (first - 2) + std::max(stored, 0));
        if (c.withConfig) {
            EXPECT_EQ(isql.exitCode(), 0) << "the README's way shares the file: " << isqlOut.toStdString();
            EXPECT_EQ(stored, n);
        } else {
            EXPECT_TRUE(isql.exitCode() != 0 || stored == -1) << "a plain isql-fb never writes beside the program";
        }
        exec("DELETE FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", b}});
        conn().disconnect();
        first += std::max(stored, 0);
    }
}

TEST_F(DbTest, MissingDatabaseAndAFileThatIsNoDatabaseGiveClearErrors)
{
    const QString junk = app.appPath() + "/db/junk.fdb";
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));
    f.close();
    // The reason in German: the client library's own texts are English.
    struct Case {
        QString name;
        const char *expected;
        bool lost;
    } cases[] = {
        {app.appPath() + "/db/missing.fdb", "Die Datenbankdatei ist nicht vorhanden.", false},
        {junk, "Die Datei ist keine Firebird-Datenbank.", false},
        // nothing listens on port 1 of the loopback address
        {"127.0.0.1/1:" + app.appPath() + "/db/reri.fdb", "Der Datenbankserver ist nicht erreichbar.", true},
    };
    for (const Case &c : cases) {
        firebird::Database other;
        other.setDatabaseName(c.name);
        try {
            other.connect();
            ADD_FAILURE() << c.name.toStdString() << " must not open";
        } catch (const Error &e) {
            EXPECT_EQ(e.message().toStdString(),
                      ("Verbindung zur Datenbank " + c.name + " fehlgeschlagen\n" + QString::fromUtf8(c.expected)).toStdString());
            EXPECT_EQ(e.connectionLost(), c.lost) << e.what();
        }
        EXPECT_FALSE(other.isConnected());
    }
}

TEST_F(DbTest, AnotherProcessWritesTheFileWhileThisOneHoldsItOpen)
{
    const int key = insertOrder("here");
    // keep a transaction open on the file while the other process works
    firebird::Transaction open(conn());
    firebird::Statement st(open, "SELECT COUNT(*) FROM AUFTRAEGE");
    st.execute();
    ASSERT_TRUE(st.fetch());
    st.close();

    QProcess peer;
    peer.start(QStringLiteral(RERIDB_PEER), {db.path(), "insert", QString::fromUtf8("drüben")});
    ASSERT_TRUE(peer.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(peer.readAllStandardOutput().trimmed().toInt(), key + 1);
    open.commit();

    EXPECT_EQ(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M", {{"M", QString::fromUtf8("drüben")}}).toInt64(),
              key + 1);
    peer.start(QStringLiteral(RERIDB_PEER), {db.path(), "count"});
    ASSERT_TRUE(peer.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "2");
}

// A termination signal that met a wait of the program's event loop leaves EINTR behind in errno
// (the wait is repeated and succeeds). Another process on the file has ended meanwhile, so the
// engine sets up its shared memory again while it detaches: the detach still ends.
TEST_F(DbTest, ADisconnectAfterASignalInterruptedAWaitEndsWhenAnotherProcessLeftTheFile)
{
    QProcess peer;
    peer.start(QStringLiteral(RERIDB_PEER), {db.path(), "signalled-detach"});
    ASSERT_TRUE(peer.waitForStarted(testing_support::kProcessWaitMs));
    const auto readUntil = [&peer](const QByteArray &text) {
        QByteArray out;
        while (!out.contains(text) && peer.state() == QProcess::Running && peer.waitForReadyRead(testing_support::kProcessWaitMs))
            out += peer.readAllStandardOutput();
        return out.contains(text);
    };
    ASSERT_TRUE(readUntil("verbunden")) << peer.readAllStandardError().toStdString();
    conn().disconnect();  // this process leaves the file before the peer
    ::kill(pid_t(peer.processId()), SIGTERM);
    ASSERT_TRUE(readUntil("Signal"));
    peer.write("weiter\n");
    const bool ended = peer.waitForFinished(60000);
    if (!ended) {
        peer.kill();
        peer.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the peer still detaches 60 s later";
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_TRUE(peer.readAllStandardOutput().contains("getrennt"));
}
