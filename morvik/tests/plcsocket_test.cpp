// The link over a real TCP connection to a scripted peer on 127.0.0.1: socket events, the
// code page on the wire, the send-and-wait with prompt, missing and late replies.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "plclink.h"
#include "plcsocket.h"
#include "wait.h"
#include "zklib_delay.h"

using testing_support::waitFor;

namespace {

// A PLC stand-in: takes telegrams ending in ";" and answers each with what `answer` gives.
class Peer : public QObject {
public:
    // Listening on port 0 lets the system choose a free port, read back by port(); each new
    // connection replaces the kept client.
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            client.reset(server.nextPendingConnection());
            QObject::connect(client.get(), &QTcpSocket::readyRead, this, [this] { take(); });
        });
    }
    // Bytes gather in pending until a ";" arrives, so a telegram split across reads still works;
    // each complete telegram, semicolon included, is recorded and answered in order, and an empty
    // answer sends nothing.
    void take()
    {
        pending += client->readAll();
        qsizetype end;
        while ((end = pending.indexOf(';')) >= 0) {
            const QByteArray telegram = pending.left(end + 1);
            pending.remove(0, end + 1);
            received << telegram;
            if (answer) {
                const QByteArray reply = answer(telegram);
                if (!reply.isEmpty())
                    client->write(reply);
            }
        }
    }
    QString port() const { return QString::number(server.serverPort()); }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> client;
    QByteArray pending;
    QList<QByteArray> received;
    // When unset, telegrams are recorded but never answered.
    std::function<QByteArray(const QByteArray &)> answer;
};

class PlcSocketTest : public ::testing::Test {
protected:
    // The handlers record every socket event by name in order, and the info handler also sets
    // link.Online on connect and receive and clears it on close, which the tests check.
    void SetUp() override
    {
        ASSERT_TRUE(peer.server.isListening());
        link.LogSchreiben = [this](const QString &c, const QString &t) { log << c + u'|' + t; };
        link.OnAntwort = [this](QChar l, const QString &t, bool) { replies << QString(l) + t; };
        sock.HostName = QStringLiteral("127.0.0.1");
        sock.PortName = peer.port();
        sock.OnInfo = [this](PlcSocket::Info kind, const QString &message) {
            switch (kind) {
            case PlcSocket::Info::Connect: events << "info:connect"; link.Online = true; break;
            case PlcSocket::Info::Receive: events << "info:receive"; link.Online = true; break;
            case PlcSocket::Info::Close: events << "info:close"; link.Online = false; break;
            case PlcSocket::Info::Error: events << "info:error:" + message; break;
            }
        };
        sock.OnConnect = [this] { events << "connect"; };
        sock.OnDisconnect = [this] { events << "disconnect"; };
        // Each read event hands the incoming bytes to the link, whose reading fills
        // Empfangspuffer.
        sock.OnRead = [this] {
            events << "read";
            link.MpSocketRead();
        };
    }
    // Waits until both ends hold the connection, so the peer can write at once.
    void connectLink()
    {
        sock.open();
        ASSERT_TRUE(waitFor([this] { return sock.connected() && peer.client; }));
    }

    Peer peer;
    PlcSocket sock;
    // Built after sock, whose address it takes, and destroyed before it.
    PlcLink link{&sock};
    QStringList events;
    QStringList log;
    QStringList replies;
};

TEST_F(PlcSocketTest, EventsAndCodePageOnTheWire)
{
    connectLink();
    EXPECT_EQ(events, (QStringList{"info:connect", "connect"}));
    EXPECT_TRUE(link.Online);

    // The link sends one byte per character: ä goes out as E4 and € as 80.
    sock.sendText(QStringLiteral("\u00e4\u20ac;"));
    ASSERT_TRUE(waitFor([this] { return !peer.received.isEmpty(); }));
    EXPECT_EQ(peer.received.first(), QByteArray("\xE4\x80;"));

    // The same code page on the way back: 80 becomes € and FF becomes ÿ; the log records incoming
    // text with "I|" before it.
    peer.client->write(QByteArray("Z\xE4\x80\xFF#"));
    ASSERT_TRUE(waitFor([this] { return !link.Empfangspuffer.isEmpty(); }));
    EXPECT_EQ(link.Empfangspuffer, QStringLiteral("Z\u00e4\u20ac\u00ff#"));
    EXPECT_TRUE(events.contains("info:receive"));
    EXPECT_EQ(log.last(), QStringLiteral("I|Z\u00e4\u20ac\u00ff#"));

    peer.client->close();
    ASSERT_TRUE(waitFor([this] { return events.contains("disconnect"); }));
    // The close info comes before the disconnect call, and afterwards sending throws PlcSendError.
    EXPECT_GT(events.indexOf("disconnect"), events.indexOf("info:close"));
    EXPECT_FALSE(link.Online);
    EXPECT_FALSE(sock.connected());
    EXPECT_THROW(sock.sendText(QStringLiteral("Z;")), PlcSendError);
    sock.close();  // harmless when closed
}

