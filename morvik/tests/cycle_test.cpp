// The link cycle against the PLC stand-in over a real socket: polling at the status interval,
// the clock telegram, fetching the stored records into the database in order, the record road's
// handling of lost, broken and unstorable records, and the supervision that re-opens a lost
// connection. Ticks are called directly with a performance counter the test moves on; the
// reconnect and the fault run use the real one-second cycle.
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QRandomGenerator>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <iostream>
#include <map>

#include "controllerfixture.h"
#include "plcreplies.h"
#include "platform/textcodec.h"
#include "platform/threadedtimer.h"
#include "ui_ufoanlagenstatus.h"
#include "zklib_msg.h"

using testing_support::ControllerFixture;
using testing_support::ControllerStart;
using testing_support::CounterOffset;
using testing_support::OrderRow;
using testing_support::waitFor;

namespace {

class CycleTest : public ControllerFixture {
protected:
    void startLine(ControllerStart s = {})
    {
        s.lineSettings += QStringLiteral("StatusFrequenz=5000\r\nTimeout=400\r\n");
        start(s);
        ASSERT_FALSE(window->startRefused());
        window->Link.LogSchreiben = [this](const QString &category, const QString &text) {
            trace << category + QLatin1Char('|') + text;
        };
        QObject::connect(&sim, &PlcSim::telegramReceived,
                         [this](const QByteArray &t) { telegrams << QString::fromLatin1(t); });
        ASSERT_TRUE(waitOnline());
    }

    // The line with one order of it in the database; the stand-in's time stands still.
    int32_t startWithOrder(const OrderRow &order)
    {
        ControllerStart s;
        s.database = true;
        s.orders.push_back(order);
        startLine(s);
        sim.setSpeed(0);
        return orderKeys.value(0);
    }

    // One tick as the timer runs it; the timer is kept from ticking on its own in between.
    void tick()
    {
        window->ConnTimerTimer();
        window->ConnTimer->setEnabled(false);
    }

    // Waits until the reply to the last telegram was handled.
    void settle()
    {
        waitFor([&] { return !window->Link.WarteAufAntwort; });
        QTest::qWait(20);
    }

    void tickAndSettle()
    {
        tick();
        settle();
    }

    // A reply as the link hands it on: cut from the receive buffer while its letter is expected.
    void reply(const QString &text)
    {
        window->Link.ErwarteteAntwort = text.at(0);
        window->Link.WarteAufAntwort = true;
        window->Link.Empfangspuffer += text + QLatin1Char('#');
        window->Link.AntwortAuswerten();
    }

    QStringList takeTelegrams()
    {
        QStringList t = telegrams;
        telegrams.clear();
        return t;
    }

    // Ends the data module's attachment to the database, as a server restart would.
    void killDataModuleConnection()
    {
        firebird::Transaction tr(db->database());
        firebird::Statement st(tr, QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> "
                                                  "CURRENT_CONNECTION and MON$SYSTEM_FLAG = 0"));
        st.execute();
        tr.commit();
    }

    CounterOffset counter;
    QStringList telegrams;
    QStringList trace;
};

PlcOrder orderWithKey(int key)
{
    PlcOrder o;
    o.key = key;
    return o;
}

// The measurement rows of an order in record order: number, time stamp, first temperature,
// first forward current, voltage.
struct Row {
    int satznr;
    TDateTime zeit;
    double t1, idrm1, udrm;
    QString status;
};

std::vector<Row> rows(firebird::Database &conn, int32_t key)
{
    firebird::Transaction tr(conn);
    firebird::Statement q(tr, QStringLiteral("select SATZNR, ZEITPUNKT, T_01, I_DRM_01, U_DRM, STATUS from MESSDATEN "
                                             "where AUFTRAGKEY = :K order by SATZNR"));
    q.setParam(QStringLiteral("K"), key);
    q.execute();
    std::vector<Row> out;
    while (q.fetch())
        out.push_back({int(q.asInt64(0)), q.asDateTime(1), q.asDouble(2), q.asDouble(3), q.asDouble(4), q.asText(5)});
    tr.commit();
    return out;
}

// A row holds the stand-in's record after the reply's scaling and the column's two decimals.
void expectRecord(const Row &row, const PlcRecord &r)
{
    EXPECT_EQ(row.satznr, r.number);
    const QString stamp = r.stamp.toString(QStringLiteral("yyyyMMddHHmmss"));  // as the reply has it
    EXPECT_NEAR(row.zeit, platform::fromQDateTime(QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"))),
                1.0 / 86400 / 10)
        << r.number;
    EXPECT_NEAR(row.t1, r.temps[0] / 10.0, 0.0051) << r.number;
    EXPECT_NEAR(row.idrm1, r.idrm[0] / 1000.0, 0.0051) << r.number;
    EXPECT_NEAR(row.udrm, r.udrm / 10.0, 0.0051) << r.number;
    EXPECT_EQ(row.status, r.status) << r.number;
}

// The order's rows are the stand-in's records 1 to n.
std::vector<Row> expectStandInRecords(firebird::Database &conn, const PlcSim &sim, int32_t key, int n)
{
    const std::vector<Row> stored = rows(conn, key);
    EXPECT_EQ(stored.size(), size_t(n));
    for (size_t i = 0; i < stored.size() && i < size_t(n); ++i)
        expectRecord(stored[i], *sim.record(int(i) + 1));
    return stored;
}

}  // namespace

