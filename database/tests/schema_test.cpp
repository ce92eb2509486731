// The database definition: tables, key assignment, procedures, text handling.
#include <QRegularExpression>

#include "dbfixture.h"

using firebird::Error;
using firebird::Statement;
using firebird::Transaction;
using firebird::Value;

namespace {

// Prepares a SELECT * without executing it and reads the column names from the prepared layout, so
// the list follows the order in which the engine reports the table's columns and no rows are
// needed.
QStringList selectedColumns(firebird::Database &db, const QString &table)
{
    Transaction tr(db);
    Statement st(tr, "SELECT * FROM " + table);
    st.prepare();
    QStringList names;
    for (int i = 0; i < st.columns().count(); ++i)
        names << st.columns().column(i).name;
    return names;
}

}  // namespace

// Compares both tables' column order against the fixture's expected lists, then checks types and
// scales through a join so that one prepared statement covers columns of both tables.
TEST_F(DbTest, TablesHoldTheColumnsInStatementOrderWithTheirScales)
{
    EXPECT_EQ(selectedColumns(conn(), "AUFTRAEGE"), auftraegeColumns());
    EXPECT_EQ(selectedColumns(conn(), "MESSDATEN"), messdatenColumns());

    Transaction tr(conn());
    Statement st(tr, "SELECT M.AUFTRAGKEY, M.STATUS, M.ZEIT_STD, M.T_01, A.U_AUFDRUCK, A.RESTLAUFZEIT, "
                     "A.NACHLAUFMESSEN, A.VORLAUFTEMP, A.DATUM, M.ZEITPUNKT "
                     "FROM MESSDATEN M JOIN AUFTRAEGE A ON A.AUFTRAGKEY = M.AUFTRAGKEY");
    st.prepare();
    const firebird::RecordLayout &c = st.columns();
    // Index 0 is M.AUFTRAGKEY and the indices follow the select list; the measurement table's
    // order key is a 32-bit integer, which the test of key 40001 below relies on.
    EXPECT_EQ(c.column(0).sqlType, SQL_LONG) << "measurement rows take 32-bit order keys";
    // STATUS is a byte column of four octets, so a status such as MVGU fits and a fifth character
    // is refused.
    EXPECT_TRUE(c.column(1).octets);
    EXPECT_EQ(c.column(1).length, 4);
    EXPECT_EQ(c.column(2).scale, 4);
    EXPECT_EQ(c.column(3).scale, 2);
    EXPECT_EQ(c.column(4).scale, 4);
    EXPECT_EQ(c.column(5).scale, 2);
    EXPECT_EQ(c.column(6).sqlType, SQL_SHORT);
    EXPECT_EQ(c.column(7).type, firebird::FieldType::Float);
    EXPECT_EQ(c.column(8).type, firebird::FieldType::Date);
    EXPECT_EQ(c.column(9).type, firebird::FieldType::DateTime);
}

// The key each insert carries is ignored: starting from a fresh generator, 'A' with 500 gets 1,
// 'B' with 1 gets 2, 'C' without a key gets 3, and the generator stands at 3 afterwards.
TEST_F(DbTest, DatabaseAssignsOrderKeysFromTheGeneratorEvenWhenTheInsertCarriesOne)
{
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, AUFTRAGKEY) VALUES ('A', 'B00', 'S1', 500)");
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, AUFTRAGKEY) VALUES ('B', 'B00', 'S1', 1)");
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('C', 'B00', 'S1')");
    EXPECT_EQ(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'A'").toInt64(), 1);
    EXPECT_EQ(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'B'").toInt64(), 2);
    EXPECT_EQ(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'C'").toInt64(), 3);
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_AUFTRAEGE_ID, 0) FROM RDB$DATABASE").toInt64(), 3);
}

// The pair of measurement and build number is unique: M1/B2 is accepted beside M1/B1, and the
// repeated M1/B1 throws without adding a row, so the count stays 2.
TEST_F(DbTest, OneMeasurementAndBuildNumberNameOneOrder)
{
    insertOrder("M1", "B1");
    insertOrder("M1", "B2");
    EXPECT_THROW(insertOrder("M1", "B1"), Error);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 2);
}

