// Datasets over the two tables: browsing, editing through the modifying statements, required
// fields, the client-side filter, formats and the grid model.
#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "dbfixture.h"
#include "firebird/dataset.h"
#include "firebird/tablemodel.h"
#include "zklib_str.h"

using firebird::Dataset;
using firebird::DatasetState;
using firebird::Error;
using firebird::Statement;
using firebird::Transaction;
using firebird::Value;

namespace {

// Prefixes each column name and joins them with commas, so {"A", "B"} gives ":A, :B" and an empty
// list gives an empty text.
QString params(const QStringList &columns, const QString &prefix = ":")
{
    QStringList p;
    for (const QString &c : columns)
        p << prefix + c;
    return p.join(", ");
}

// The order dataset as the data module sets it up.
void setUpOrders(Dataset &ds)
{
    // The update sets every column except MESSNR and BAUNR. Those two are matched in its WHERE
    // clause by their OLD_ values, so this statement never rewrites the key pair.
    const QStringList cols = auftraegeColumns();
    QStringList sets;
    for (const QString &c : cols)
        if (c != "MESSNR" && c != "BAUNR")
            sets << c + " = :" + c;
    ds.setSelectSql("Select * from AUFTRAEGE order by Messnr");
    ds.setInsertSql("INSERT INTO AUFTRAEGE(" + cols.join(", ") + ") VALUES(" + params(cols) + ")");
    // Update, delete and refresh find the row by the key pair as it was read (the OLD_
    // parameters). A row deleted meanwhile matches nothing, and the edit test expects the post to
    // throw then.
    ds.setUpdateSql("UPDATE AUFTRAEGE SET " + sets.join(", ") + " WHERE MESSNR = :OLD_MESSNR and BAUNR = :OLD_BAUNR");
    ds.setDeleteSql("DELETE FROM AUFTRAEGE WHERE MESSNR = :OLD_MESSNR and BAUNR = :OLD_BAUNR");
    // The row is read back after a post. This is how the dataset learns column values the database
    // set itself, such as the AUFTRAGKEY the insert test checks.
    ds.setRefreshSql("SELECT " + cols.join(", ") +
                     " FROM AUFTRAEGE WHERE AUFTRAEGE.MESSNR = :OLD_MESSNR and AUFTRAEGE.BAUNR = :OLD_BAUNR");
    // STRANG must be filled before a post. The insert test expects the refusal before any
    // statement reaches the database.
    ds.setRequired("STRANG", true);
    // Each post is committed at once, which is why a second connection in the insert test already
    // counts the new row.
    ds.setAutoCommit(true);
    // Both voltage fields show and edit four decimals. With the comma that SetUp sets, 1200.5 is
    // expected to show as "1200,5000".
    for (const char *f : {"U_AUFDRUCK", "U_S"}) {
        ds.setDisplayFormat(f, "#,##0.0000");
        ds.setEditFormat(f, "0.0000");
    }
    ds.setDisplayFormat("RESTLAUFZEIT", "#,##0.00");
    ds.setEditFormat("RESTLAUFZEIT", "0.00");
    // DATUM gets a display format but no edit format. The field test still types "29.02.2024" and
    // expects the same text back.
    ds.setDisplayFormat("DATUM", "dd.mm.yyyy");
}

}  // namespace

// Sets DecimalSeparator to a comma before each test. Every expected text with a comma, such as
// "21,00" or the typed "21,25", depends on it.
class DatasetTest : public DbTest {
protected:
    void SetUp() override { DecimalSeparator = QLatin1Char(','); }
    // One transaction per test, shared by its datasets and statements. Tests that need their reads
    // to outlive it commit or roll it back themselves.
    Transaction tr{conn()};
};

TEST_F(DatasetTest, PostingRefusesAMissingRequiredFieldBeforeAnyStatementAndGetsTheServerKey)
{
    insertOrder("A-1");
    Dataset ds(tr);
    setUpOrders(ds);
    // The test expects the named fields to come first, so field 1 is AUFTRAGKEY, while the field
    // count stays the full 56 columns.
    ds.setFieldOrder({"MESSNR", "AUFTRAGKEY", "DATENPFAD"});
    ds.open();
    EXPECT_EQ(ds.field(1).fieldName(), "AUFTRAGKEY");
    EXPECT_EQ(ds.fieldCount(), 56);
    // Counts afterPost signals. The refused post must emit none and the successful one exactly
    // one.
    QSignalSpy posted(&ds, &Dataset::afterPost);

    ds.insert();
    ds.fieldByName("MESSNR").setValue("B-7");
    ds.fieldByName("BAUNR").setValue("B00");
    try {
        ds.post();
        FAIL() << "STRANG is required";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("STRANG")) << e.what();
    }
    // After the refusal the row is still being inserted, so the missing field can be filled and
    // the post repeated.
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    // the database would have taken the row: nothing was sent
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 1);

    ds.fieldByName("STRANG").setValue("S1");
    ds.fieldByName("U_AUFDRUCK").setValue(1200.5);
    ds.post();
    EXPECT_EQ(posted.count(), 1);
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    // insertOrder already took key 1, so the database gives this row 2. It reaches the field
    // through the refresh statement.
    EXPECT_EQ(ds.fieldByName("AUFTRAGKEY").asInteger(), 2) << "the key the database gave, read back";
    EXPECT_EQ(ds.fieldByName("U_AUFDRUCK").displayText(), "1200,5000");
    // committed at once: another connection sees it
    firebird::Database other;
    other.setDatabaseName(db.path());
    other.connect();
    Transaction otr(other);
    firebird::Statement count(otr, "SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = 'B-7'");
    count.execute();
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.asInt64(0), 1);
}

