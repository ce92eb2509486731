#pragma once
// Shared fixture of the database layer tests: a temporary application folder with a fresh copy
// of the template database, connected.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/connection.h"
#include "firebird/error.h"
#include "firebird/statement.h"
#include "wait.h"

class DbTest : public ::testing::Test {
protected:
    testing_support::TempAppFolder app;
    testing_support::EmbeddedDb db{app};

    firebird::Database &conn() { return db.database(); }

    // Runs one statement in a transaction of its own.
    void exec(const QString &sql, const QList<QPair<QString, firebird::Value>> &params = {})
    {
        firebird::Transaction tr(conn());
        firebird::Statement st(tr, sql);
        for (const auto &p : params)
            st.setParam(p.first, p.second);
        st.executeAndCommit();
    }

    // The single value of a select, read in a transaction of its own.
    firebird::Value scalar(const QString &sql, const QList<QPair<QString, firebird::Value>> &params = {})
    {
        firebird::Transaction tr(conn());
        firebird::Statement st(tr, sql);
        for (const auto &p : params)
            st.setParam(p.first, p.second);
        st.execute();
        firebird::Value v;
        if (st.fetch())
            v = st.value(0);
        st.close();
        tr.commit();
        return v;
    }

    // Writes an isql-fb script into file that stores records 1..rows of the order, each in a
    // transaction of its own.
    static void writeIsqlRecords(const QString &file, int key, int rows)
    {
        QString script;
        for (int i = 1; i <= rows; ++i)
            script += QStringLiteral("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT, EREIGNIS) VALUES (%1, %2, "
                                     "CURRENT_TIMESTAMP, 'isql');\nCOMMIT;\n")
                          .arg(key)
                          .arg(i);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toLatin1());
    }

    // Inserts an order and returns the key the database gave it.
    int insertOrder(const QString &messnr, const QString &baunr = QStringLiteral("B00"))
    {
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES (:M, :B, 'S1')",
             {{"M", messnr}, {"B", baunr}});
        return static_cast<int>(
            scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M AND BAUNR = :B", {{"M", messnr}, {"B", baunr}})
                .toInt64());
    }
};

// An engine that holds the file for itself, as an administrator's isql-fb started with the
// system's configuration does: starts it on the file and waits until it has the file open.
// Write "QUIT;" and close its input to let the file go.
inline void holdForItself(QProcess &isql, const QString &path)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD"));
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {"-q", "-user", "SYSDBA", path});
    ASSERT_TRUE(isql.waitForStarted(testing_support::kProcessWaitMs));
    isql.write("SELECT 'offen' FROM RDB$DATABASE;\n");
    // Until the tool answers or ends: on a loaded machine its start takes its time.
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("offen") && isql.state() == QProcess::Running && waited.elapsed() < testing_support::kProcessWaitMs) {
        isql.waitForReadyRead(100);
        out += isql.readAll();
    }
    out += isql.readAll();
    ASSERT_TRUE(out.contains("offen")) << "after " << waited.elapsed() << " ms: " << out.toStdString();
}

// The parameter names of INS_MESSDATENSATZ in their order.
inline QStringList insMessdatenParams()
{
    QStringList p = {"AUFTRAGKEY", "SATZNR", "STATUS", "ZEITPUNKT", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX", "EREIGNIS"};
    for (int i = 1; i <= 9; ++i)
        p << QStringLiteral("T_%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 9; ++i)
        p << QStringLiteral("I_RRM_%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 9; ++i)
        p << QStringLiteral("I_DRM_%1").arg(i, 2, 10, QLatin1Char('0'));
    p << "I_DRM_SUM" << "I_RRM_SUM" << "U_DRM" << "U_RRM";
    return p;
}

inline QString insMessdatenCall()
{
    QStringList params;
    for (const QString &p : insMessdatenParams())
        params << "?" + p;
    return "EXECUTE PROCEDURE INS_MESSDATENSATZ (" + params.join(", ") + ")";
}

inline QStringList numbered(const QString &prefix)
{
    QStringList out;
    for (int i = 1; i <= 9; ++i)
        out << prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The columns of the two tables in the order of the data module's statements.
inline QStringList auftraegeColumns()
{
    return QStringList{"MESSNR", "BAUNR", "BAUFORM", "TYP", "AUFTRAGKEY", "DATENPFAD", "DATUM", "BEDIENER", "STRANG",
                       "KOMMENTAR", "U_AUFDRUCK", "PROZ_AUFDRUCK", "I_RM_MAX", "I_RM_SUM_MAX", "T_C", "U_S"}
        + numbered("N") + numbered("P") + numbered("M")
        + QStringList{"DAUER_1_STD", "SPEICHERFREQ_1_MIN", "DAUER_GESAMT_STD", "SPEICHERFREQ_GESAMT_MIN", "RESTLAUFZEIT",
                      "STATUS", "ANZAHLDATENSAETZE", "KUEHLENBEIENDE", "GENERATORKONFIG", "WARTENBISTEMP",
                      "VORLAUFTEMP", "NACHLAUFTEMP", "NACHLAUFMESSEN"};
}

inline QStringList messdatenColumns()
{
    return QStringList{"AUFTRAGKEY", "ZEITPUNKT", "SATZNR", "STATUS", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX", "EREIGNIS"}
        + numbered("T_") + QStringList{"I_DRM_SUM", "I_RRM_SUM", "U_DRM", "U_RRM"} + numbered("I_DRM_")
        + numbered("I_RRM_");
}