TEST_F(CycleTest, PollsAtOnceThenAtTheStatusIntervalOrWhenAnAcknowledgementAsks)
{
    startLine();
    tickAndSettle();
    EXPECT_EQ(takeTelegrams(), QStringList{QStringLiteral("Z")});  // nothing was polled yet

    counter.advanceMs(4000);
    tickAndSettle();
    EXPECT_TRUE(takeTelegrams().isEmpty());

    counter.advanceMs(1100);
    tickAndSettle();
    EXPECT_EQ(takeTelegrams(), QStringList{QStringLiteral("Z")});

    // An acknowledgement asks for the status at the next tick, whatever the interval.
    reply(QStringLiteral("S0"));
    tickAndSettle();
    EXPECT_EQ(takeTelegrams(), QStringList{QStringLiteral("Z")});
    EXPECT_FALSE(window->StatusabfrageFaellig);
    tickAndSettle();
    EXPECT_TRUE(takeTelegrams().isEmpty());
}

TEST_F(CycleTest, SetsThePlcClockOnceWhileItIsOff)
{
    sim.setWallClock([] { return QDateTime::currentDateTime().addSecs(600); });
    startLine();
    tickAndSettle();
    EXPECT_TRUE(window->UhrzeitSetzenFaellig);
    tickAndSettle();
    const QStringList sent = takeTelegrams();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[1].startsWith(u'T') && sent[1].size() == 13) << sent[1].toStdString();
    EXPECT_FALSE(window->UhrzeitSetzenFaellig);

    window->StatusabfrageFaellig = true;
    tickAndSettle();
    EXPECT_FALSE(window->UhrzeitSetzenFaellig);  // the PLC took the PC's time
    tickAndSettle();
    EXPECT_EQ(takeTelegrams(), QStringList{QStringLiteral("Z")});
}

TEST_F(CycleTest, FetchesOneRecordPerStatusReplyIntoTheDatabaseInOrder)
{
    const int32_t key = startWithOrder({QStringLiteral("M-1"), 1000, 1, 1000});
    ASSERT_FALSE(HasFatalFailure());
    sim.holdOrder(orderWithKey(key), 3);
    ASSERT_EQ(sim.storedRecords(), 3);

    tickAndSettle();  // status: the PLC holds 3, the order counts 1
    EXPECT_EQ(Auftragskopf.AUFTRAGKEY, key);
    EXPECT_TRUE(window->DatensatzabrufFaellig);
    tickAndSettle();
    counter.advanceMs(5100);
    tickAndSettle();  // status, then the next fetch in the same tick after its reply
    tickAndSettle();
    counter.advanceMs(5100);
    tickAndSettle();
    tickAndSettle();
    // The first fetch names its record; after a stored record the PLC's own pointer is right.
    EXPECT_EQ(takeTelegrams(),
              (QStringList{QStringLiteral("Z"), QStringLiteral("D2"), QStringLiteral("Z"), QStringLiteral("D"),
                           QStringLiteral("Z")}));
    EXPECT_FALSE(window->DatensatzabrufFaellig);
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 3);
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("3"));
    const std::vector<Row> stored = rows(db->database(), key);
    ASSERT_EQ(stored.size(), 2u);
    expectRecord(stored[0], *sim.record(2));
    expectRecord(stored[1], *sim.record(3));

    // An order key of 0 in the status reply: nothing is fetched whatever the count.
    sim.setStoredRecords(0);
    window->SpsAuftragKey = 0;
    testing_support::StatusFields ohneAuftrag;
    ohneAuftrag.orderStatus = 0;
    ohneAuftrag.records = 5;
    ohneAuftrag.remainingS = 3600;
    window->DatensatzabrufFaellig = true;
    reply(QStringLiteral("Z") + ohneAuftrag.text());
    EXPECT_FALSE(window->DatensatzabrufFaellig);
}

// While records come in, another program changes the order's test start, line, operator and
// comment: each change stays, the controller's own (the test start of record 1, the count)
// goes in, and the count keeps rising.
TEST_F(CycleTest, ProgressWritesLeaveWhatAnotherProgramChangedInTheOrder)
{
    const int32_t key = startWithOrder({QStringLiteral("M-1"), 1000, 0, 1000});
    ASSERT_FALSE(HasFatalFailure());
    sim.holdOrder(orderWithKey(key), 6);
    auto fetchedUpTo = [&](int n) {
        for (int i = 0; i < 8 && orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")) != QString::number(n); ++i) {
            counter.advanceMs(5100);
            tickAndSettle();
            tickAndSettle();
        }
        return orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")) == QString::number(n);
    };
    ASSERT_TRUE(fetchedUpTo(1));
    EXPECT_EQ(orderValue(key, QStringLiteral("DATUM")),
              sim.record(1)->stamp.toString(QStringLiteral("dd.MM.yyyy"))) << "record 1 sets the test start";
    EXPECT_EQ(orderValue(key, QStringLiteral("STRANG")), QStringLiteral("RERI22_2"));

    const struct {
        const char *column, *sql, *stored;
    } changes[] = {
        {"DATUM", "'2031-01-02'", "02.01.2031"},
        {"STRANG", "'RERI22_9'", "RERI22_9"},
        {"BEDIENER", "'Bernd'", "Bernd"},
        {"KOMMENTAR", "'von Hand'", "von Hand"},
    };
    int records = 1;
    for (const auto &c : changes) {
        db->runInOtherProcess(
            QStringLiteral("UPDATE AUFTRAEGE SET %1 = %2 WHERE AUFTRAGKEY = %3;").arg(c.column, c.sql).arg(key));
        ++records;
        ASSERT_TRUE(fetchedUpTo(records)) << c.column;
        for (const auto &d : changes) {
            EXPECT_EQ(orderValue(key, d.column), d.stored) << d.column << " after " << c.column << " was changed";
            if (&d == &c)
                break;
        }
    }
    EXPECT_EQ(Auftragskopf.BEDIENER, QStringLiteral("Bernd"));
    EXPECT_EQ(Auftragskopf.STRANG, QStringLiteral("RERI22_9"));
    EXPECT_EQ(rows(db->database(), key).size(), 5u);
}