TEST_F(DatasetTest, EditUpdatesByTheOldKeyAndFailsWhenTheRowIsGone)
{
    insertOrder("A-1");
    insertOrder("A-2");
    Dataset ds(tr);
    setUpOrders(ds);
    ds.open();
    // Ordered by MESSNR, A-1 is the first row, so one step forward lands on A-2.
    ASSERT_EQ(ds.recordCount(), 2);
    ds.next();
    EXPECT_EQ(ds.fieldByName("MESSNR").asText(), "A-2");
    ds.edit();
    ds.fieldByName("KOMMENTAR").setValue(QString::fromUtf8("geändert"));
    ds.fieldByName("BEDIENER").setValue("");
    // The old value is the null read from the database, compared as a default Value.
    EXPECT_EQ(ds.fieldByName("KOMMENTAR").oldValue(), Value());
    ds.post();
    EXPECT_EQ(scalar("SELECT KOMMENTAR FROM AUFTRAEGE WHERE MESSNR = 'A-2'").toText(), QString::fromUtf8("geändert"));
    // The update matched only A-2 by its old key pair, so the other row's comment stays null.
    EXPECT_TRUE(scalar("SELECT KOMMENTAR FROM AUFTRAEGE WHERE MESSNR = 'A-1'").isNull());

    // cancel restores what was read
    ds.edit();
    ds.fieldByName("KOMMENTAR").setValue("verworfen");
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("KOMMENTAR").asText(), QString::fromUtf8("geändert"));

    // The row is removed outside the dataset. The keyed update then matches nothing, the post
    // throws, and the dataset stays in Edit until cancelled.
    exec("DELETE FROM AUFTRAEGE WHERE MESSNR = 'A-2'");
    ds.edit();
    ds.fieldByName("KOMMENTAR").setValue("x");
    EXPECT_THROW(ds.post(), Error);
    EXPECT_EQ(ds.state(), DatasetState::Edit);
    ds.cancel();

    // Deletes A-1 through the delete statement. The dataset still lists the A-2 row it read
    // earlier, hence one row in the dataset and none in the table.
    ds.first();
    ds.remove();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 0);
}

