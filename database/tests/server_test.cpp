// A Firebird server on the loopback interface: a database name "host/port:/path" reaches it,
// and a server that goes away shows as a lost connection that a new connect mends.
// Needs Debian's firebird3.0-server (the server program and its security database); skipped
// without it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "dbfixture.h"
#include "firebird/client.h"
#include "wait.h"

using firebird::Error;
using firebird::Statement;
using firebird::Transaction;

namespace {

// The test is skipped when this program is not executable or the security database below is not
// readable.
const QString kServerProgram = QStringLiteral("/usr/sbin/firebird");
const QString kSecurityTemplate = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
const QString kTestPassword = QStringLiteral("stand-test");  // only this test's own server

// Runs a separate Firebird server process for one test: the constructor prepares its folder,
// configuration and SYSDBA login and then starts it, stop() kills it, and start() launches it
// again with the same port and environment.
class LoopbackServer {
public:
    explicit LoopbackServer(const QString &folder) : folder_(folder)
    {
        // Listening on port 0 lets the system pick a free loopback port; the probe is closed again
        // so the server can bind that port itself.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("no free port");
        port_ = probe.serverPort();
        probe.close();

        QDir().mkpath(folder);
        if (!QFile::copy(kSecurityTemplate, folder + "/security3.fdb"))
            throw std::runtime_error("no security database");
        // the server's environment: its own configuration and intl copy
        const QByteArray firebird = qgetenv("FIREBIRD");
        // FIREBIRD is saved before this call because the call changes the process environment;
        // env_ takes the changed environment for the child processes, and FIREBIRD is then put
        // back for this process's own connections.
        firebird::prepareEmbeddedEnvironment(folder);
        // the server's own configuration in place of the embedded one
        QFile conf(folder + "/firebird/firebird.conf");
        if (!conf.open(QIODevice::WriteOnly))
            throw std::runtime_error("no server configuration");
        // With folder /tmp/s and port 40123 this writes RemoteServicePort = 40123 and
        // SecurityDatabase = /tmp/s/security3.fdb, so the server listens on loopback and checks
        // logins against the copy made above.
        conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nServerMode = Super\n"
                                  "SecurityDatabase = %2/security3.fdb\n")
                       .arg(port_)
                       .arg(folder)
                       .toUtf8());
        conf.close();
        env_ = QProcessEnvironment::systemEnvironment();
        qputenv("FIREBIRD", firebird);

        QProcess isql;
        isql.setProcessEnvironment(env_);
        isql.setProcessChannelMode(QProcess::MergedChannels);
        // isql-fb opens the copied security database directly and sets the SYSDBA password with
        // the Srp plugin; closing the write channel ends its input so it exits, and on failure its
        // merged output goes into the exception text.
        isql.start("isql-fb", {"-q", "-user", "SYSDBA", folder + "/security3.fdb"});
        isql.write(QStringLiteral("CREATE OR ALTER USER SYSDBA PASSWORD '%1' USING PLUGIN Srp; COMMIT;\n")
                       .arg(kTestPassword)
                       .toUtf8());
        isql.closeWriteChannel();
        if (!isql.waitForFinished(testing_support::kProcessWaitMs) || isql.exitCode() != 0)
            throw std::runtime_error("SYSDBA not set up: " + isql.readAll().toStdString());
        start();
    }
    ~LoopbackServer() { stop(); }

    void start()
    {
        server_.setProcessEnvironment(env_);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(kServerProgram, {});
        if (!server_.waitForStarted(testing_support::kProcessWaitMs))
            throw std::runtime_error("server not started");
        // Polls until the port accepts a connection: up to 100 rounds of a 100 ms connect attempt
        // plus a 100 ms sleep, so about 20 s before giving up.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(100))
                return;
            QThread::msleep(100);
        }
        throw std::runtime_error("server does not listen");
    }
    // Ends the server at once (the process this test started).
    void stop()
    {
        // Only a running process is killed, so the destructor after an explicit stop() does
        // nothing more.
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(10000);
        }
    }
    QString databaseName(const QString &path) const
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(path);
    }

private:
    QString folder_;
    quint16 port_ = 0;
    QProcessEnvironment env_;
    QProcess server_;
};

qint64 countOrders(firebird::Database &db)
{
    // Uses its own transaction and commits it at the end, so each call sees every row committed
    // before it.
    Transaction tr(db);
    Statement st(tr, "SELECT COUNT(*) FROM AUFTRAEGE");
    st.execute();
    st.fetch();
    const qint64 n = st.asInt64(0);
    st.close();
    tr.commit();
    return n;
}

}  // namespace

TEST_F(DbTest, ServerNameReachesALoopbackServerAndALostServerIsToldApart)
{
    if (!QFileInfo(kServerProgram).isExecutable() || !QFileInfo(kSecurityTemplate).isReadable())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    insertOrder("vorher");
    conn().disconnect();  // the server opens the file alone

    LoopbackServer server(app.root() + "/server");
    firebird::Database remote;
    remote.setDatabaseName(server.databaseName(db.path()));
    remote.setPassword(kTestPassword);
    remote.connect();
    EXPECT_EQ(countOrders(remote), 1);

    // This transaction and statement outlive the server's loss below and are used again after the
    // reconnect.
    Transaction tr(remote, firebird::Isolation::Snapshot);
    Statement ins(tr, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES (:M, 'B00', 'S1')");
    ins.setParam("M", QString::fromUtf8("über Server"));
    ins.executeAndCommit();
    EXPECT_EQ(countOrders(remote), 2);

    firebird::Database wrongPassword;
    wrongPassword.setDatabaseName(server.databaseName(db.path()));
    wrongPassword.setPassword("falsch");
    EXPECT_THROW(wrongPassword.connect(), Error);

    server.stop();
    // After the kill the client learns of the loss only at the next call, which must fail with an
    // Error marked as a lost connection.
    try {
        ins.setParam("M", "verloren");
        ins.executeAndCommit();
        FAIL() << "the server is gone";
    } catch (const Error &e) {
        EXPECT_TRUE(e.connectionLost()) << e.what();
    }

    // after the server is back, the same objects work again once connected anew
    server.start();
    // The transaction bound to the dead attachment is dropped and the connection discarded before
    // connecting again; the count of 3 then shows that the insert tried while the server was gone
    // left no row.
    tr.drop();
    remote.dropConnection();
    remote.connect();
    ins.setParam("M", "wieder da");
    ins.executeAndCommit();
    EXPECT_EQ(countOrders(remote), 3);
    remote.disconnect();
}
