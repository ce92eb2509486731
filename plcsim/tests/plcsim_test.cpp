// The PLC stand-in, driven over a real TCP connection on 127.0.0.1.
#include "plcsimulator.h"
#include "wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::waitFor;

namespace {

const QDateTime kWall(QDate(2026, 3, 14), QTime(9, 30, 0));

// A controller-side connection that collects everything the stand-in sends.
class Client
{
public:
    // The readyRead handler is connected before connecting, so no early bytes are missed. The
    // constructor then blocks until connected, but does not fail by itself; callers check the
    // socket state.
    explicit Client(quint16 port)
    {
        // `total` and `chunks` are never reset here. `received` is cleared by ask() and by
        // callers. `chunks` counts reads, so a reply delivered in two pieces counts 2.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray chunk = socket.readAll();
            received += chunk;
            total += chunk.size();
            ++chunks;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    // Returns without waiting for any reply; callers that need one wait on `received` or use
    // ask().
    void send(const QByteArray &telegram)
    {
        socket.write(telegram);
        socket.flush();
    }

    // Sends a telegram and returns what arrived up to and including the `replies`-th "#".
    QByteArray ask(const QByteArray &telegram, int replies = 1)
    {
        // Clearing first makes the '#' count cover only this exchange. If waitFor gives up,
        // whatever arrived so far is returned, which lets the comparisons fail visibly.
        received.clear();
        send(telegram);
        waitFor([&] { return received.count('#') >= replies; });
        return received;
    }

    QTcpSocket socket;
    QByteArray received;
    qint64 total = 0;
    int chunks = 0;
};

// Drops the reply letter and one closing '#', then splits on commas: "S0#" gives ["0"] and "DE5#"
// gives ["E5"].
QList<QByteArray> fieldsOf(const QByteArray &reply)
{
    QByteArray body = reply.mid(1);
    if (body.endsWith('#'))
        body.chop(1);
    return body.split(',');
}

// Builds "S" followed by the order's fourteen numbers in that order, then the position-flag
// string, comma-separated and ended by ';'. The ';' ends the telegram and no '#' is sent.
QByteArray startTelegram(const PlcOrder &o)
{
    QList<QByteArray> f;
    for (int v : {o.key, o.preRunTemp, o.testTemp, o.afterRunTemp, o.coolingTemp, o.voltage, o.currentLimit,
                  o.sumCurrentLimit, o.genConfig, o.durationAfterFirst, o.interval1, o.remaining, o.interval2,
                  o.storedRecords})
        f << QByteArray::number(v);
    f << o.positions.toLatin1();
    return "S" + f.join(',') + ";";
}

// Status reply fields, counted from 1 as the controller reads them.
int statusField(const QByteArray &reply, int n)
{
    // value() returns an empty array past the end, which toInt() reads as 0, so a missing field
    // reads as 0 rather than crashing.
    return fieldsOf(reply).value(n - 1).toInt();
}

class PlcSimTest : public ::testing::Test
{
protected:
    // Speed 0 keeps simulated time still except through advance(), and the fixed clock makes
    // stamps exact. listen(0) takes any free port, which port() then reports.
    void SetUp() override
    {
        sim.setSpeed(0);
        sim.setWallClock([] { return kWall; });
        ASSERT_TRUE(sim.listen(0));
        client = std::make_unique<Client>(sim.port());
        ASSERT_EQ(client->socket.state(), QAbstractSocket::ConnectedState);
    }

    QByteArray status() { return client->ask("Z;"); }

    PlcSim sim{42};
    std::unique_ptr<Client> client;
};

// A ten-hour order whose first phase ends when 9 h remain, i.e. after one hour. Records are stored
// every 600 s in that phase and every 3600 s after it.
PlcOrder hourOrder()
{
    PlcOrder o;
    o.key = 412;
    o.remaining = 10 * 3600;
    o.durationAfterFirst = 9 * 3600;   // first phase: one hour
    o.interval1 = 600;
    o.interval2 = 3600;
    return o;
}

TEST_F(PlcSimTest, StatusCountsRecordsAtTheStorageIntervalsOfBothPhases)
{
    ASSERT_EQ(client->ask(startTelegram(hourOrder())), "S0#");
    QByteArray z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::Active);
    EXPECT_EQ(statusField(z, 7), 412);
    EXPECT_EQ(statusField(z, 8), 1);   // the first record is stored as the test starts
    EXPECT_EQ(statusField(z, 9), 36000);