// The keyed post against rows other tools wrote: an empty text stored as '' and a NaN compare
// as what was read, a typed "nan" or "inf" is no number, and a changed key is written. Each
// case starts from its own order row written by isql-fb.
TEST_F(DatasetTest, KeyedPostOnRowsWrittenByOtherTools)
{
    Dataset ds(tr);
    setUpOrders(ds);
    // Drops the fixed update and keys the update on AUFTRAGKEY. This lets MESSNR, which the fixed
    // update never sets, be renamed, as the first case does.
    ds.setUpdateSql(QString());
    ds.setKeyedUpdate("AUFTRAEGE", "AUFTRAGKEY");
    // The refresh also goes by the old AUFTRAGKEY, so the row is found again after its MESSNR
    // changed.
    ds.setRefreshSql("SELECT " + auftraegeColumns().join(", ") + " FROM AUFTRAEGE WHERE AUFTRAGKEY = :OLD_AUFTRAGKEY");
    // These labels are the names the error texts at the guarded post and the refused numbers must
    // use.
    ds.setDisplayLabel("MESSNR", "Mess-Nr.");
    ds.setDisplayLabel("NACHLAUFTEMP", "Nachlauftemperatur");
    // Reads one column of the row with that key straight from the database. The column name is
    // substituted into the text, so it is only for fixed names.
    auto stored = [&](int key, const QString &column) {
        return scalar(QString("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(column), {{"K", key}});
    };
    // The row of key as the dataset's current row, read afresh.
    auto onRow = [&](int key) {
        // Closing and opening again reads the rows afresh, including those the other process just
        // wrote. The loop then walks to the row by its key.
        ds.close();
        ds.open();
        for (int r = 0; r < ds.recordCount(); ++r) {
            ds.moveTo(r);
            if (ds.fieldByName("AUFTRAGKEY").asInt64() == key)
                return;
        }
        ADD_FAILURE() << "no row " << key;
    };
    // Each helper row gets its own BAUNR (B1, B2, …), so the lookup by BAUNR afterwards finds
    // exactly the row just written.
    int next = 0;
    auto isqlRow = [&](const QString &assignments) {
        const QString baunr = QString("B%1").arg(++next);
        // The insert fills only the required columns; the update then sets the case's values, such
        // as empty texts, exactly as isql-fb stores them.
        db.runInOtherProcess(QString("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('M', '%1', 'S1');\n"
                                     "UPDATE AUFTRAEGE SET %2 WHERE BAUNR = '%1';")
                                 .arg(baunr, assignments));
        return int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE BAUNR = :B", {{"B", baunr}}).toInt64());
    };

    const struct {
        const char *what;
        const char *stored;   // as isql-fb writes the row
        const char *field, *value;
        const char *column, *expected;   // what the row holds after the post
    } written[] = {
        {"empty number renamed", "MESSNR = ''", "MESSNR", "M-neu", "MESSNR", "M-neu"},
        {"empty comment filled", "KOMMENTAR = '', TYP = ''", "KOMMENTAR", "jetzt", "KOMMENTAR", "jetzt"},
        {"empty text left, another field changed", "TYP = ''", "BEDIENER", "Anna", "TYP", ""},
    };
    for (const auto &c : written) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh row, so no case depends on what an earlier post left behind.
        const int key = isqlRow(c.stored);
        onRow(key);
        ds.edit();
        ds.fieldByName(c.field).setValue(QString(c.value));
        EXPECT_NO_THROW(ds.post());
        EXPECT_EQ(ds.state(), DatasetState::Browse);
        // In the third case TYP was never touched, so it must still hold the empty text, not a
        // null, after BEDIENER was posted.
        EXPECT_EQ(stored(key, c.column).toText(), c.expected);
    }

    // An empty text changed meanwhile by another program is still guarded, and named.
    {
        // The other process changes MESSNR between edit and post. The post must refuse, name the
        // field by its label, and leave the other program's value in place.
        const int key = isqlRow("MESSNR = ''");
        onRow(key);
        ds.edit();
        ds.fieldByName("MESSNR").setValue(QString("M-meins"));
        db.runInOtherProcess(QString("UPDATE AUFTRAEGE SET MESSNR = 'M-andere' WHERE AUFTRAGKEY = %1;").arg(key));
        try {
            ds.post();
            ADD_FAILURE() << "post accepted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith("'Mess-Nr.' wurde inzwischen")) << e.what();
        }
        ds.cancel();
        EXPECT_EQ(stored(key, "MESSNR").toText(), "M-andere");
    }

    // Typed "nan", "inf" and a number beyond the range: refused as input, the field unchanged.
    {
        const int key = isqlRow("NACHLAUFTEMP = 20.5");
        onRow(key);
        ds.edit();
        // Each text must be refused with a message naming the text and the label, and the field
        // must keep 20.5. "1e999" is outside the range of a double.
        for (const char *typed : {"nan", "NaN", "inf", "-inf", "Infinity", "1e999"}) {
            try {
                ds.fieldByName("NACHLAUFTEMP").setEditText(typed);
                ADD_FAILURE() << typed << " taken";
            } catch (const Error &e) {
                EXPECT_EQ(e.message(), QString("'%1' ist keine Zahl: Feld 'Nachlauftemperatur' nimmt nur Zahlen an.")
                                           .arg(typed));
            }
            EXPECT_EQ(ds.fieldByName("NACHLAUFTEMP").asDouble(), 20.5) << typed;
        }
        // Parsed with the comma separator: "21,25" is stored as 21.25.
        ds.fieldByName("NACHLAUFTEMP").setEditText("21,25");
        ds.post();
        EXPECT_EQ(stored(key, "NACHLAUFTEMP").toDouble(), 21.25);
    }

    // A NaN stored by a program (isql-fb cannot write one) blocks no post: neither of another
    // field nor of itself.
    {
        // isql-fb first writes 1, then this connection stores a quiet NaN through a parameter. The
        // assertion makes sure a NaN really is in the row. Because NaN never compares equal to
        // itself, comparing the value read with the stored one is the case under test.
        const int key = isqlRow("NACHLAUFTEMP = 1");
        exec("UPDATE AUFTRAEGE SET NACHLAUFTEMP = :N WHERE AUFTRAGKEY = :K",
             {{"N", Value(std::numeric_limits<double>::quiet_NaN())}, {"K", key}});
        ASSERT_TRUE(std::isnan(stored(key, "NACHLAUFTEMP").toDouble()));
        onRow(key);
        ds.edit();
        ds.fieldByName("KOMMENTAR").setValue(QString("neben NaN"));
        EXPECT_NO_THROW(ds.post());
        EXPECT_EQ(stored(key, "KOMMENTAR").toText(), "neben NaN");
        ds.edit();
        ds.fieldByName("NACHLAUFTEMP").setEditText("30");
        EXPECT_NO_THROW(ds.post());
        EXPECT_EQ(stored(key, "NACHLAUFTEMP").toDouble(), 30);
    }

    // A changed key is written: the row lives on under it, nothing is dropped.
    {
        // AUFTRAGKEY itself is changed to 5000. A query on the old key then finds no row, and the
        // second post must find the row by the new key.
        const int key = isqlRow("KOMMENTAR = 'alt'");
        onRow(key);
        ds.edit();
        ds.fieldByName("AUFTRAGKEY").setValue(5000);
        ds.fieldByName("KOMMENTAR").setValue(QString("neu"));
        ds.post();
        EXPECT_TRUE(stored(key, "KOMMENTAR").isNull()) << "no row left at the old key";
        EXPECT_EQ(stored(5000, "KOMMENTAR").toText(), "neu");
        ds.edit();
        ds.fieldByName("KOMMENTAR").setValue(QString("danach"));
        EXPECT_NO_THROW(ds.post()) << "the next post finds the row by its new key";
        EXPECT_EQ(stored(5000, "KOMMENTAR").toText(), "danach");
    }
}

TEST_F(DatasetTest, FieldsRefuseWritesOutsideEditingAndTextsLongerThanTheColumn)
{
    insertOrder("A-1");
    Dataset ds(tr);
    setUpOrders(ds);
    ds.open();
    // In Browse state a field takes no value.
    EXPECT_THROW(ds.fieldByName("MESSNR").setValue("x"), Error);
    ds.edit();
    // 21 characters, longer than the STRANG column; the write is refused and STRANG keeps its old
    // value, as checked after the post.
    EXPECT_THROW(ds.fieldByName("STRANG").setValue(QString(21, QLatin1Char('s'))), Error);
    EXPECT_THROW(ds.fieldByName("U_AUFDRUCK").setEditText("zwölf"), Error);
    ds.fieldByName("U_AUFDRUCK").setEditText("12,5");
    // A point is accepted here even though the separator is a comma, and the value shows as
    // "3,25".
    ds.fieldByName("RESTLAUFZEIT").setEditText("3.25");
    // 29 February of a leap year must be accepted as a date.
    ds.fieldByName("DATUM").setEditText("29.02.2024");
    ds.post();
    EXPECT_EQ(ds.fieldByName("U_AUFDRUCK").displayText(), "12,5000");
    EXPECT_EQ(ds.fieldByName("U_AUFDRUCK").editText(), "12,5000");
    EXPECT_EQ(ds.fieldByName("RESTLAUFZEIT").displayText(), "3,25");
    EXPECT_EQ(ds.fieldByName("DATUM").displayText(), "29.02.2024");
    EXPECT_EQ(ds.fieldByName("STRANG").asText(), "S1");
    EXPECT_EQ(ds.fieldByName("T_C").displayText(), "") << "null shows empty";
}

// BLOBs are read whole while the rows are fetched, so their content stays with the rows after
// the transaction ends; text comes in the connection's character set.
TEST_F(DatasetTest, BlobsAreReadWholeWithTheirRowsAndTextInTheConnectionsCharacterSet)
{
    // Repeats a line with umlauts, quotes, the euro sign and CR LF, then cuts it to exactly 100000
    // characters. The LPAD in the select builds the same text on the server side.
    const QString zeile = QString::fromUtf8("Grüße \"€\"\r\n");
    QString lang;
    while (lang.size() < 100000)
        lang += zeile;
    lang.truncate(100000);

    Dataset ds(tr);
    // Three rows: an empty memo beside a null binary, a null memo beside three bytes, and the long
    // memo beside a null binary.
    ds.setSelectSql(
        "SELECT 1 AS N, CAST('' AS BLOB SUB_TYPE TEXT) AS M, CAST(NULL AS BLOB SUB_TYPE BINARY) AS B FROM RDB$DATABASE "
        "UNION ALL SELECT 2, NULL, CAST(X'00FF41' AS BLOB SUB_TYPE BINARY) FROM RDB$DATABASE "
        "UNION ALL SELECT 3, LPAD(CAST('' AS BLOB SUB_TYPE TEXT), 100000, 'Grüße \"€\"' || ASCII_CHAR(13) || ASCII_CHAR(10)), "
        "NULL FROM RDB$DATABASE");
    ds.open();
    // Committed before any field is read: the contents must already be held by the dataset's rows.
    tr.commit();
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_TRUE(ds.fieldByName("M").isMemo());
    EXPECT_TRUE(ds.fieldByName("B").isBlob());
    EXPECT_FALSE(ds.fieldByName("B").isMemo());
    EXPECT_FALSE(ds.fieldByName("N").isBlob());

    // Checks the third row, then the first, then the second. It runs once on the first read and
    // once more after a full refresh.
    auto pruefe = [&] {
        firebird::Field &m = ds.fieldByName("M");
        firebird::Field &b = ds.fieldByName("B");
        ds.last();
        EXPECT_EQ(m.asText().size(), lang.size());
        EXPECT_TRUE(m.asText() == lang) << "longer than a segment and the read buffer";
        EXPECT_TRUE(b.isNull());
        ds.first();
        EXPECT_FALSE(m.isNull()) << "an empty memo is no null";
        EXPECT_EQ(m.asText(), "");
        EXPECT_TRUE(b.isNull());
        ds.next();
        EXPECT_TRUE(m.isNull());
        EXPECT_EQ(m.value(), Value());
        EXPECT_EQ(b.asBytes(), QByteArray("\x00\xff\x41", 3));
    };
    pruefe();
    ds.fullRefresh();
    pruefe();
    ds.close();
    tr.commit();

    // stored in another character set, read in the connection's one; one segment longer than
    // the read buffer
    Statement st(tr, "SELECT CAST(CAST('Maß 5 €' AS VARCHAR(10) CHARACTER SET UTF8) AS BLOB SUB_TYPE TEXT "
                     "CHARACTER SET UTF8), CAST(LPAD('', 30000, 'ä') AS BLOB SUB_TYPE TEXT) FROM RDB$DATABASE");
    st.execute();
    ASSERT_TRUE(st.fetch());
    // Stored as UTF8 in the BLOB, it must arrive as the same characters in the connection's
    // character set.
    EXPECT_EQ(st.asText(0), QString::fromUtf8("Maß 5 €"));
    // 30000 times U+00E4, a single BLOB longer than the read buffer.
    EXPECT_TRUE(st.asText(1) == QString(30000, QChar(0xE4)));
    st.close();

    // a BLOB parameter would need a BLOB written first: refused before the statement runs
    Statement param(tr, "SELECT 1 FROM RDB$DATABASE WHERE CAST(:M AS BLOB SUB_TYPE TEXT) IS NOT NULL");
    param.setParam("M", "x");
    EXPECT_THROW(param.execute(), Error);
    // Nothing here is to be kept.
    tr.rollback();
}

TEST_F(DatasetTest, FilterComparesWithoutLetterCaseAndABadFilterLeavesItOff)
{
    insertOrder("abc-1");
    const int key = insertOrder("ABC-2");
    insertOrder("x");
    Dataset ds(tr);
    setUpOrders(ds);
    ds.open();
    // Only ABC-2 matches: the comparison ignores letter case, and abc-1 differs in its digit.
    ds.setFilter("MESSNR = 'abc-2'");
    ds.setFiltered(true);
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("AUFTRAGKEY").asInteger(), key);
    EXPECT_FALSE(ds.eof());

    // The filter is changed while it is on; the full refresh reads the rows again and applies the
    // new filter.
    ds.setFilter(QString("AUFTRAGKEY = %1").arg(key));
    ds.fullRefresh();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("MESSNR").asText(), "ABC-2");

    // With no match the dataset is empty and at its end.
    ds.setFilter("MESSNR = 'nichts'");
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.eof());

    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 3);
    // The unbalanced quote makes the filter unreadable. Turning it on throws, the dataset stays
    // unfiltered, and all three rows remain visible.
    ds.setFilter("MESSNR = 'it's'");
    EXPECT_THROW(ds.setFiltered(true), Error);
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(DatasetTest, MeasurementRowsOfOneOrderInRecordNumberOrderAndReReadWithOthersRows)
{
    const int key = insertOrder("M1");
    // Inserted out of order as 2, 3, 1, so the order seen later comes from the select's ORDER BY.
    // For record 1 the timestamp is 45351.5 + 1/24 and T_01 is 21, which are expected to show as
    // "29.02.24 13:00:00" and "21,00".
    for (int satznr : {2, 3, 1})
        exec("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT, STATUS, T_01) VALUES (:K, :S, :Z, 'MV G', :T)",
             {{"K", key}, {"S", satznr}, {"Z", Value::dateTime(45351.5 + satznr / 24.0)}, {"T", 20.0 + satznr}});
    Dataset ds(tr);
    ds.setSelectSql("SELECT " + messdatenColumns().join(", ") +
                    " FROM MESSDATEN where auftragkey =:Auftragkey order by Satznr");
    ds.setDisplayFormat("ZEITPUNKT", "DD.MM.YY hh:mm:ss");
    ds.setDisplayFormat("T_01", "#,##0.00");
    ds.open();
    // With the parameter unset the select matches no order; it only takes effect after a close and
    // open.
    EXPECT_EQ(ds.recordCount(), 0) << "no order chosen yet";
    ds.close();
    ds.setParam("Auftragkey", key);
    ds.open();
    QList<int> order;
    for (ds.first(); !ds.eof(); ds.next())
        order << ds.fieldByName("SATZNR").asInteger();
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    ds.first();
    EXPECT_EQ(ds.fieldByName("ZEITPUNKT").displayText(), "29.02.24 13:00:00");
    EXPECT_EQ(ds.fieldByName("T_01").displayText(), "21,00");
    EXPECT_EQ(ds.fieldByName("STATUS").asText(), "MV G");

    // another connection stores a row; re-reading shows it
    firebird::Database other;
    other.setDatabaseName(db.path());
    other.connect();
    Transaction otr(other);
    firebird::Statement ins(otr, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (:K, 4)");
    ins.setParam("K", key);
    ins.executeAndCommit();
    // On the third row (recNo 2) when the refresh runs. The dataset is expected to keep that row
    // number and show the fourth row stored by the other connection.
    ds.last();
    ds.fullRefresh();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.recNo(), 2) << "stays on its row number";
}