TEST_F(CycleTest, LostOrUnstorableRecordIsAskedForAgainByNumberUntilItsContentFailedThreeTimes)
{
    const int32_t key = startWithOrder({QStringLiteral("M-1"), 1000, 0, 1000});
    ASSERT_FALSE(HasFatalFailure());
    sim.holdOrder(orderWithKey(key), 3);

    tickAndSettle();
    PlcFaults drop;
    drop.dropP = 1;
    sim.setFaults(drop);
    tickAndSettle();  // "D1;" goes out, its reply is lost
    sim.setFaults({});
    window->StatusabfrageFaellig = true;
    tickAndSettle();  // status (after the lost reply's timeout)
    tickAndSettle();  // the record again by number: the PLC's pointer has moved on
    EXPECT_EQ(takeTelegrams(), (QStringList{QStringLiteral("Z"), QStringLiteral("D1"), QStringLiteral("Z"),
                                            QStringLiteral("D1")}));
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 1);

    // A record the database cannot take (its status does not fit the column) goes to its
    // fallback file and is asked for again by number; after the third such failure in a row it
    // is passed over, its fallback file kept, so the order's later records are stored.
    const QString whole2 = QString::fromLatin1(sim.recordReply(2)).mid(1).chopped(1);
    const QString unfit = whole2.section(u',', 0, 35) + QStringLiteral(",ZUVIELTEXT");
    const QString fallback = QDir(Temppath).filePath(QStringLiteral("F%1-2.txt").arg(key));
    window->LetzterAbrufGespeichert = true;
    trace.clear();
    for (int i = 0; i < 2; ++i)
        reply(QStringLiteral("D") + unfit);
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 1);
    EXPECT_TRUE(QFile::exists(fallback));
    EXPECT_EQ(window->DatensatzabrufTelegramm(), QStringLiteral("D2;"));
    EXPECT_TRUE(trace.filter(QStringLiteral("S|Datensatz 2")).isEmpty());
    reply(QStringLiteral("D") + unfit);
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 2);
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("2"));
    EXPECT_TRUE(QFile::exists(fallback));
    EXPECT_EQ(trace.filter(QStringLiteral("S|Datensatz 2 von Auftrag")).size(), 1) << trace.join('\n').toStdString();
    ASSERT_NE(FoMsg, nullptr);
    EXPECT_TRUE(FoMsg->MsgLabel->text().contains(QStringLiteral("Datensatz 2"))) << FoMsg->MsgLabel->text().toStdString();
    EXPECT_EQ(window->DatensatzabrufTelegramm(), QStringLiteral("D3;"));
    EXPECT_EQ(rows(db->database(), key).size(), 1u);

    // Inserts that fail because the database cannot be reached are never passed over, however
    // often they fail; once it is back, the record is stored and the PLC's own pointer is
    // trusted again.
    const QString whole3 = QString::fromLatin1(sim.recordReply(3)).mid(1).chopped(1);
    const QString dbFile = db->path(), away = db->path() + QStringLiteral(".weg");
    killDataModuleConnection();
    ASSERT_TRUE(QFile::rename(dbFile, away));
    auto uhr = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        uhr += std::chrono::seconds(6);  // each try may connect again
        dm->Uhr = [uhr] { return uhr; };
        reply(QStringLiteral("D") + whole3);
    }
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 2);
    EXPECT_EQ(window->DatensatzabrufTelegramm(), QStringLiteral("D3;"));
    EXPECT_TRUE(QFile::exists(QDir(Temppath).filePath(QStringLiteral("F%1-3.txt").arg(key))));
    ASSERT_TRUE(QFile::rename(away, dbFile));
    dm->Uhr = [uhr] { return uhr + std::chrono::seconds(6); };
    reply(QStringLiteral("D") + whole3);
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 3);
    EXPECT_EQ(window->DatensatzabrufTelegramm(), QStringLiteral("D;"));
    const std::vector<Row> stored = rows(db->database(), key);
    ASSERT_EQ(stored.size(), 2u);
    expectRecord(stored[1], *sim.record(3));
}

