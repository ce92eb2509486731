/*
 * Builds one Firebird EXECUTE BLOCK that loops NR from von to von + anzahl - 1. For each NR it
 * inserts one MESSDATEN row per order key. Every value is an SQL expression of NR, so the rows
 * differ without passing parameters. The block runs as one statement in a read-committed
 * transaction and is then committed.
 */
#include "messreihen.h"

#include <QStringList>

#include "firebird/connection.h"
#include "firebird/statement.h"

namespace testing_support {

void messreihenSchreiben(firebird::Database &db, const QList<int> &auftragkeys, int von, int anzahl)
{
    QStringList spalten{QStringLiteral("AUFTRAGKEY"), QStringLiteral("ZEITPUNKT"), QStringLiteral("SATZNR"),
                        QStringLiteral("STATUS"),     QStringLiteral("ZEIT_STD"),  QStringLiteral("T_SOLL"),
                        QStringLiteral("I_MAX"),      QStringLiteral("I_SUM_MAX"), QStringLiteral("I_DRM_SUM"),
                        QStringLiteral("I_RRM_SUM"),  QStringLiteral("U_DRM"),     QStringLiteral("U_RRM")};
    // In the insert the block's variables need a colon; ": NR" with a space keeps the statement
    // layer from taking it for a parameter.
    QStringList werte{QStringLiteral(": K"),
                      QStringLiteral("DATEADD(NR * 10 MINUTE TO TIMESTAMP '2025-01-06 08:00:00')"),
                      QStringLiteral("NR"),
                      QStringLiteral("'1001'"),
                      QStringLiteral("NR / 6.0"),
                      QStringLiteral("125"),
                      QStringLiteral("80"),
                      QStringLiteral("500"),
                      QStringLiteral("MOD(NR, 997) / 37.0"),
                      QStringLiteral("MOD(NR, 991) / 41.0"),
                      QStringLiteral("1000 - MOD(NR, 13) / 7.0"),
                      QStringLiteral("999 + MOD(NR, 11) / 9.0")};
    // Adds 27 columns, T_, I_DRM_ and I_RRM_ for 01 to 09, which makes 39 with the 12 above.
    for (int i = 1; i <= 9; ++i) {
        const QString nr = QString::number(i).rightJustified(2, QLatin1Char('0'));
        spalten << QStringLiteral("T_") + nr << QStringLiteral("I_DRM_") + nr << QStringLiteral("I_RRM_") + nr;
        // With i = 1 this gives 124.5 + MOD(NR * 3, 211) / 100.0, -MOD(NR * 5, 503) / 1000.0 and
        // MOD(NR * 7, 509) / 1000.0.
        werte << QStringLiteral("124.5 + MOD(NR * %1, 211) / 100.0").arg(i + 2)
              << QStringLiteral("-MOD(NR * %1, 503) / 1000.0").arg(i + 4)
              << QStringLiteral("MOD(NR * %1, 509) / 1000.0").arg(i + 6);
    }
    QString einfuegen;
    // Only the values are rewritten, not the column names. Every NR gets its colon, including the
    // one inside DATEADD.
    for (QString &w : werte)
        w.replace(QStringLiteral("NR"), QStringLiteral(": NR"));
    // The inserts sit in the loop body, one per key and each NR, so rows interleave: for keys 3
    // and 4 the order is NR 1 of 3, NR 1 of 4, NR 2 of 3, and so on. Empty keys insert nothing.
    for (int key : auftragkeys)
        einfuegen += QStringLiteral("K = %1; INSERT INTO MESSDATEN (%2) VALUES (%3);\n")
                         .arg(key)
                         .arg(spalten.join(QStringLiteral(", ")), werte.join(QStringLiteral(", ")));
    // The bound is computed in 64 bits so von + anzahl cannot overflow int. For von 1 and anzahl 3
    // the loop runs while NR < 4, which gives NR 1, 2 and 3.
    const QString sql = QStringLiteral("EXECUTE BLOCK AS DECLARE NR INTEGER; DECLARE K INTEGER; BEGIN NR = %1;\n"
                                       "WHILE (NR < %2) DO BEGIN\n%3NR = NR + 1;\nEND\nEND")
                            .arg(von)
                            .arg(static_cast<qint64>(von) + anzahl)
                            .arg(einfuegen);
    firebird::Transaction tr(db, firebird::Isolation::ReadCommitted);
    firebird::Statement st(tr, sql);
    st.executeAndCommit();
}

}  // namespace testing_support