TEST_F(DatasetTest, GridModelShowsFormattedCellsAndPostsEditedOnes)
{
    insertOrder("A-1");
    exec("UPDATE AUFTRAEGE SET U_AUFDRUCK = 1500.25, DATUM = '2024-02-29'");
    Dataset ds(tr);
    setUpOrders(ds);
    ds.open();
    firebird::DatasetModel model(&ds);
    // Four columns out of the dataset's fields. Without a display label the header is the field
    // name.
    model.setColumns({"MESSNR", "U_AUFDRUCK", "DATUM", "KOMMENTAR"});
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "U_AUFDRUCK");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1500,2500");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toString(), "1500,2500");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "29.02.2024");

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Editing a cell posts the row. With auto-commit the text is in the table at once.
    EXPECT_TRUE(model.setData(model.index(0, 3), QString::fromUtf8("Öl")));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(scalar("SELECT KOMMENTAR FROM AUFTRAEGE").toText(), QString::fromUtf8("Öl"));
    // A text that is no number makes setData throw, and the dataset goes back to Browse instead of
    // staying in Edit.
    EXPECT_THROW(model.setData(model.index(0, 1), "abc"), Error);
    EXPECT_EQ(ds.state(), DatasetState::Browse);

    // Closing the dataset resets the model, so it then has no rows.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ds.close();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