TEST_F(DbTest, InsMessdatensatzStoresEachValueInItsColumnAlsoAboveKey32767)
{
    // Setting the generator to 40000 makes the next key 40001, beyond the range of a 16-bit
    // integer.
    exec("SET GENERATOR GEN_AUFTRAEGE_ID TO 40000");
    const int key = insertOrder("M40001");
    ASSERT_EQ(key, 40001);

    const TDateTime stamp = platform::encodeDate(2024, 2, 29) + (13 * 3600 + 45 * 60 + 12) / 86400.0;
    const QStringList params = insMessdatenParams();
    // The procedure call runs in its own snapshot transaction and is committed with the call.
    Transaction tr(conn(), firebird::Isolation::Snapshot);
    Statement call(tr, insMessdatenCall());
    // each floating-point parameter gets a value of its own, so a swapped column shows
    QHash<QString, double> numbers;
    for (int i = 0; i < params.size(); ++i) {
        const QString &p = params.at(i);
        if (p == "AUFTRAGKEY")
            call.setParam(p, key);
        else if (p == "SATZNR")
            call.setParam(p, 7);
        else if (p == "STATUS")
            call.setParam(p, "MVGU");
        else if (p == "ZEITPUNKT")
            call.setParam(p, Value::dateTime(stamp));
        else if (p == "EREIGNIS")
            call.setParam(p, QString::fromUtf8("Übertemperatur µ"));
        else {
            // Each float parameter gets 100 plus its position plus a quarter, e.g. position 5
            // gives 105.25; a quarter is exact in binary and at two decimals, so EXPECT_DOUBLE_EQ
            // can compare exactly.
            numbers[p] = 100 + i + 0.25;
            // The name is bound in lower case, so the match against the call's parameter names has
            // to ignore case.
            call.setParam(p.toLower(), numbers[p]);
        }
    }
    call.executeAndCommit();

    Transaction rd(conn());
    Statement sel(rd, "SELECT * FROM MESSDATEN");
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    const firebird::RecordLayout &c = sel.columns();
    EXPECT_EQ(sel.asInt64(c.indexOf("AUFTRAGKEY")), key);
    EXPECT_EQ(sel.asInt64(c.indexOf("SATZNR")), 7);
    EXPECT_EQ(sel.asText(c.indexOf("STATUS")), "MVGU");
    EXPECT_NEAR(sel.asDateTime(c.indexOf("ZEITPUNKT")), stamp, 1e-8);
    EXPECT_EQ(sel.asText(c.indexOf("EREIGNIS")), QString::fromUtf8("Übertemperatur µ"));
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        EXPECT_DOUBLE_EQ(sel.asDouble(c.indexOf(it.key())), it.value()) << it.key().toStdString();
    // The procedure stored exactly one row.
    EXPECT_FALSE(sel.fetch());
}

TEST_F(DbTest, InsMessdatensatzFailsWheneverItsRowIsNotStored)
{
    const int key = insertOrder("M1");
    // Each call has its own snapshot transaction, so a refused call leaves nothing behind for the
    // next case.
    auto call = [&](const Value &satznr, const QString &status) {
        Transaction tr(conn(), firebird::Isolation::Snapshot);
        Statement st(tr, insMessdatenCall());
        st.setParam("AUFTRAGKEY", key);
        st.setParam("SATZNR", satznr);
        st.setParam("STATUS", status);
        st.setParam("ZEITPUNKT", Value::dateTime(45000.5));
        st.executeAndCommit();
    };
    call(1, "MVGU");
    struct Case {
        const char *what;
        Value satznr;
        QString status;
    } cases[] = {
        {"record number stored already", 1, "MVGU"},
        {"no record number", Value(), "MVGU"},
        {"status longer than four", 2, "MVGUX"},
    };
    for (const Case &c : cases)
        EXPECT_THROW(call(c.satznr, c.status), Error) << c.what;
    // Only the first call's row exists: each of the three refusals stored nothing.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MESSDATEN").toInt64(), 1);
}

TEST_F(DbTest, UpdAuftragWritesTheProgressOrFailsForAnUnknownKey)
{
    const int key = insertOrder("M1");
    // Parameters are named with a question mark here, and below they are bound in mixed case.
    const QString call = "EXECUTE PROCEDURE UPD_AUFTRAG (?AUFTRAGKEY, ?BEDIENER, ?STRANG, ?DATUM, "
                         "?ANZAHLDATENSAETZE, ?RESTLAUFZEIT, ?STATUS)";
    Transaction tr(conn(), firebird::Isolation::Snapshot);
    Statement st(tr, call);
    st.setParam("AuftragKey", key);
    st.setParam("Bediener", QString::fromUtf8("Jürgen"));
    st.setParam("Strang", "S2");
    st.setParam("Datum", Value::dateTime(platform::encodeDate(2024, 3, 1) + 0.75));
    st.setParam("AnzahlDatensaetze", 12);
    st.setParam("Restlaufzeit", 99.125);
    st.setParam("Status", "Gestartet");
    st.executeAndCommit();

    Transaction rd(conn());
    Statement sel(rd, "SELECT BEDIENER, STRANG, DATUM, ANZAHLDATENSAETZE, RESTLAUFZEIT, STATUS FROM AUFTRAEGE");
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.asText(0), QString::fromUtf8("Jürgen"));
    EXPECT_EQ(sel.asText(1), "S2");
    // DATUM keeps only the date: the 0.75 of a day (18:00) that was passed in is dropped.
    EXPECT_EQ(sel.asDateTime(2), platform::encodeDate(2024, 3, 1));
    EXPECT_EQ(sel.asInt64(3), 12);
    // 99.125 is stored with two decimals and reads back as 99.13.
    EXPECT_DOUBLE_EQ(sel.asDouble(4), 99.13);
    EXPECT_EQ(sel.asText(5), "Gestartet");
    sel.close();
    rd.commit();

    // The prepared statement is reused with a key that no order has; the procedure raises its own
    // message, and the connection is reported as still usable.
    st.setParam("AUFTRAGKEY", key + 1000);
    try {
        st.executeAndCommit();
        FAIL() << "an unknown key must fail";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QString("Auftrag %1 nicht gefunden").arg(key + 1000))) << e.what();
        EXPECT_FALSE(e.connectionLost());
    }
}