TEST_F(CycleTest, RecordRefusedForItsContentThreeTimesIsSetAside)
{
    startLine();
    Auftragskopf.AUFTRAGKEY = 77;
    Auftragskopf.ANZAHLDATENSAETZE = 4;
    window->SpsAuftragKey = 77;
    PlcRecord r;
    r.number = 5;
    r.stamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // 36 fields: the status text is missing.
    QString shortReply = QStringLiteral("5,20260304050607,7,0,3600");
    for (int i = 0; i < 31; ++i)
        shortReply += QStringLiteral(",1");
    const QString file = QDir(Temppath).filePath(QStringLiteral("D77-5.txt"));

    // Every refused reply writes its reason into the log, whether it counts against the record
    // or not.
    const QString kurz = QStringLiteral("S|Datensatz mit 36 statt 37 Feldern, nicht verwendet");
    auto abgelehnt = [this] { return trace.filter(QStringLiteral("|Datensatz mit")).join(u'\n').toStdString(); };
    reply(QStringLiteral("D") + shortReply);
    EXPECT_EQ(abgelehnt(), kurz.toStdString());
    reply(QStringLiteral("D") + shortReply);
    // A broken reply of another number neither counts nor breaks the row.
    reply(QStringLiteral("D9,20260304050607"));
    EXPECT_EQ(abgelehnt(), (QStringList{kurz, kurz, QStringLiteral("S|Datensatz mit 2 statt 37 Feldern, nicht verwendet")})
                               .join(u'\n')
                               .toStdString());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 4);
    EXPECT_EQ(window->DatensatzabrufTelegramm(), QStringLiteral("D5;"));

    reply(QStringLiteral("D") + shortReply);
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 5);
    QString content;
    ASSERT_TRUE(platform::readCp1252File(file, &content));
    EXPECT_EQ(content, QStringLiteral("D") + shortReply + QStringLiteral("\r\n"));
    EXPECT_EQ(trace.filter(kurz).size(), 3) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.filter(QStringLiteral("S|Datensatz 5 von Auftrag 77")).size() == 1) << trace.join('\n').toStdString();
    ASSERT_NE(FoMsg, nullptr);
    EXPECT_TRUE(FoMsg->MsgLabel->text().contains(QStringLiteral("Datensatz 5"))) << FoMsg->MsgLabel->text().toStdString();
    EXPECT_EQ(window->DatensatzabrufTelegramm(), QStringLiteral("D6;"));
}

TEST_F(CycleTest, StatusReplyIsUsedOnlyWhenWhole)
{
    ControllerStart s;
    s.database = true;
    s.orders.push_back({QStringLiteral("M-1"), 1000, 10, 900});
    startLine(s);
    const int32_t key = orderKeys.at(0);
    testing_support::StatusFields z;
    z.key = key;
    z.records = 10;
    z.remainingS = 900 * 3600;
    reply(QStringLiteral("Z") + z.text());
    ASSERT_EQ(Auftragskopf.AUFTRAGKEY, key);
    ASSERT_DOUBLE_EQ(Auftragskopf.RESTLAUFZEIT, 900);
    window->DBUpdateFaellig = false;
    ASSERT_FALSE(window->UhrzeitSetzenFaellig);

    QStringList keinZahl = z.fields();
    keinZahl[8] = QStringLiteral("x");
    const struct {
        const char *name;
        QString reply;
    } cases[] = {
        {"only the time stamp", QStringLiteral("Z") + z.fields().first()},
        {"rest of a status text that held '#'", QStringLiteral("Zone 2")},
        {"remaining time no number", QStringLiteral("Z") + keinZahl.join(u',')},
        {"cut before the status text", QStringLiteral("Z") + z.fields().mid(0, 43).join(u',')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        window->StatusabfrageFaellig = true;
        reply(c.reply);
        EXPECT_DOUBLE_EQ(Auftragskopf.RESTLAUFZEIT, 900);
        EXPECT_EQ(window->SpsAuftragKey, key);
        EXPECT_EQ(window->Auftragsstatus, 3);
        EXPECT_FALSE(window->DBUpdateFaellig);
        EXPECT_FALSE(window->UhrzeitSetzenFaellig);
        EXPECT_TRUE(window->StatusabfrageFaellig);  // the next tick asks again
        EXPECT_EQ(trace.filter(QStringLiteral("S|Statusantwort")).size(), 1) << trace.join('\n').toStdString();
    }
    EXPECT_EQ(orderValue(key, QStringLiteral("RESTLAUFZEIT")).replace(u',', u'.').toDouble(), 900);
}

// A PLC whose clock is invalid (a lost clock battery, a date or time that does not exist) still
// reports its order: the reply is used, and the next tick sets the PLC's clock and fetches the
// waiting record.
TEST_F(CycleTest, PlcWithAnInvalidClockIsUsedAndGetsItsClockSet)
{
    const int32_t key = startWithOrder({QStringLiteral("M-1"), 1000, 0, 1000});
    ASSERT_FALSE(HasFatalFailure());
    sim.holdOrder(orderWithKey(key), 4);
    // An invalid date reads as 31.12.2099, an invalid time as midnight.
    const struct {
        const char *uhr;
        QDate gelesen;
    } cases[] = {
        {"00000000000000", QDate(2099, 12, 31)},
        {"20261312142530", QDate(2099, 12, 31)},
        {"20260230120000", QDate(2099, 12, 31)},
        {"20261212240000", QDate(2026, 12, 12)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uhr);
        sim.setLostClock(c.uhr);
        window->StatusabfrageFaellig = true;
        trace.clear();
        takeTelegrams();
        tickAndSettle();
        EXPECT_EQ(window->SpsAuftragKey, key);
        EXPECT_EQ(Auftragskopf.AUFTRAGKEY, key);
        EXPECT_EQ(window->SpsDatensaetze, 4);
        EXPECT_EQ(platform::toQDate(window->SpsZeit), c.gelesen);
        EXPECT_TRUE(window->UhrzeitSetzenFaellig);
        EXPECT_TRUE(window->DatensatzabrufFaellig);
        EXPECT_FALSE(window->StatusabfrageFaellig);
        EXPECT_TRUE(trace.filter(QStringLiteral("Statusantwort")).isEmpty()) << trace.join('\n').toStdString();

        const int32_t vorher = Auftragskopf.ANZAHLDATENSAETZE;
        tickAndSettle();
        const QStringList sent = takeTelegrams();
        ASSERT_EQ(sent.size(), 3);
        EXPECT_EQ(sent[0], QStringLiteral("Z"));
        EXPECT_TRUE(sent[1].startsWith(u'T') && sent[1].size() == 13) << sent[1].toStdString();
        EXPECT_TRUE(sent[2].startsWith(u'D')) << sent[2].toStdString();
        EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, vorher + 1);
        EXPECT_LT(std::fabs(platform::toQDateTime(platform::now()).secsTo(sim.plcClock())), 5);

        // Set, the clock reads right and is left alone.
        window->StatusabfrageFaellig = true;
        tickAndSettle();
        EXPECT_LT(std::fabs(window->SpsZeit - platform::now()) * 86400, 5);
        EXPECT_FALSE(window->UhrzeitSetzenFaellig);
        window->DatensatzabrufFaellig = false;  // the next record is fetched in the next round
    }
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("4"));
    expectStandInRecords(db->database(), sim, key, 4);
}