namespace {

// Stores records 1..rows of the order in one transaction: T_01 and I_DRM_09 carry the record
// number, every seventh record has an event text.
void storeRecords(firebird::Database &db, int key, int rows)
{
    // Every other column holds the largest values of its type, so that each row takes as much
    // room as a row can.
    QStringList columns{"ZEITPUNKT", "STATUS", "ZEIT_STD"}, values{"'9999-12-31 23:59:59.9999'", "'ABCD'",
                                                                   "-922337203685477.5808"};
    for (const char *c : {"T_SOLL", "I_MAX", "I_SUM_MAX", "I_DRM_SUM", "I_RRM_SUM", "U_DRM", "U_RRM"})
        columns << c;
    // T_01 and I_DRM_09 are left out because they carry the record number through :T and :I. So
    // d=1 adds no T_ column and d=9 no I_DRM_ column.
    for (int d = 1; d <= 9; ++d) {
        if (d > 1)
            columns << QStringLiteral("T_0%1").arg(d);
        columns << QStringLiteral("I_RRM_0%1").arg(d);
        if (d < 9)
            columns << QStringLiteral("I_DRM_0%1").arg(d);
    }
    // The remaining columns alternate the two literals by index. The first added column, at index
    // 3, gets the positive one.
    while (values.size() < columns.size())
        values << (values.size() % 2 ? "92233720368547758.07" : "-92233720368547758.08");
    // One transaction and one statement for all rows; the parameters are rebound before each
    // execute, and everything is committed at the end.
    Transaction t(db);
    Statement st(t, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, T_01, I_DRM_09, EREIGNIS, " + columns.join(", ") +
                        ") VALUES (:K, :S, :T, :I, :E, " + values.join(", ") + ")");
    for (int s = 1; s <= rows; ++s) {
        st.setParam("K", key);
        st.setParam("S", s);
        st.setParam("T", s * 0.01);
        st.setParam("I", -s);
        // EREIGNIS stays null except for every seventh record, e.g. record 7 gets "Ereignis 7".
        st.setParam("E", s % 7 ? Value() : Value(QStringLiteral("Ereignis %1").arg(s)));
        st.execute();
    }
    t.commit();
}

void setUpRecords(Dataset &ds, int key)
{
    ds.setSelectSql("SELECT " + messdatenColumns().join(", ") +
                    " FROM MESSDATEN where auftragkey =:Auftragkey order by Satznr");
    // The insert sets only the key, the record number and T_01. No update statement is set.
    ds.setInsertSql("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, T_01) VALUES (:AUFTRAGKEY, :SATZNR, :T_01)");
    ds.setDeleteSql("DELETE FROM MESSDATEN WHERE AUFTRAGKEY = :OLD_AUFTRAGKEY AND SATZNR = :OLD_SATZNR");
    ds.setAutoCommit(true);
    ds.setParam("Auftragkey", key);
}

// Every row of the dataset is record row + 1 of storeRecords, whole; empty when it is.
QString rowsWhole(Dataset &ds, int rows)
{
    // Returns an empty text when every row is as stored, otherwise a description of the first
    // difference; the row count is checked first.
    if (ds.recordCount() != rows)
        return QStringLiteral("%1 rows, not %2").arg(ds.recordCount()).arg(rows);
    const int satznr = ds.fieldByName("SATZNR").index(), t01 = ds.fieldByName("T_01").index(),
              idrm = ds.fieldByName("I_DRM_09").index(), ereignis = ds.fieldByName("EREIGNIS").index();
    for (int r = 0; r < rows; ++r) {
        const int s = r + 1;
        const QString e = s % 7 ? QString() : QStringLiteral("Ereignis %1").arg(s);
        // Reads through valueAt without moving the current row. T_01 is compared with a tolerance
        // because s * 0.01 is not exact in binary.
        if (ds.valueAt(r, satznr).toInt64() != s || qAbs(ds.valueAt(r, t01).toDouble() - s * 0.01) > 1e-9 ||
            ds.valueAt(r, idrm).toDouble() != -s || ds.valueAt(r, ereignis).toText() != e)
            return QStringLiteral("row %1 is not record %2").arg(r).arg(s);
    }
    return QString();
}

}  // namespace

