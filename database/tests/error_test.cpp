// The engine's refusals of values that users cause while editing rows, in German: a unique key
// repeated, a text too long for its column, a column that must have a value left empty. The
// error codes stay as the engine gave them; a dataset names the fields by their labels.
#include "dbfixture.h"
#include "firebird/dataset.h"

#include <iberror.h>

using namespace firebird;

namespace {

struct Refusal {
    const char *sql;
    long code;
    const char *message;
    QStringList columns;
};

TEST_F(DbTest, RefusedValuesAreSaidInGerman)
{
    insertOrder("M1", "B1");
    const Refusal cases[] = {
        {"INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('M1', 'B1', 'S')", isc_unique_key_violation,
         "Ein Datensatz mit denselben Werten in MESSNR, BAUNR ist schon vorhanden.", {"MESSNR", "BAUNR"}},
        {"UPDATE AUFTRAEGE SET MESSNR = '123456789012345678901234'", isc_string_truncation,
         "Ein Text ist zu lang (24 Zeichen, höchstens 20 erlaubt).", {}},
        {"INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (1, NULL)", isc_not_valid,
         "Feld 'SATZNR' muss einen Wert haben.", {"SATZNR"}},
        // Anything else keeps the engine's own text.
        {"INSERT INTO AUFTRAEGE (MESSNR, STRANG) VALUES ('M2', 'S', 'x')", isc_dsql_error, "", {}},
    };
    for (const Refusal &c : cases) {
        Transaction tr(conn());
        try {
            Statement st(tr, QString::fromLatin1(c.sql));
            st.execute();
            ADD_FAILURE() << "refused: " << c.sql;
        } catch (const Error &e) {
            EXPECT_TRUE(e.hasGdsCode(c.code)) << c.sql;
            if (*c.message)
                EXPECT_EQ(e.message().toStdString(), c.message);
            else
                EXPECT_TRUE(e.message().contains("Count of read-write columns")) << e.what();
            EXPECT_EQ(e.columns(), c.columns) << c.sql;
            EXPECT_EQ(e.uniqueKeyViolated(), c.code == isc_unique_key_violation) << c.sql;
            EXPECT_EQ(e.valueRequired(), c.code == isc_not_valid) << c.sql;
        }
        tr.rollback();
    }
}

TEST_F(DbTest, ADatasetNamesTheRefusedFieldsByTheirLabels)
{
    const int key = insertOrder("M1", "B1");
    exec("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (:K, 1)", {{"K", key}});
    Transaction tr(conn());
    Dataset ds(tr);
    ds.setSelectSql("SELECT AUFTRAGKEY, SATZNR, EREIGNIS FROM MESSDATEN");
    ds.setInsertSql("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, EREIGNIS) VALUES (:AUFTRAGKEY, :SATZNR, :EREIGNIS)");
    ds.setDisplayLabel("SATZNR", "Satz-Nr.");
    ds.setDisplayLabel("EREIGNIS", "Ereignis");
    ds.open();

    ds.insert();
    ds.fieldByName("AUFTRAGKEY").setValue(Value(key));
    try {
        ds.post();
        ADD_FAILURE() << "a record without number is refused";
    } catch (const Error &e) {
        EXPECT_EQ(e.message().toStdString(), "Feld 'Satz-Nr.' muss einen Wert haben.");
        EXPECT_TRUE(e.hasGdsCode(isc_not_valid));
    }
    EXPECT_EQ(ds.state(), DatasetState::Insert);

    // The key of order and record number: both fields with the values that were refused. A
    // field without a label goes by its column name.
    ds.fieldByName("SATZNR").setValue(Value(1));
    try {
        ds.post();
        ADD_FAILURE() << "the record number is taken";
    } catch (const Error &e) {
        EXPECT_EQ(e.message().toStdString(),
                  QStringLiteral("AUFTRAGKEY '%1' und Satz-Nr. '1' gibt es schon in einem anderen Datensatz. "
                                 "Bitte AUFTRAGKEY oder Satz-Nr. ändern.")
                      .arg(key)
                      .toStdString());
        EXPECT_TRUE(e.uniqueKeyViolated());
    }
    EXPECT_EQ(ds.state(), DatasetState::Insert);

    try {
        ds.fieldByName("EREIGNIS").setValue(Value(QString(81, QChar('e'))));
        ADD_FAILURE() << "the event holds 80 characters";
    } catch (const Error &e) {
        EXPECT_EQ(e.message().toStdString(), "Feld 'Ereignis': Text ist zu lang (81 Zeichen, höchstens 80 erlaubt)");
    }
    ds.fieldByName("SATZNR").setValue(Value(2));
    ds.post();
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    tr.commit();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MESSDATEN").toInt64(), 2);
}

}  // namespace