    // Every 600 s during the first hour, then every 3600 s.
    const struct { int at; int records; } steps[] = {
        {599, 1}, {600, 2}, {3599, 6}, {3600, 7}, {7199, 7}, {7200, 8}, {10800, 9}};
    // Simulated seconds advanced so far, so each advance() is given only the difference to the
    // next step.
    int now = 0;
    for (const auto &step : steps) {
        sim.advance(step.at - now);
        now = step.at;
        z = status();
        EXPECT_EQ(statusField(z, 8), step.records) << "at " << step.at << " s";
        EXPECT_EQ(statusField(z, 9), 36000 - step.at) << "at " << step.at << " s";
    }
}

TEST_F(PlcSimTest, RecordsAreStoredInRealTimeScaledBySpeed)
{
    PlcOrder o = hourOrder();
    o.interval1 = 60;
    // At 600 simulated seconds per real second, a 60 s interval passes every 100 ms.
    sim.setSpeed(600);   // 10 simulated minutes per real second: one record per 100 ms
    QElapsedTimer outer;
    outer.start();
    ASSERT_EQ(client->ask(startTelegram(o)), "S0#");
    // The inner timer starts after the start reply and the outer one before the start telegram.
    // Together they bound the real time that has passed. For example, with innerMs = 700:
    // 700·600/1000 = 420 s, and 420/60 = 7, so at least 8 records.
    QElapsedTimer inner;
    inner.start();
    QTest::qWait(700);
    const qint64 innerMs = inner.elapsed();
    const QByteArray z = status();
    const qint64 outerMs = outer.elapsed();
    const int records = statusField(z, 8);
    EXPECT_GE(records, 1 + int(innerMs * 600 / 1000 / 60));
    EXPECT_LE(records, 1 + int(outerMs * 600 / 1000 / 60));
}

TEST_F(PlcSimTest, OrderRunsThroughPreRunTestAndAfterRun)
{
    PlcOrder o;
    o.key = 5;
    // In this order temperatures are given in tenths of a degree. From 20 °C (200) to 1000 at one
    // tenth per second takes 800 s, which is why 799 s still shows PreRun and one more second
    // starts the test.
    o.preRunTemp = 1000;   // voltage on at 100 °C; the oven heats one tenth per second from 20 °C
    o.testTemp = 1500;
    o.afterRunTemp = 1000;
    o.remaining = 1200;
    o.durationAfterFirst = 0;
    o.interval1 = o.interval2 = 300;
    ASSERT_EQ(client->ask(startTelegram(o)), "S0#");
    QByteArray z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::PreRun);
    EXPECT_EQ(statusField(z, 8), 0);
    // Status field 41 is the voltage in tenths of a volt.
    EXPECT_EQ(statusField(z, 41), 0);   // no voltage yet

    sim.advance(799);
    EXPECT_EQ(statusField(status(), 6), PlcSim::PreRun);
    sim.advance(1);
    z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::Active);
    EXPECT_EQ(statusField(z, 8), 1);
    EXPECT_EQ(statusField(z, 41), 6000);
    // The first record of the test phase is marked as the start and carries the full remaining
    // time.
    EXPECT_EQ(sim.record(1)->event, PlcSim::EvStart);
    EXPECT_EQ(sim.record(1)->remaining, 1200);

    sim.advance(1200);   // test time over: measuring goes on while the oven cools to 100 °C
    z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::AfterRun);
    EXPECT_EQ(statusField(z, 9), 0);
    const int afterRunStart = statusField(z, 8);

    sim.advance(3600);
    z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::Finished);
    EXPECT_EQ(statusField(z, 2), 0);
    EXPECT_EQ(statusField(z, 41), 0);
    const int last = statusField(z, 8);
    EXPECT_GT(last, afterRunStart);
    EXPECT_EQ(sim.record(last)->event, PlcSim::EvEnd);
    // The end record's status text has four characters, the fourth telling whether the order runs.
    EXPECT_EQ(sim.record(last)->status.size(), 4);
    EXPECT_EQ(sim.record(last)->status.back(), u'0');   // the order no longer runs
    sim.advance(3600);
    EXPECT_EQ(statusField(status(), 8), last);   // nothing stored after the end
}