// Rows are kept in few bytes: each type reads back as the statement read it, at the limits of
// its range, empty, in full length and as null.
TEST_F(DatasetTest, EveryTypeReadsBackAsFetchedAtItsLimitsAndAsNull)
{
    const QStringList types{"SMALLINT", "INTEGER", "BIGINT", "NUMERIC(4,1)", "DECIMAL(9,2)", "NUMERIC(18,4)",
                            "DATE", "TIME", "TIMESTAMP", "CHAR(5)", "CHAR(3) CHARACTER SET OCTETS",
                            "VARCHAR(10)", "VARCHAR(4) CHARACTER SET OCTETS", "FLOAT", "DOUBLE PRECISION",
                            "BOOLEAN", "BLOB SUB_TYPE TEXT"};
    // The three rows give each type's lower limit, its upper limit, and small, empty or zero
    // values, in the order of the type list.
    const QList<QStringList> rows{
        {"-32768", "-2147483648", "-9223372036854775807 - 1", "-3276.8", "-21474836.48",
         "-922337203685477.5807 - 0.0001",
         "'0001-01-01'", "'00:00:00'", "'0001-01-01 00:00:00'", "''", "X'000000'", "''", "X''", "-1.5e38",
         "-1.7e308", "FALSE", "''"},
        {"32767", "2147483647", "9223372036854775807", "3276.7", "21474836.47", "922337203685477.5807",
         "'9999-12-31'", "'23:59:59.9999'", "'9999-12-31 23:59:59.9999'", "'Grüße'", "X'FF00FF'",
         "'€ 1234 äöü'", "X'FFFFFFFF'", "3.25e38", "1.5e-300", "TRUE", "'Grüße €'"},
        {"0", "-1", "1", "-0.1", "0.01", "0.0001", "'2026-12-13'", "'12:34:56.7890'", "'2026-12-13 12:34:56.7890'",
         "'a'", "X'41'", "'x'", "X'00'", "0", "-0.0", "TRUE", "NULL"},
    };
    QStringList selects;
    // The extra empty list adds a fourth row in which every column is NULL.
    for (const QStringList &values : rows + QList<QStringList>{QStringList()}) {
        QStringList casts;
        for (int c = 0; c < types.size(); ++c)
            casts << QStringLiteral("CAST(%1 AS %2) AS C%3").arg(values.isEmpty() ? "NULL" : values[c], types[c]).arg(c);
        selects << "SELECT " + casts.join(", ") + " FROM RDB$DATABASE";
    }
    const QString sql = selects.join(" UNION ALL ");
    Dataset ds(tr);
    ds.setSelectSql(sql);
    ds.open();
    // The same select through a plain statement gives the values the dataset has to reproduce,
    // column by column.
    Statement st(tr, sql);
    st.execute();
    ASSERT_EQ(ds.recordCount(), rows.size() + 1);
    for (int r = 0; r <= rows.size(); ++r) {
        ASSERT_TRUE(st.fetch());
        for (int c = 0; c < types.size(); ++c) {
            const int f = ds.fieldByName(QStringLiteral("C%1").arg(c)).index();
            EXPECT_EQ(ds.valueAt(r, f).isNull(), st.isNull(c)) << "row " << r << ", " << types[c].toStdString();
            EXPECT_TRUE(ds.valueAt(r, f) == st.value(c)) << "row " << r << ", " << types[c].toStdString() << ": "
                                                        << ds.valueAt(r, f).toText().toStdString() << " read as "
                                                        << st.value(c).toText().toStdString();
        }
    }
    // The dataset must have read exactly the rows the statement gives.
    EXPECT_FALSE(st.fetch());
}