// Free texts may hold the field separator: a status text such as "Heizen, warte auf
// Temperatur" leaves the status reply usable, and a record whose status text holds one is
// stored with it.
TEST_F(CycleTest, TextsHoldingTheSeparatorAreReadWhole)
{
    const int32_t key = startWithOrder({QStringLiteral("M-1"), 1000, 0, 1000});
    ASSERT_FALSE(HasFatalFailure());
    sim.setStatusText(QStringLiteral("Heizen, warte auf Temperatur"));
    sim.setRecordStatus(QStringLiteral("1,01"));
    sim.holdOrder(orderWithKey(key), 2);
    sim.setRecordStatus(QStringLiteral(",,"));
    sim.setStoredRecords(3);

    for (int i = 0; i < 3; ++i) {
        window->StatusabfrageFaellig = true;
        tickAndSettle();
        EXPECT_EQ(window->SpsStatustext, QStringLiteral("Heizen, warte auf Temperatur"));
        EXPECT_EQ(window->SpsVersion, QStringLiteral("PLCSIM 1.0"));
        EXPECT_EQ(window->SpsAuftragKey, key);
        tickAndSettle();  // the waiting record
    }
    EXPECT_TRUE(trace.filter(QStringLiteral("Statusantwort")).isEmpty()) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.filter(QStringLiteral("Datensatz")).isEmpty()) << trace.join('\n').toStdString();
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, 3);
    const std::vector<Row> stored = expectStandInRecords(db->database(), sim, key, 3);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].status, QStringLiteral("1,01"));
    EXPECT_EQ(stored[2].status, QStringLiteral(",,"));
    EXPECT_TRUE(QDir(Temppath).entryList(QDir::Files).isEmpty()) << QDir(Temppath).entryList().join(' ').toStdString();
}

// A PLC peer whose answer to each telegram the test writes; it can close the connection right
// after an answer.
class ScriptedPlc : public QObject {
public:
    ScriptedPlc()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *c = server.nextPendingConnection();
            client = c;
            QObject::connect(c, &QTcpSocket::readyRead, this, [this, c] { take(c); });
        });
    }
    void take(QTcpSocket *c)
    {
        pending += c->readAll();
        qsizetype end;
        while ((end = pending.indexOf(';')) >= 0) {
            const QByteArray telegram = pending.left(end + 1);
            pending.remove(0, end + 1);
            const QByteArray reply = answer ? answer(telegram) : QByteArray();
            c->write(reply);
            c->flush();
            if (closeAfterReply) {
                closeAfterReply = false;
                c->disconnectFromHost();
            }
        }
    }

    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray pending;
    std::function<QByteArray(const QByteArray &)> answer;
    bool closeAfterReply = false;
};