TEST_F(PlcSimTest, NextRecordFetchWalksRecordsInOrderAndNumberedFetchJumps)
{
    PlcOrder o = hourOrder();
    o.interval1 = 60;
    ASSERT_EQ(client->ask(startTelegram(o)), "S0#");
    // Records are stored at 0, 60, 120, 180 and 240 s, which makes five.
    sim.advance(240);
    ASSERT_EQ(sim.storedRecords(), 5);

    for (int n = 1; n <= 5; ++n) {
        const QByteArray d = client->ask("D;");
        const QList<QByteArray> f = fieldsOf(d);
        ASSERT_EQ(f.size(), 37) << d.constData();
        EXPECT_EQ(f[0].toInt(), n);
        // Record n is stamped 60·(n−1) s after the fixed clock. Field 4 is the remaining time at
        // that record.
        EXPECT_EQ(f[1], kWall.addSecs(60 * (n - 1)).toString("yyyyMMddHHmmss").toLatin1());
        EXPECT_EQ(f[4].toInt(), 36000 - 60 * (n - 1));
        EXPECT_EQ(d, sim.recordReply(n));
    }
    // Once the last stored record has been sent, D; answers with error 5 rather than repeating or
    // wrapping around.
    EXPECT_EQ(client->ask("D;"), "DE5#");   // nothing stored after record 5
    EXPECT_EQ(client->ask("D3;"), sim.recordReply(3));
    // A numbered fetch moves the cursor, so the next D; continues after record 3.
    EXPECT_EQ(fieldsOf(client->ask("D;"))[0], "4");   // goes on after the record sent last
    // Numbers outside 1..stored give error 5, and a malformed number gives error 41. Neither moves
    // the cursor, so after the record stored at 300 s, D; yields 5 and then 6.
    for (const char *t : {"D9;", "D0;", "D-1;"})
        EXPECT_EQ(client->ask(t), "DE5#") << t;
    EXPECT_EQ(client->ask("D1x;"), "DE41#");
    sim.advance(60);
    EXPECT_EQ(fieldsOf(client->ask("D;"))[0], "5");
    EXPECT_EQ(fieldsOf(client->ask("D;"))[0], "6");
}

TEST_F(PlcSimTest, RecordValuesArePlausibleAndFollowThePositionFlags)
{
    PlcOrder o = hourOrder();
    o.interval1 = 60;
    // Eighteen flags: the first nine enable the plus contact of positions 1–9, the next nine their
    // minus contact.
    o.positions = "110000000100000000";   // positions 1 and 2 with plus contacts, position 1 with minus
    ASSERT_EQ(client->ask(startTelegram(o)), "S0#");
    sim.advance(3600);   // heated up from 20 °C after 1300 s
    const QList<QByteArray> f = fieldsOf(client->ask(QByteArray("D") + QByteArray::number(sim.storedRecords()) + ";"));
    ASSERT_EQ(f.size(), 37);
    // Fields 5–13 are the nine temperatures, which sit within 1.5 °C of the 1500 test temperature.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(f[5 + k].toInt(), 1500, 15) << "temperature " << k + 1;
    // Fields 14–22 hold the plus currents (I_DRM) and 23–31 the minus currents (I_RRM) of
    // positions 1–9. A position whose flag is off reports −1.
    const auto current = [&](int first, int k) { return f[first + k].toInt(); };
    EXPECT_GT(current(14, 0), 0);
    EXPECT_GT(current(14, 1), 0);
    EXPECT_LT(current(14, 0), o.currentLimit);
    EXPECT_GT(current(23, 0), 0);
    for (int k = 2; k < 9; ++k)
        EXPECT_EQ(current(14, k), -1) << "I_DRM " << k + 1;
    for (int k = 1; k < 9; ++k)
        EXPECT_EQ(current(23, k), -1) << "I_RRM " << k + 1;
    // Fields 32 and 33 are the sums of the enabled plus and minus currents divided by 100 and
    // rounded. The disabled −1 values are not included.
    EXPECT_EQ(f[32].toInt(), qRound((current(14, 0) + current(14, 1)) / 100.0));
    EXPECT_EQ(f[33].toInt(), qRound(current(23, 0) / 100.0));
    EXPECT_EQ(f[34].toInt(), 6000);
    EXPECT_EQ(f[35].toInt(), 6000);
    EXPECT_EQ(f[36], "1111");   // four status characters: measuring, voltage, generator, running

    // The values depend on the seed only.
    PlcSim same(42), other(43);
    for (PlcSim *s : {&same, &other}) {
        s->setSpeed(0);
        s->setWallClock([] { return kWall; });
        s->holdOrder(o, sim.storedRecords());
    }
    // (held orders date their records back from now, so the time stamps differ)
    EXPECT_EQ(fieldsOf(same.recordReply(3)).mid(2), fieldsOf(sim.recordReply(3)).mid(2));
    EXPECT_NE(fieldsOf(other.recordReply(3)).mid(2), fieldsOf(sim.recordReply(3)).mid(2));
}