// Rows lie in blocks: a read of a few thousand rows spans several. Each row stays whole where one
// block ends and the next begins, through positions, field access, re-reads and an inserted row.
TEST_F(DatasetTest, ManyRowsStayWholeAcrossTheBlocksTheyAreKeptIn)
{
    const int key = insertOrder("VIELE");
    constexpr int kRows = 8000;  // beyond the first two blocks
    storeRecords(conn(), key, kRows);
    Dataset ds(tr);
    setUpRecords(ds, key);
    ds.open();
    EXPECT_EQ(rowsWhole(ds, kRows), QString());
    firebird::Field &satznr = ds.fieldByName("SATZNR");
    // Positions from the start, middle and end, with neighbouring rows 95, 96 and 97, checked by
    // row number and by two fields.
    for (int r : {0, 1, 95, 96, 97, 1000, 3000, 3100, 3200, 3300, kRows - 1}) {
        ds.moveTo(r);
        EXPECT_EQ(ds.recNo(), r);
        EXPECT_EQ(satznr.asInteger(), r + 1);
        EXPECT_DOUBLE_EQ(ds.fieldByName("I_DRM_09").asDouble(), -(r + 1));
    }
    int walked = 0;
    // Walks back from the last row and counts the rows whose SATZNR is their row number plus 1;
    // all 8000 must count.
    for (ds.last(); !ds.bof(); ds.prior())
        walked += satznr.asInteger() == ds.recNo() + 1;
    EXPECT_EQ(walked, kRows);

    // a row inserted after the last one, then the rows read again twice
    ds.last();
    ds.next();
    // Inserted after moving past the last row. As the checks below show, the new record 8001 then
    // sits at row 7999, before record 8000, until a refresh sorts it to the end by SATZNR.
    ds.insert();
    ds.fieldByName("AUFTRAGKEY").setValue(key);
    satznr.setValue(kRows + 1);
    ds.fieldByName("T_01").setValue(7.5);
    ds.post();
    EXPECT_EQ(ds.recordCount(), kRows + 1);
    ds.moveTo(kRows - 1);
    EXPECT_EQ(satznr.asInteger(), kRows + 1);
    ds.moveTo(kRows);
    EXPECT_EQ(satznr.asInteger(), kRows);
    for (int i = 0; i < 2; ++i) {
        ds.moveTo(2000);
        ds.fullRefresh();
        EXPECT_EQ(ds.recNo(), 2000);
        EXPECT_EQ(ds.fieldByName("SATZNR").asInteger(), 2001);
        ds.moveTo(kRows - 1);
        EXPECT_EQ(ds.fieldByName("SATZNR").asInteger(), kRows);
        ds.last();
        EXPECT_EQ(ds.fieldByName("SATZNR").asInteger(), kRows + 1);
    }
    // Removes the inserted record, the current row after last(), leaving the 8000 stored ones.
    ds.remove();
    EXPECT_EQ(rowsWhole(ds, kRows), QString());
    ds.close();
    ds.open();
    EXPECT_EQ(rowsWhole(ds, kRows), QString());
}