TEST_F(CycleTest, ReplyCutOffByAClosedConnectionIsNotJoinedToTheNextOne)
{
    ScriptedPlc plc;
    ASSERT_TRUE(plc.server.isListening());
    ControllerStart s;
    s.database = true;
    s.port = plc.server.serverPort();
    // A finished order of the line, then the running one.
    s.orders.push_back({QStringLiteral("M-ALT"), 1000, 480, 0});
    s.orders.push_back({QStringLiteral("M-NEU"), 1000, 0, 500});
    startLine(s);
    const int32_t alt = orderKeys.at(0), neu = orderKeys.at(1);
    const QString altDatum = orderValue(alt, QStringLiteral("DATUM"));

    // The running order's status, its generator configuration the finished order's key: read
    // one field off, the configuration would name the finished order.
    testing_support::StatusFields z;
    z.genKonfig = alt;
    z.key = neu;
    z.remainingS = 500 * 3600;
    ASSERT_LE(alt, 3);
    plc.answer = [&](const QByteArray &t) {
        return t == "Z;" ? QByteArray("Z") + z.fields().first().toLatin1() + ",2," : QByteArray();
    };
    plc.closeAfterReply = true;
    tick();
    waitFor([&] { return !window->Link.Online; });
    ASSERT_FALSE(window->Link.Online);
    window->ConnTimer->setEnabled(false);
    EXPECT_TRUE(window->Link.Empfangspuffer.isEmpty()) << window->Link.Empfangspuffer.toStdString();

    plc.answer = [&](const QByteArray &t) {
        return t == "Z;" ? QByteArray("Z") + z.text().toLatin1() + "#" : QByteArray(t.left(1) + "#");
    };
    counter.advanceMs(5100);
    tick();
    ASSERT_TRUE(waitOnline());
    window->StatusabfrageFaellig = true;
    tickAndSettle();
    EXPECT_EQ(window->SpsAuftragKey, neu);
    EXPECT_EQ(Auftragskopf.AUFTRAGKEY, neu);
    EXPECT_DOUBLE_EQ(Auftragskopf.RESTLAUFZEIT, 500);
    EXPECT_EQ(orderValue(alt, QStringLiteral("RESTLAUFZEIT")).replace(u',', u'.').toDouble(), 0);
    EXPECT_EQ(orderValue(alt, QStringLiteral("DATUM")), altDatum);
    EXPECT_EQ(orderValue(alt, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("480"));
}

TEST_F(CycleTest, ReconnectsAfterFiveSecondsOfSilenceWhenThePlcDropsTheLink)
{
    startLine();
    tickAndSettle();
    sim.closeClient();
    waitFor([&] { return !window->Link.Online; });
    ASSERT_FALSE(window->Link.Online);
    EXPECT_EQ(window->ui->AnlagenstatusLabel->text(), QStringLiteral("Offline"));
    window->ConnTimer->setEnabled(false);  // the disconnect started the cycle again

    const int64_t versuch = window->LetzterVerbindungsversuch;
    counter.advanceMs(4900);
    tick();
    EXPECT_EQ(window->LetzterVerbindungsversuch, versuch);  // not yet 5 s of silence
    counter.advanceMs(200);
    tick();
    EXPECT_NE(window->LetzterVerbindungsversuch, versuch);
    ASSERT_TRUE(waitOnline());
    takeTelegrams();
    counter.advanceMs(5100);
    tickAndSettle();
    EXPECT_EQ(takeTelegrams(), QStringList{QStringLiteral("Z")});
    EXPECT_TRUE(messages.texts().isEmpty());  // a lost link is no error
}

TEST_F(CycleTest, RefusedConnectionIsTriedAgainWithoutLimit)
{
    quint16 freePort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        freePort = probe.serverPort();
    }
    ControllerStart s;
    s.port = freePort;
    s.lineSettings = QStringLiteral("StatusFrequenz=5000\r\nTimeout=400\r\n");
    start(s);
    window->Link.LogSchreiben = [this](const QString &category, const QString &text) {
        trace << category + QLatin1Char('|') + text;
    };
    const auto refusals = [this] { return trace.filter(QRegularExpression(QStringLiteral("^S\\|."))).size(); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The refusal of the last attempt (the first one made by the start) arrives as socket
        // events; a tick before it would count the silence from the refusal.
        ASSERT_TRUE(waitFor([&] { return refusals() > attempt; })) << attempt;
        EXPECT_FALSE(window->Link.Online);
        const int64_t versuch = window->LetzterVerbindungsversuch;
        counter.advanceMs(5100);
        tick();
        EXPECT_NE(window->LetzterVerbindungsversuch, versuch) << attempt;
    }
    EXPECT_TRUE(waitFor([&] { return refusals() >= 3; })) << trace.join('\n').toStdString();
}

TEST_F(CycleTest, ProgressDueWhileTheLinkIsDownIsWrittenWhenItIsBack)
{
    ControllerStart s;
    s.database = true;
    s.orders.push_back({QStringLiteral("M-1"), 1000, 0, 1000});
    startLine(s);
    const int32_t key = orderKeys.at(0);
    ASSERT_TRUE(DMHTRB->AuftragLadenKey(key, Auftragskopf));
    sim.closeClient();
    waitFor([&] { return !window->MpSocket->connected(); });
    window->ConnTimer->setEnabled(false);
    Auftragskopf.RESTLAUFZEIT = 850;
    window->DBUpdateFaellig = true;
    tick();
    EXPECT_EQ(orderValue(key, QStringLiteral("RESTLAUFZEIT")).replace(u',', u'.').toDouble(), 1000);
    counter.advanceMs(5100);
    tick();
    ASSERT_TRUE(waitOnline());
    window->LetzteStatusabfrage = platform::performanceCounter();  // no poll in this tick
    tick();
    EXPECT_FALSE(window->DBUpdateFaellig);
    EXPECT_EQ(orderValue(key, QStringLiteral("RESTLAUFZEIT")).replace(u',', u'.').toDouble(), 850);
}

