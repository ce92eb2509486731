// Statements: named parameters, value conversion, transactions and errors.
#include <QElapsedTimer>

#include "dbfixture.h"

#include <iberror.h>

using firebird::Error;
using firebird::Isolation;
using firebird::Statement;
using firebird::Transaction;
using firebird::Value;

TEST(NamedParameters, AreTranslatedToPositionsOutsideLiteralsAndComments)
{
    struct Case {
        QString sql, translated;
        std::vector<QString> names;
    } cases[] = {
        {"select * from T where a = :Auftragkey", "select * from T where a = ?", {"AUFTRAGKEY"}},
        {"where auftragkey =:Auftragkey order by Satznr", "where auftragkey =? order by Satznr", {"AUFTRAGKEY"}},
        {"EXECUTE PROCEDURE P (?A, ?b_2, ?A)", "EXECUTE PROCEDURE P (?, ?, ?)", {"A", "B_2", "A"}},
        {"select ':X', \"?Y\" from T where c = :Z -- :C\n", "select ':X', \"?Y\" from T where c = ? -- :C\n", {"Z"}},
        {"select 'it''s :N' /* :M */ from T where x = :OLD_MESSNR", "select 'it''s :N' /* :M */ from T where x = ?",
         {"OLD_MESSNR"}},
    };
    for (const Case &c : cases) {
        std::vector<QString> names;
        EXPECT_EQ(firebird::translateNamedParameters(c.sql, &names), c.translated) << c.sql.toStdString();
        EXPECT_EQ(names, c.names) << c.sql.toStdString();
    }
    // A bare positional ? with no name is refused with an Error.
    std::vector<QString> names;
    EXPECT_THROW(firebird::translateNamedParameters("select * from T where a = ?", &names), Error);
}

TEST_F(DbTest, ParametersAreMatchedWithoutLetterCaseAndUnknownOnesAreRefused)
{
    insertOrder("Abc", "B1");
    insertOrder("x", "Abc");
    Transaction tr(conn());
    // :Name and ?NAME are the same parameter and are listed once; setting it as "name" fills both
    // places, so the row matching MESSNR and the row matching BAUNR both count, giving 2.
    Statement st(tr, "SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = :Name OR BAUNR = ?NAME");
    EXPECT_EQ(st.paramNames(), QStringList{"NAME"});
    st.setParam("name", "Abc");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.asInt64(0), 2);
    // A name the statement does not have throws at setParam.
    EXPECT_THROW(st.setParam("Other", 1), Error);
}

TEST_F(DbTest, ValuesAreConvertedToTheParameterTypes)
{
    // the order key, numbers given as text with the decimal comma, a date-time to a DATE column
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, U_AUFDRUCK, RESTLAUFZEIT, DATUM, NACHLAUFMESSEN, VORLAUFTEMP) "
         "VALUES ('M', 'B', 'S', :U, :R, :D, :N, :V)",
         {{"U", QString("1234,56789")}, {"R", 2.345678}, {"D", Value::dateTime(45351.9)}, {"N", 1.0}, {"V", 42}});
    Transaction tr(conn());
    Statement st(tr, "SELECT U_AUFDRUCK, RESTLAUFZEIT, DATUM, NACHLAUFMESSEN, VORLAUFTEMP FROM AUFTRAEGE");
    st.execute();
    ASSERT_TRUE(st.fetch());
    // "1234,56789" is read with a decimal comma and stored at scale -4 as 12345679, that is
    // 1234.5679 rounded; 2.345678 becomes 235 at scale -2; 45351.9 loses its time part in the DATE
    // column; 1.0 becomes integer 1 and 42 becomes 42.0.
    EXPECT_EQ(st.value(0), Value::numeric(12345679, -4));
    EXPECT_EQ(st.value(1), Value::numeric(235, -2));
    EXPECT_EQ(st.asDateTime(2), 45351.0);
    EXPECT_EQ(st.asInt64(3), 1);
    EXPECT_EQ(st.asDouble(4), 42.0);
    st.close();

    // timestamps keep the milliseconds
    const TDateTime t = platform::encodeDate(2024, 12, 31) + (23 * 3600 + 59 * 60 + 59.123) / 86400.0;
    Statement ts(tr, "SELECT CAST(:T AS TIMESTAMP) FROM RDB$DATABASE");
    ts.setParam("T", Value::dateTime(t));
    ts.execute();
    ASSERT_TRUE(ts.fetch());
    // The tolerance is half a millisecond expressed in days.
    EXPECT_NEAR(ts.asDateTime(0), t, 0.0005 / 86400);

    Statement bad(tr, "SELECT COUNT(*) FROM AUFTRAEGE WHERE U_AUFDRUCK = :U");
    bad.setParam("U", "zwölf");
    // Text that is no number is accepted by setParam and fails only when the statement executes.
    EXPECT_THROW(bad.execute(), Error);
}