TEST_F(PlcSimTest, EveryReplyIsFramedWithItsLetterAndOneClosingHash)
{
    const PlcOrder o = hourOrder();
    // The order of the steps matters. Before any start, D and F give errors 5 and 4. C is accepted
    // only while no order runs, and a second start is refused with error 4. A status reply holds
    // 42 numeric fields and then two free ones, and a record reply holds 36 numbers and one status
    // text.
    const struct { QByteArray telegram; const char *pattern; } steps[] = {
        {"I200,110,50,3000,1500;", "^I0#$"},
        {"T261212143000;", "^T0#$"},
        {"Z;", "^Z(-?\\d+,){42}[^,#]*,[^,#]*#$"},
        {"C205,600,2500,3000,1;", "^C0#$"},
        {"X;", "^X\\?#$"},
        {"D;", "^DE5#$"},
        {"F;", "^FE4#$"},
        {startTelegram(o), "^S0#$"},
        {"C205,600,2500,3000,1;", "^CE4#$"},
        {startTelegram(o), "^SE4#$"},
        {"D;", "^D(-?\\d+,){36}[^,#]*#$"},
        {"D1;", "^D(-?\\d+,){36}[^,#]*#$"},
        {"A1;", "^A0#$"},
        {"A7;", "^AE41#$"},
        {"F;", "^FE4#$"},
        {"M;", "^M0#$"},
        {"S1,2;", "^SE41#$"},
        {"T991332250000;", "^TE41#$"},
        {"I1,2;", "^IE41#$"},
    };
    for (const auto &step : steps) {
        const QByteArray reply = client->ask(step.telegram);
        EXPECT_TRUE(QRegularExpression(step.pattern).match(QString::fromLatin1(reply)).hasMatch())
            << step.telegram.constData() << " -> " << reply.constData();
        // Every reply byte must be printable ASCII, so garbling or framing never leaks control
        // bytes.
        for (char c : reply)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << step.telegram.constData();
    }

    // Telegrams arriving together are answered one by one, in order; a telegram split across
    // two writes is answered once.
    EXPECT_EQ(client->ask("I200,110,50,3000,1500;T261212143000;X;", 3), "I0#T0#X?#");
    // The stand-in's side of the connection tells when it has read the first part (this
    // connection runs after the stand-in's own reading).
    QTcpSocket *server = sim.findChild<QTcpSocket *>();
    ASSERT_NE(server, nullptr);
    int reads = 0;
    QList<QByteArray> telegrams;
    // Both lambdas capture locals by reference, so they are disconnected before the test ends.
    const QMetaObject::Connection read = QObject::connect(server, &QTcpSocket::readyRead, [&] { ++reads; });
    const QMetaObject::Connection taken =
        QObject::connect(&sim, &PlcSim::telegramReceived, [&](const QByteArray &t) { telegrams << t; });
    client->received.clear();
    client->send("I200,110,");
    ASSERT_TRUE(waitFor([&] { return reads > 0; }));
    EXPECT_TRUE(telegrams.isEmpty()) << telegrams.join(' ').constData();
    EXPECT_EQ(client->ask("50,3000,1500;"), "I0#");
    // The signal carries the telegram without its closing ';', joined from both writes.
    EXPECT_EQ(telegrams, QList<QByteArray>{"I200,110,50,3000,1500"});
    QObject::disconnect(read);
    QObject::disconnect(taken);
}

TEST_F(PlcSimTest, ClockTelegramSetsThePlcClock)
{
    // Status field 1 is the PLC clock as yyyyMMddHHmmss. A T telegram gives the same fields with a
    // two-digit year.
    EXPECT_EQ(fieldsOf(status())[0], "20260314093000");
    ASSERT_EQ(client->ask("T261212143005;"), "T0#");
    EXPECT_EQ(fieldsOf(status())[0], "20261212143005");
    // Records of an order started now carry the PLC's time.
    ASSERT_EQ(client->ask(startTelegram(hourOrder())), "S0#");
    EXPECT_EQ(fieldsOf(client->ask("D;"))[1], "20261212143005");
}