class RecordRoadFaultRun : public CycleTest {
protected:
    // Every column of the rows a select gives, as text: what a comparison before and after needs.
    QStringList wholeRows(const QString &sql, int32_t key)
    {
        firebird::Transaction tr(db->database());
        firebird::Statement q(tr, sql);
        q.setParam(QStringLiteral("K"), key);
        q.execute();
        QStringList out;
        while (q.fetch()) {
            QStringList cells;
            for (int i = 0; i < q.columns().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("<null>") : q.asText(i));
            out << cells.join(QLatin1Char('|'));
        }
        tr.commit();
        return out;
    }

    QStringList orderAndRows(int32_t key)
    {
        return wholeRows(QStringLiteral("select * from AUFTRAEGE where AUFTRAGKEY = :K"), key) +
               wholeRows(QStringLiteral("select * from MESSDATEN where AUFTRAGKEY = :K order by SATZNR"), key);
    }

    // A finished order of the line with a few measurement rows of its own.
    void finishOrder(int32_t key, int rowCount)
    {
        firebird::Transaction tr(db->database());
        firebird::Statement u(tr, QStringLiteral("update AUFTRAEGE set STATUS = 'Versuch beendet', RESTLAUFZEIT = 500, "
                                                 "ANZAHLDATENSAETZE = :N, DATUM = '2026-03-01' "
                                                 "where AUFTRAGKEY = :K"));
        u.setParam(QStringLiteral("K"), key);
        u.setParam(QStringLiteral("N"), rowCount);
        u.execute();
        for (int n = 1; n <= rowCount; ++n) {
            firebird::Statement i(tr, QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT, STATUS, "
                                                     "EREIGNIS, T_01, I_DRM_01, U_DRM) values (:K, :N, "
                                                     "dateadd(:N hour to timestamp '2026-03-01 08:00:00'), '1011', "
                                                     "'Zyklus', 150.5, 0.12, 600)"));
            i.setParam(QStringLiteral("K"), key);
            i.setParam(QStringLiteral("N"), n);
            i.execute();
        }
        tr.commit();
    }
};

// The 37 fields of the stand-in's record reply for it, as the order's row holds them.
void expectWholeRecord(const QStringList &row, const PlcRecord &r, double dauerStd, bool grenzwerttexte)
{
    SCOPED_TRACE("record " + std::to_string(r.number));
    ASSERT_EQ(row.size(), 36);
    const auto number = [&](int i) { return QString(row[i]).replace(u',', u'.').toDouble(); };
    EXPECT_EQ(row[0].toInt(), r.number);
    const QString stamp = r.stamp.toString(QStringLiteral("yyyyMMddHHmmss"));
    EXPECT_EQ(row[1], stamp);
    EXPECT_EQ(row[2], EreignisText(r.event, r.detail, grenzwerttexte, Event_Texte).left(40));
    EXPECT_NEAR(number(3), dauerStd - r.remaining / 3600.0, 0.00006);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(number(4 + k), r.temps[size_t(k)] / 10.0, 0.0051) << "T " << k + 1;
        EXPECT_NEAR(number(13 + k), r.idrm[size_t(k)] / 1000.0, 0.0051) << "I_DRM " << k + 1;
        EXPECT_NEAR(number(22 + k), r.irrm[size_t(k)] / 1000.0, 0.0051) << "I_RRM " << k + 1;
    }
    EXPECT_NEAR(number(31), r.idrmSum / 10.0, 0.0051);
    EXPECT_NEAR(number(32), r.irrmSum / 10.0, 0.0051);
    EXPECT_NEAR(number(33), r.udrm / 10.0, 0.0051);
    EXPECT_NEAR(number(34), r.urrm / 10.0, 0.0051);
    EXPECT_EQ(row[35], r.status);
}

