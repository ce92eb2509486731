// The client library, the embedded environment, connection failures and shared access.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "dbfixture.h"
#include "embeddeddb.h"
#include "firebird/client.h"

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

TEST(EmbeddedEnvironment, ConfigFolderGetsSuperClassicAndARealCopyOfTheCharacterSets)
{
    testing_support::TempAppFolder app;
    const QByteArray firebirdBefore = qgetenv("FIREBIRD"), lockBefore = qgetenv("FIREBIRD_LOCK");
    firebird::prepareEmbeddedEnvironment(app.configPath());
    const QString folder = app.configPath() + "/firebird";
    EXPECT_EQ(qgetenv("FIREBIRD"), QFile::encodeName(folder));
    EXPECT_EQ(qgetenv("FIREBIRD_LOCK"), QFile::encodeName(app.configPath() + "/firebird-lock"));
    EXPECT_TRUE(QFileInfo(app.configPath() + "/firebird-lock").isDir());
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
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "1");
    EXPECT_FALSE(QDir(app.configPath() + "/firebird-lock").isEmpty()) << "the engine keeps its locks there";

    // a configuration written by hand stays as it is
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("ServerMode = SuperClassic\nLockMemSize = 2097152\n");
    conf.close();
    firebird::prepareEmbeddedEnvironment(app.configPath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("LockMemSize"));
    qputenv("FIREBIRD", firebirdBefore);
    qputenv("FIREBIRD_LOCK", lockBefore);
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
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(peer.readAllStandardOutput().trimmed().toInt(), key + 1);
    open.commit();

    EXPECT_EQ(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M", {{"M", QString::fromUtf8("drüben")}}).toInt64(),
              key + 1);
    peer.start(QStringLiteral(RERIDB_PEER), {db.path(), "count"});
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "2");
}