TEST_F(PlcSimTest, StopContinueAndLogOffChangeTheOrderState)
{
    ASSERT_EQ(client->ask(startTelegram(hourOrder())), "S0#");
    // One first-phase interval passes, so a second record is stored before the stop.
    sim.advance(600);

    ASSERT_EQ(client->ask("A0;"), "A0#");
    QByteArray z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::StoppedByUser);
    // Status field 2 tells how the order is being run: 0 after a stop by the user or at the end,
    // and 2 after A1.
    EXPECT_EQ(statusField(z, 2), 0);
    EXPECT_EQ(sim.record(statusField(z, 8))->event, PlcSim::EvInterruptPc);
    const int remaining = statusField(z, 9);
    sim.advance(3600);   // a stopped order neither stores nor counts down
    EXPECT_EQ(statusField(status(), 9), remaining);

    ASSERT_EQ(client->ask("F;"), "F0#");
    z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::Active);
    EXPECT_EQ(sim.record(statusField(z, 8))->event, PlcSim::EvContinuePc);
    sim.advance(600);   // the oven cooled while stopped and heats up again

    // A1, unlike A0, ends the test through the after-run phase instead of halting it.
    ASSERT_EQ(client->ask("A1;"), "A0#");
    z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::AfterRun);
    EXPECT_EQ(statusField(z, 2), 2);   // stop after the switch-off criteria
    sim.advance(3 * 3600);   // cooled down to the rest temperature
    z = status();
    EXPECT_EQ(statusField(z, 6), PlcSim::Finished);
    EXPECT_EQ(sim.record(statusField(z, 8))->event, PlcSim::EvEnd);

    ASSERT_EQ(client->ask("M;"), "M0#");
    z = status();
    // Logging off clears the key and the record count, so even record 1 is no longer offered.
    EXPECT_EQ(statusField(z, 7), 0);
    EXPECT_EQ(statusField(z, 8), 0);
    EXPECT_EQ(statusField(z, 6), PlcSim::None);
    EXPECT_EQ(client->ask("D1;"), "DE5#");
}

TEST_F(PlcSimTest, ResumedOrderNumbersOnAfterTheRecordsAlreadyStored)
{
    PlcOrder o = hourOrder();
    o.storedRecords = 480;
    o.remaining = 200 * 3600;
    ASSERT_EQ(client->ask(startTelegram(o)), "S0#");
    QByteArray z = status();
    // Record numbering goes on from the stored count given in the start telegram, so this run's
    // first record is 481 and is marked as a continuation.
    EXPECT_EQ(statusField(z, 8), 481);
    EXPECT_EQ(statusField(z, 9), 200 * 3600);
    EXPECT_EQ(client->ask("D480;"), "DE5#");   // not held by this run
    EXPECT_EQ(fieldsOf(client->ask("D;"))[0], "481");
    EXPECT_EQ(sim.record(481)->event, PlcSim::EvContinuePc);
}

TEST_F(PlcSimTest, HeldOrderOffersItsStoredRecordsEndingNow)
{
    PlcOrder o = hourOrder();
    o.key = 77;
    // Holds the order as if it had already stored 12 records, without a start telegram.
    sim.holdOrder(o, 12);
    const QByteArray z = status();
    EXPECT_EQ(statusField(z, 7), 77);
    EXPECT_EQ(statusField(z, 8), 12);
    EXPECT_EQ(statusField(z, 6), PlcSim::Active);
    EXPECT_EQ(sim.record(12)->stamp, kWall);
    EXPECT_EQ(sim.record(11)->stamp, kWall.addSecs(-3600));   // second phase: hourly
    // Back-dating from now: records 12 down to 7 lie one hour apart (5 h), and 7 down to 1 lie 600
    // s apart (6 · 600). That puts record 1 at −21600 s.
    EXPECT_EQ(sim.record(1)->stamp, kWall.addSecs(-6 * 600 - 5 * 3600));
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(fieldsOf(client->ask("D;"))[0].toInt(), n);

    // Lowering the count drops records 9–12. The D; cursor already stands past them, so it answers
    // error 5, while a numbered fetch of 8 still works.
    sim.setStoredRecords(8);
    EXPECT_EQ(statusField(status(), 8), 8);
    EXPECT_FALSE(sim.record(9).has_value());
    EXPECT_EQ(client->ask("D;"), "DE5#");
    EXPECT_EQ(client->ask("D8;"), sim.recordReply(8));
}

// Runs a fixed telegram sequence against a fresh stand-in and records what each reply did.
struct FaultRun {
    // One fault-log entry per telegram, such as "ok" or labels joined by '+'.
    QStringList log;
    QList<QByteArray> received;   // per telegram
    // Socket reads per reply, used to see that a split reply came in pieces.
    QList<int> chunks;
    // Real milliseconds from sending until the reply was complete or the connection closed.
    QList<qint64> ms;
};