// About five minutes of the real cycle against a stand-in that drops, delays, splits and
// repeats replies and closes the connection, also in the middle of a status or record reply,
// while the database connection now and then goes away: every record the stand-in stored ends
// up in the database once, in order, with all the stand-in's values, and a finished order of
// the same line stays as it was.
TEST_F(RecordRoadFaultRun, DISABLED_EveryStoredRecordReachesTheDatabaseOnceAndInOrder)
{
    ControllerStart s;
    s.database = true;
    // The finished order first: its key is the smaller one, the one a shifted field reads.
    s.orders.push_back({QStringLiteral("M-B"), 1000, 0, 500});
    s.orders.push_back({QStringLiteral("M-F"), 1000, 0, 1000});
    s.lineSettings = QStringLiteral("StatusFrequenz=800\r\nTimeout=500\r\n");
    start(s);
    ASSERT_FALSE(window->startRefused());
    platform::setPerformanceCounterSource({});  // the real clock throughout
    const int32_t finished = orderKeys.at(0);
    const int32_t key = orderKeys.at(1);
    finishOrder(finished, 5);
    const QStringList finishedBefore = orderAndRows(finished);
    ASSERT_EQ(finishedBefore.size(), 6);
    QList<char> letters;  // of every telegram, in the order of the stand-in's fault log
    QObject::connect(&sim, &PlcSim::telegramReceived, [&](const QByteArray &t) { letters << t.at(0); });
    ASSERT_TRUE(waitOnline());

    PlcOrder order = orderWithKey(key);
    order.interval1 = 600;
    sim.setSpeed(0);
    sim.holdOrder(order, 70);
    sim.setSpeed(300);  // one further record every 2 s
    PlcFaults f;
    f.dropP = 0.03;
    f.delayP = 0.03;
    f.delayMs = 700;  // beyond Timeout: the reply comes after the next telegram went out
    f.splitP = 0.1;
    f.splitPauseMs = 80;
    f.dupP = 0.02;
    f.closeP = 0.006;
    f.cutP = 0.02;
    sim.setFaults(f);

    // Now and then the data module loses its database connection (as in a server restart);
    // it connects again at its next call after 5 s.
    QTimer blocker;
    int windows = 0;
    blocker.setInterval(35000);
    QObject::connect(&blocker, &QTimer::timeout, [&] {
        killDataModuleConnection();
        ++windows;
    });
    blocker.start();

    window->FormActivate();
    QElapsedTimer run;
    run.start();
    bool cutsAsked = false;
    while (run.elapsed() < 420000) {
        QTest::qWait(200);
        if (!cutsAsked && run.elapsed() > 60000) {
            // Besides the random ones, at least one cut of each reply the run depends on; the
            // status reply after its second field, so that what is left of it would shift the
            // next reply's fields and read its generator setting (1) as the order key, the
            // finished order's.
            sim.cutNextReply('D');
            sim.cutNextReply('Z', 2);
            cutsAsked = true;
        }
        if (sim.storedRecords() >= 100 && sim.speed() > 0)
            sim.setSpeed(0);
        if (sim.speed() == 0 && Auftragskopf.ANZAHLDATENSAETZE >= sim.storedRecords())
            break;
    }
    blocker.stop();

    // How often each fault happened; a kind that never happened was not tested.
    const QStringList log = sim.faultLog();
    ASSERT_LE(log.size(), letters.size());
    std::map<std::string, int> happened{{"drop", 0}, {"delay", 0}, {"split", 0}, {"dup", 0}, {"close", 0},
                                        {"cut status reply", 0}, {"cut record reply", 0}};
    for (int i = 0; i < log.size(); ++i)
        for (const QString &kind : log[i].split(QLatin1Char('+'))) {
            if (kind == QStringLiteral("cut"))
                ++happened[letters[i] == 'Z' ? "cut status reply" : letters[i] == 'D' ? "cut record reply" : "cut other reply"];
            else if (kind != QStringLiteral("ok"))
                ++happened[kind.toStdString()];
        }
    happened["database connection lost"] = windows;
    std::cout << "fault run: " << run.elapsed() / 1000 << " s, " << sim.storedRecords() << " records, "
              << log.size() << " replies, " << log.count(QStringLiteral("ok")) << " without a fault\n";
    for (const auto &[kind, count] : happened)
        std::cout << "  " << kind << ": " << count << "\n";
    for (const auto &[kind, count] : happened)
        EXPECT_GT(count, 0) << kind << " never happened";

    ASSERT_GE(sim.storedRecords(), 100);
    EXPECT_EQ(Auftragskopf.AUFTRAGKEY, key);
    EXPECT_EQ(Auftragskopf.ANZAHLDATENSAETZE, sim.storedRecords());
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")).toInt(), sim.storedRecords());
    // Whatever arrived is the stand-in's records from 1 on, without gaps or repeats, each with
    // all its fields.
    QString columns = QStringLiteral("SATZNR, ZEITPUNKT, EREIGNIS, ZEIT_STD");
    for (const char *name : {"T_", "I_DRM_", "I_RRM_"})
        for (int k = 1; k <= 9; ++k)
            columns += QStringLiteral(", %1%2").arg(QLatin1String(name)).arg(k, 2, 10, QLatin1Char('0'));
    columns += QStringLiteral(", I_DRM_SUM, I_RRM_SUM, U_DRM, U_RRM, STATUS");
    firebird::Transaction tr(db->database());
    firebird::Statement q(tr, QStringLiteral("select %1 from MESSDATEN where AUFTRAGKEY = :K order by SATZNR").arg(columns));
    q.setParam(QStringLiteral("K"), key);
    q.execute();
    int n = 0;
    while (q.fetch()) {
        ++n;
        QStringList row;
        for (int i = 0; i < q.columns().count(); ++i)
            row << (i == 1 ? platform::toQDateTime(q.asDateTime(1)).toString(QStringLiteral("yyyyMMddHHmmss"))
                           : q.asText(i));
        ASSERT_EQ(row[0].toInt(), n) << "rows out of order or missing";
        expectWholeRecord(row, *sim.record(n), 1000, window->Grenzwerttexte);
    }
    tr.commit();
    EXPECT_EQ(n, sim.storedRecords());

    // The other order of the line: its header and rows as they were.
    EXPECT_EQ(orderAndRows(finished).join(QLatin1Char('\n')).toStdString(),
              finishedBefore.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(wholeRows(QStringLiteral("select AUFTRAGKEY from MESSDATEN where AUFTRAGKEY not in (:K, %1) "
                                       "group by AUFTRAGKEY").arg(finished), key),
              QStringList());
}