TEST_F(DbTest, ReadCommittedSeesOthersCommitsWhileSnapshotKeepsItsView)
{
    firebird::Database other;
    other.setDatabaseName(db.path());
    other.connect();

    // Both reading transactions share one connection, while the writer works through a second
    // attachment to the same file.
    Transaction readCommitted(conn(), Isolation::ReadCommitted);
    Transaction snapshot(conn(), Isolation::Snapshot);
    Statement rc(readCommitted, "SELECT COUNT(*) FROM AUFTRAEGE");
    Statement ss(snapshot, "SELECT COUNT(*) FROM AUFTRAEGE");
    // Closing the cursor after each fetch lets the same statement be executed again in its
    // transaction.
    auto count = [](Statement &st) {
        st.execute();
        st.fetch();
        const qint64 n = st.asInt64(0);
        st.close();
        return n;
    };
    EXPECT_EQ(count(rc), 0);
    EXPECT_EQ(count(ss), 0);

    Transaction writer(other);
    Statement ins(writer, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('M', 'B', 'S')");
    ins.execute();
    EXPECT_EQ(count(rc), 0) << "uncommitted rows are not seen";
    writer.commit();
    EXPECT_EQ(count(rc), 1);
    EXPECT_EQ(count(ss), 0);
    // After the commit the same Transaction object serves ss again, and its next execute sees a
    // new view.
    snapshot.commit();
    EXPECT_EQ(count(ss), 1) << "a new snapshot sees the row";
}

TEST_F(DbTest, LockConflictEndsAfterTheLockTimeoutInsteadOfWaitingForever)
{
    insertOrder("M1");
    firebird::Database other;
    other.setDatabaseName(db.path());
    other.connect();
    Transaction holder(other);
    // The holder's uncommitted update keeps the row locked until its rollback at the end.
    Statement hold(holder, "UPDATE AUFTRAEGE SET BEDIENER = 'A'");
    hold.execute();

    // The third argument is the lock timeout; the checks below expect the update to fail between
    // 0.5 s and 4 s after it starts.
    Transaction tr(conn(), Isolation::ReadCommitted, 2);
    Statement upd(tr, "UPDATE AUFTRAEGE SET BEDIENER = 'B'");
    QElapsedTimer clock;
    clock.start();
    try {
        upd.execute();
        FAIL() << "the row is locked";
    } catch (const Error &e) {
        // Any of the three lock codes is accepted, but the message must be the fixed German text
        // and must not count as a lost connection.
        EXPECT_TRUE(e.hasGdsCode(isc_deadlock) || e.hasGdsCode(isc_lock_timeout) || e.hasGdsCode(isc_lock_conflict))
            << e.what();
        EXPECT_EQ(e.message().toStdString(), "Der Datensatz wird gerade in einem anderen Programm bearbeitet.");
        EXPECT_FALSE(e.connectionLost());
    }
    EXPECT_GE(clock.elapsed(), 500) << "a lock conflict waits a while before it fails";
    EXPECT_LT(clock.elapsed(), 4000);
    tr.rollback();
    holder.rollback();
}

TEST_F(DbTest, ErrorsCarryTheServerTextAndCodes)
{
    Transaction tr(conn());
    Statement st(tr, "SELEC * FROM AUFTRAEGE");
    try {
        st.execute();
        FAIL();
    } catch (const Error &e) {
        // A syntax error carries SQL code -104, the server's text including the failing statement,
        // and a nonzero GDS code.
        EXPECT_EQ(e.sqlCode(), -104);
        EXPECT_TRUE(e.message().contains("Token unknown")) << e.what();
        EXPECT_TRUE(e.message().contains("SELEC * FROM AUFTRAEGE")) << e.what();
        EXPECT_NE(e.gdsCode(), 0);
    }
    Statement upd(tr, "UPDATE AUFTRAEGE SET BEDIENER = 'x' WHERE MESSNR = :M");
    upd.setParam("M", "none");
    // An update that matches no row raises no error; rowsAffected reports 0.
    upd.execute();
    EXPECT_EQ(upd.rowsAffected(), 0);
}

TEST(Errors, ConnectionLossIsToldApartFromOtherFailures)
{
    struct Case {
        long code;
        bool lost;
    } cases[] = {
        {isc_network_error, true}, {isc_net_read_err, true}, {isc_lost_db_connection, true},
        {isc_shutdown, true},      {isc_att_shutdown, true}, {isc_no_dup, false},
        {isc_lock_conflict, false}, {isc_io_error, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Error("x", -902, 335544321L, {335544321L, c.code}).connectionLost(), c.lost) << c.code;
}