// The memory of the rows is kept for the next read of the dataset: a re-read needs none more and
// finds its rows whole. It goes back once the dataset stays closed, and a read that needs much
// less than was kept gives the rest back.
TEST_F(DatasetTest, RowMemoryIsKeptForTheNextReadAndGivenBackWhenClosedOrMuchSmaller)
{
    const int big = insertOrder("GROSS"), small = insertOrder("KLEIN");
    constexpr int kRows = 3500;
    storeRecords(conn(), big, kRows);
    storeRecords(conn(), small, 20);
    Dataset ds(tr);
    setUpRecords(ds, big);
    // No row memory before the first read.
    EXPECT_EQ(ds.rowMemory(), 0);
    ds.open();
    const qsizetype held = ds.rowMemory();
    EXPECT_GT(held, 0);

    // re-read at once (as "aktualisieren" does): the same memory, the rows whole
    for (int i = 0; i < 3; ++i) {
        ds.close();
        EXPECT_EQ(ds.rowMemory(), held) << "kept for the next read";
        ds.open();
        EXPECT_EQ(ds.rowMemory(), held);
        EXPECT_EQ(rowsWhole(ds, kRows), QString());
    }
    ds.fullRefresh();
    EXPECT_EQ(ds.rowMemory(), held);
    // Letting the event loop run while the dataset is open must not free anything.
    QCoreApplication::processEvents();
    EXPECT_EQ(ds.rowMemory(), held) << "open: nothing goes back";

    // closed and left closed: given back once the event loop runs
    ds.close();
    // The memory is freed only once the event loop runs; waitFor keeps polling until that has
    // happened.
    EXPECT_TRUE(testing_support::waitFor([&] { return ds.rowMemory() == 0; }));
    ds.open();
    EXPECT_EQ(ds.rowMemory(), held) << "read again from nothing";
    EXPECT_EQ(rowsWhole(ds, kRows), QString());

    // a much smaller order: what it did not need goes back; the large one then grows again
    ds.close();
    ds.setParam("Auftragkey", small);
    ds.open();
    EXPECT_EQ(rowsWhole(ds, 20), QString());
    // Twenty rows need far less, so more than half of the kept memory must have been given back,
    // but some remains.
    EXPECT_LT(ds.rowMemory(), held / 2);
    EXPECT_GT(ds.rowMemory(), 0);
    ds.close();
    ds.setParam("Auftragkey", big);
    ds.open();
    // Reading the large order again grows the memory back to exactly what it held before.
    EXPECT_EQ(ds.rowMemory(), held);
    EXPECT_EQ(rowsWhole(ds, kRows), QString());

    // a read that fails keeps nothing
    ds.close();
    // The division fails at SATZNR 3000, in the middle of the fetch. The dataset must end up
    // closed and keep no row memory.
    ds.setSelectSql("SELECT SATZNR, 1 / (SATZNR - 3000) AS Q FROM MESSDATEN WHERE AUFTRAGKEY = :Auftragkey ORDER BY SATZNR");
    EXPECT_THROW(ds.open(), Error);
    EXPECT_FALSE(ds.isOpen());
    EXPECT_EQ(ds.rowMemory(), 0);
}