FaultRun runWithFaults(uint64_t seed, const PlcFaults &faults)
{
    PlcSim sim(seed);
    sim.setSpeed(0);
    sim.setWallClock([] { return kWall; });
    sim.setFaults(faults);
    EXPECT_TRUE(sim.listen(0));
    auto client = std::make_unique<Client>(sim.port());
    waitFor([&] { return sim.hasClient(); });
    const QByteArray telegrams[] = {"Z;", "I200,110,50,3000,1500;", "T261212143000;", "X;"};
    FaultRun run;
    for (int i = 0; i < 40; ++i) {
        client->received.clear();
        client->chunks = 0;
        QElapsedTimer t;
        t.start();
        client->send(telegrams[i % 4]);
        waitFor([&] { return sim.faultLog().size() == i + 1; });
        // A "close" or any entry containing "cut" ends the connection, so the client is replaced
        // before the next telegram.
        const bool closed = sim.faultLog().last() == "close" || sim.faultLog().last().contains("cut");
        if (closed) {
            waitFor([&] { return client->socket.state() == QAbstractSocket::UnconnectedState; });
            EXPECT_EQ(client->socket.state(), QAbstractSocket::UnconnectedState);
        } else {
            // Waiting until nothing is pending and every sent byte has arrived lets delayed and
            // split replies finish before they are recorded.
            waitFor([&] { return sim.pendingWrites() == 0 && client->total == sim.bytesSentToClient(); });
        }
        run.log << sim.faultLog().last();
        run.received << client->received;
        run.chunks << client->chunks;
        run.ms << t.elapsed();
        if (closed) {
            client = std::make_unique<Client>(sim.port());
            waitFor([&] { return sim.hasClient(); });
        }
    }
    return run;
}

TEST(PlcSimFaults, FaultsRepeatForASeedAndDoWhatTheySay)
{
    PlcFaults faults;
    faults.dropP = 0.15;
    faults.delayP = 0.2;
    faults.delayMs = 60;
    faults.splitP = 0.2;
    faults.splitPauseMs = 100;
    faults.garbleP = 0.2;
    faults.dupP = 0.2;
    faults.closeP = 0.08;
    faults.cutP = 0.08;
    // Runs a and b share a seed and must agree entirely. Run c, with another seed, must take
    // different fault decisions.
    const FaultRun a = runWithFaults(7, faults);
    const FaultRun b = runWithFaults(7, faults);
    const FaultRun c = runWithFaults(8, faults);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.received, b.received);
    EXPECT_NE(a.log, c.log);

    // The clean replies of the same telegrams, from a stand-in without faults.
    const FaultRun clean = runWithFaults(7, PlcFaults{});
    EXPECT_EQ(clean.log, QStringList(40, "ok"));
    QSet<QString> seen;
    for (int i = 0; i < a.log.size(); ++i) {
        const QStringList applied = a.log[i].split('+');
        for (const QString &f : applied)
            seen << f;
        const QByteArray &got = a.received[i];
        const QByteArray &want = clean.received[i];
        SCOPED_TRACE(QStringLiteral("telegram %1: %2").arg(i).arg(a.log[i]).toStdString());
        if (applied.contains("drop") || applied.contains("close")) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        if (applied.contains("cut")) {
            // A true beginning of the reply, then the connection ended.
            EXPECT_FALSE(got.isEmpty());
            // Garbling may make a cut piece up to one byte longer than the whole clean reply, so
            // the bound is loosened by 2. Without garbling the piece must be a true prefix.
            EXPECT_LT(got.size(), want.size() + (applied.contains("garble") ? 2 : 0));
            if (!applied.contains("garble")) {
                EXPECT_TRUE(want.startsWith(got));
            }
            continue;
        }
        // A duplicated reply arrives twice in a row, so its first half is compared with the clean
        // reply.
        const QByteArray one = applied.contains("dup") ? got.left(got.size() / 2) : got;
        if (applied.contains("dup")) {
            EXPECT_EQ(got, one + one);
        }
        if (applied.contains("garble")) {
            EXPECT_NE(one, want);
        } else {
            EXPECT_EQ(one, want);
        }
        if (applied.contains("split")) {
            EXPECT_GE(a.chunks[i], 2);
        }
        if (applied.contains("delay")) {
            // The delay is 60 ms; 55 leaves room for timer rounding.
            EXPECT_GE(a.ms[i], 55);
        }
    }
    // The probabilities and forty telegrams must hit every fault kind at least once with seed 7.
    for (const char *kind : {"ok", "drop", "delay", "split", "garble", "dup", "close", "cut"})
        EXPECT_TRUE(seen.contains(kind)) << kind;
}