TEST_F(PlcSocketTest, RefusedConnectionReportsAnError)
{
    const QString port = peer.port();
    // Closing the server frees its port, so the connect is refused and reported through OnInfo as
    // an error with a non-empty message.
    peer.server.close();
    sock.PortName = port;
    sock.open();
    ASSERT_TRUE(waitFor([this] { return !events.isEmpty(); }));
    ASSERT_TRUE(events.first().startsWith("info:error:"));
    EXPECT_GT(events.first().size(), QString("info:error:").size());
    EXPECT_FALSE(sock.connected());
}

TEST_F(PlcSocketTest, TelegramWaitsForThePreviousReply)
{
    connectLink();
    // A status telegram gets a status-like reply, every other one its first letter and "#".
    peer.answer = [](const QByteArray &t) -> QByteArray {
        return t == "Z;" ? QByteArray("Z20261212142530,1#") : t.left(1) + "#";
    };
    link.Timeout = 3000;
    // The reply reaches OnAntwort as its letter and the text up to "#", here 'Z' and
    // "20261212142530,1".
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("Z;")));
    // This call first waits for the Z reply, then sends D and returns without waiting for D's
    // reply.
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("D;")));
    // The second telegram went out only after the first reply was cut.
    EXPECT_EQ(replies, QStringList{"Z20261212142530,1"});
    ASSERT_TRUE(waitFor([this] { return !link.WarteAufAntwort; }));
    EXPECT_EQ(peer.received, (QList<QByteArray>{"Z;", "D;"}));
    EXPECT_TRUE(link.Stoertext.isEmpty());
    // Outgoing telegrams are logged with "O|", incoming replies whole with "I|".
    EXPECT_EQ(log, (QStringList{"O|Z;", "I|Z20261212142530,1#", "O|D;", "I|D#"}));
}

TEST_F(PlcSocketTest, MissingReplyCostsTheTimeoutAndTheTelegramStillGoes)
{
    connectLink();
    link.Timeout = 300;
    // No answer is set, so this first telegram's reply never comes.
    EXPECT_TRUE(link.BefehlSenden(QStringLiteral("Z;")));
    QElapsedTimer t;
    t.start();
    // The call waits the full Timeout of 300 ms for the missing reply, returns false and sets
    // Stoertext, yet still sends D and now expects a D reply.
    EXPECT_FALSE(link.BefehlSenden(QStringLiteral("D;")));
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 300 + 100 + 400);
    EXPECT_EQ(link.Stoertext, QStringLiteral("Timeout"));
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received.last(), QByteArray("D;"));
    EXPECT_EQ(link.ErwarteteAntwort, QChar(u'D'));
}

TEST_F(PlcSocketTest, ReplyArrivingWhileTheReadHandlerWaitsIsNotLeftUnread)
{
    // Something running inside the receive event (here: the reply handler) sends twice; the
    // second send waits for the first one's reply, which arrives while the socket's read
    // event is still busy and therefore is not reported again.
    connectLink();
    peer.answer = [](const QByteArray &t) { return t.left(1) + "0#"; };
    link.Timeout = 3000;
    bool inner = false;
    bool innerResult = false;
    qint64 innerMs = -1;
    // The handler runs inside the read of the Z reply and sends D and F from there; inner keeps it
    // from doing so again.
    link.OnAntwort = [&](QChar l, const QString &t, bool) {
        replies << QString(l) + t;
        if (l == u'Z' && !inner) {
            inner = true;
            QElapsedTimer timer;
            timer.start();
            link.BefehlSenden(QStringLiteral("D;"));
            innerResult = link.BefehlSenden(QStringLiteral("F;"));
            innerMs = timer.elapsed();
        }
    };
    link.BefehlSenden(QStringLiteral("Z;"));
    ASSERT_TRUE(waitFor([&] { return inner && innerMs >= 0; }));
    EXPECT_TRUE(innerResult);
    // F returns well within the 3000 ms Timeout, so D's reply was taken in while the outer read
    // was still running instead of being waited out.
    EXPECT_LT(innerMs, 1500);
    EXPECT_EQ(replies.mid(0, 2), (QStringList{"Z0", "D0"}));
    ASSERT_TRUE(waitFor([this] { return !link.WarteAufAntwort; }));
    EXPECT_EQ(peer.received, (QList<QByteArray>{"Z;", "D;", "F;"}));
}

}  // namespace