TEST_F(DbTest, MeasurementRowsOfAnOrderComeBackInRecordNumberOrder)
{
    const int key = insertOrder("M1");
    const int other = insertOrder("M2");
    // Rows of the two orders are inserted interleaved and out of order; the other order gets 7, 9,
    // 5, 8, 6, so a filter that failed would mix in foreign numbers.
    for (int satznr : {3, 1, 5, 2, 4}) {
        exec("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (:K, :S)", {{"K", key}, {"S", satznr}});
        exec("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (:K, :S)", {{"K", other}, {"S", 10 - satznr}});
    }
    Transaction tr(conn());
    // Lower-case SQL and a mixed-case :Auftragkey, bound below as AUFTRAGKEY, show that parameter
    // names match regardless of case.
    Statement st(tr, "SELECT SATZNR FROM MESSDATEN where auftragkey =:Auftragkey order by Satznr");
    st.setParam("AUFTRAGKEY", key);
    st.execute();
    QList<qint64> order;
    while (st.fetch())
        order << st.asInt64(0);
    EXPECT_EQ(order, (QList<qint64>{1, 2, 3, 4, 5}));
}

TEST_F(DbTest, TextsKeepUmlautsAndAreStoredAsWindows1252)
{
    const QString text = QString::fromUtf8("Äöü ß µ € ° Grüße");
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, KOMMENTAR) VALUES ('M1', 'B00', 'S1', :K)", {{"K", text}});
    EXPECT_EQ(scalar("SELECT KOMMENTAR FROM AUFTRAEGE").toText(), text);
    // one byte per character: nothing was stored as UTF-8
    EXPECT_EQ(scalar("SELECT OCTET_LENGTH(KOMMENTAR) FROM AUFTRAEGE").toInt64(), text.size());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE KOMMENTAR = :K", {{"K", text}}).toInt64(), 1);

    // the status bytes of a record are stored and read as they are
    const int key = insertOrder("M2");
    // Two literals keep the hex escape from taking in the 'A', and the explicit length of 4
    // matches the four-octet STATUS column.
    const QByteArray raw("\x80\xb5" "A ", 4);
    exec("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, STATUS) VALUES (:K, 1, :S)", {{"K", key}, {"S", Value::bytes(raw)}});
    EXPECT_EQ(scalar("SELECT STATUS FROM MESSDATEN").toBytes(), raw);
}

TEST_F(DbTest, TooLongTextIsRefusedWithAClearErrorAndNothingIsStored)
{
    // One character more than the 20 that MESSNR holds.
    const QString longName(21, QLatin1Char('x'));
    try {
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES (:MESSNR, 'B00', 'S1')", {{"MESSNR", longName}});
        FAIL() << "a 21-character measurement number must be refused";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("MESSNR")) << e.what();
        EXPECT_TRUE(e.message().contains("zu lang")) << e.what();
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 0);
    // exactly as long as the column fits, also with characters outside ASCII
    const QString fits = QString(19, QChar(0x20AC)) + QChar(0xDF);
    insertOrder(fits);
    EXPECT_EQ(scalar("SELECT MESSNR FROM AUFTRAEGE").toText(), fits);
}

TEST_F(DbTest, EmptyTextIsStoredAsNullAndReadsBackEmpty)
{
    // An empty QString is written as NULL, not as an empty text.
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, BEDIENER) VALUES ('M1', 'B00', 'S1', :B)", {{"B", QString("")}});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE BEDIENER IS NULL").toInt64(), 1);
    const Value v = scalar("SELECT BEDIENER FROM AUFTRAEGE");
    EXPECT_TRUE(v.isNull());
    // Reading the NULL as text gives an empty QString.
    EXPECT_EQ(v.toText(), QString());
}