// A cut asked for hits the next reply of that letter only: its beginning arrives, then the
// connection ends.
TEST_F(PlcSimTest, AskedCutEndsTheConnectionInTheNextReplyOfThatLetter)
{
    sim.holdOrder(hourOrder(), 3);
    // Arms a cut for the next reply starting with 'D' only, so the status reply before it arrives
    // whole.
    sim.cutNextReply('D');
    const QByteArray whole = status();
    EXPECT_TRUE(whole.endsWith('#'));
    EXPECT_EQ(client->socket.state(), QAbstractSocket::ConnectedState);
    client->received.clear();
    client->send("D1;");
    waitFor([&] { return client->socket.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(client->socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(client->received.isEmpty());
    EXPECT_TRUE(sim.recordReply(1).startsWith(client->received));
    EXPECT_LT(client->received.size(), sim.recordReply(1).size());
    EXPECT_EQ(sim.faultLog().last(), QStringLiteral("cut"));

    client = std::make_unique<Client>(sim.port());
    waitFor([&] { return sim.hasClient(); });
    EXPECT_EQ(client->ask("D1;"), sim.recordReply(1));

    // Cut after the second field: the time stamp and the plant status arrive.
    sim.cutNextReply('Z', 2);
    client->received.clear();
    client->send("Z;");
    waitFor([&] { return client->socket.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(client->received.count(','), 2);
    EXPECT_TRUE(client->received.endsWith(','));
    // 'Z', a 14-digit stamp, a comma, the one-character plant status and a comma: 18 bytes.
    EXPECT_EQ(client->received.size(), 1 + 14 + 1 + 1 + 1);
}

TEST(PlcSimServer, ListensOnIpv4LoopbackOnlyAndANewClientReplacesTheOld)
{
    PlcSim sim(1);
    ASSERT_TRUE(sim.listen(0));
    // The server is bound to the IPv4 loopback address only, so the IPv6 loopback attempt below
    // ends unconnected.
    EXPECT_EQ(sim.serverAddress(), QHostAddress(QStringLiteral("127.0.0.1")));

    QTcpSocket v6;
    v6.connectToHost(QHostAddress::LocalHostIPv6, sim.port());
    waitFor([&] { return v6.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_NE(v6.state(), QAbstractSocket::ConnectedState);

    // The port is taken: a second stand-in on it fails instead of sharing it.
    PlcSim second(1);
    EXPECT_FALSE(second.listen(sim.port()));

    Client first(sim.port());
    ASSERT_TRUE(waitFor([&] { return sim.hasClient(); }));
    EXPECT_EQ(first.ask("X;"), "X?#");
    Client replacement(sim.port());
    EXPECT_TRUE(waitFor([&] { return first.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(replacement.ask("X;"), "X?#");

    sim.closeClient();
    EXPECT_TRUE(waitFor([&] { return replacement.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(sim.hasClient());
}

// The program lies in the build folder's bin/, beside the folder of this test program.
QString plcsimProgram()
{
    const QString binaryDir = qEnvironmentVariable("RERI_BINARY_DIR");
    // RERI_BINARY_DIR, when set, names the build folder; otherwise it is taken to be the parent of
    // this program's folder.
    return (binaryDir.isEmpty() ? QCoreApplication::applicationDirPath() + "/.." : binaryDir) + "/bin/plcsim";
}

// Starts the program and returns the port it says it listens on (0 when it did not say so).
quint16 startPlcsim(QProcess &p, const QStringList &arguments)
{
    p.start(plcsimProgram(), arguments);
    // Waits up to 5000 ms for the first line of output. The process is left running either way,
    // and 0 signals failure.
    if (!p.waitForStarted(testing_support::kProcessWaitMs) || !waitFor([&] { return p.canReadLine(); }, 5000))
        return 0;
    const QString line = QString::fromLatin1(p.readLine()).trimmed();
    const QRegularExpressionMatch m = QRegularExpression("^listening 127\\.0\\.0\\.1:(\\d+)$").match(line);
    return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
}

TEST(PlcSimProgram, ServesAHeldOrderAndEndsCleanlyOnSigterm)
{
    const QString program = plcsimProgram();
    if (!QFile::exists(program))
        GTEST_SKIP() << "plcsim not built: " << program.toStdString();

    QProcess bad;
    // The program refuses these arguments with exit code 2 before listening.
    bad.start(program, {"--port", "0", "--drop", "2"});
    ASSERT_TRUE(bad.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(bad.exitCode(), 2);

    QProcess p;
    // Speed 0 and a fixed seed make the held order and its three records repeatable.
    const quint16 port = startPlcsim(p, {"--port", "0", "--speed", "0", "--seed", "5", "--order", "77", "--records", "3"});
    ASSERT_NE(port, 0);

    Client client(port);
    const QByteArray z = client.ask("Z;");
    EXPECT_EQ(statusField(z, 7), 77);
    EXPECT_EQ(statusField(z, 8), 3);
    EXPECT_EQ(fieldsOf(client.ask("D;"))[0], "1");

    // terminate() sends SIGTERM, which must lead to a normal exit with code 0.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// A stand-in started with an order's presets holds that order as the start telegram hands it
// over: its remaining time, set temperature, voltage and storage interval are the order's, and
// the records stored before lie one interval apart.
TEST(PlcSimProgram, PresetsHoldTheOrderOfTheStartTelegram)
{
    if (!QFile::exists(plcsimProgram()))
        GTEST_SKIP() << "plcsim not built";
    PlcOrder o;
    o.key = 31;
    o.preRunTemp = 1500;
    o.testTemp = 1500;
    o.voltage = 960;
    o.durationAfterFirst = 23 * 3600;
    o.interval1 = 120;
    o.remaining = 24 * 3600;
    o.interval2 = 600;
    o.positions = QStringLiteral("111111111011111111");
    // The start telegram without its leading 'S' and closing ';' is the form --presets takes.
    QByteArray fields = startTelegram(o).mid(1);
    fields.chop(1);

    // Presets missing the position flags, presets with --order, and a negative record count must
    // each be refused with exit code 2.
    const QList<QStringList> refused = {
        {"--presets", QString::fromLatin1(fields.left(fields.lastIndexOf(',')))},   // no position flags
        {"--presets", QString::fromLatin1(fields), "--order", "31"},
        {"--presets", QString::fromLatin1(fields), "--records", "-1"},
    };
    for (const QStringList &arguments : refused) {
        QProcess bad;
        bad.start(plcsimProgram(), QStringList{"--port", "0"} + arguments);
        ASSERT_TRUE(bad.waitForFinished(testing_support::kProcessWaitMs));
        EXPECT_EQ(bad.exitCode(), 2) << arguments.join(' ').toStdString();
    }

    QProcess p;
    const quint16 port = startPlcsim(p, {"--port", "0", "--speed", "0", "--presets", QString::fromLatin1(fields),
                                         "--records", "4"});
    ASSERT_NE(port, 0);
    Client client(port);
    const QByteArray z = client.ask("Z;");
    EXPECT_EQ(statusField(z, 6), PlcSim::Active);
    EXPECT_EQ(statusField(z, 7), 31);
    EXPECT_EQ(statusField(z, 8), 4);
    // Four stored records lie three first-phase intervals back, so 3 · 120 s of the 24 h are gone.
    // That is 86400 − 360 = 86040.
    EXPECT_EQ(statusField(z, 9), 24 * 3600 - 3 * 120);
    EXPECT_EQ(statusField(z, 10), 1500);
    // The flags' tenth character is '0', so position 1 has no minus contact.
    EXPECT_EQ(statusField(z, 30), -1);     // the minus current of position 1, which has no minus contact
    EXPECT_GT(statusField(z, 31), 0);
    EXPECT_EQ(statusField(z, 41), 9600);   // the voltage, in tenths of a volt
    const QList<QByteArray> first = fieldsOf(client.ask("D1;"));
    const QList<QByteArray> second = fieldsOf(client.ask("D2;"));
    ASSERT_GT(second.size(), 4);
    const auto stamp = [](const QByteArray &f) { return QDateTime::fromString(QString::fromLatin1(f), "yyyyMMddHHmmss"); };
    // Consecutive records lie exactly one first-phase interval apart.
    EXPECT_EQ(stamp(first[1]).secsTo(stamp(second[1])), 120);
    EXPECT_EQ(first[4].toInt(), 24 * 3600);
    EXPECT_EQ(second[4].toInt(), 24 * 3600 - 120);

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace
