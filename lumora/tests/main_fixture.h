#pragma once
// Lumora started as the program starts it, in a temporary application folder with a real
// embedded database: start-up, the data module, then the main window.
#include "modal.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qcustomplot.h>

#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/statement.h"
#include "messagerecorder.h"
#include "udmhtrb.h"
#include "ufoauswertunguebersicht.h"
#include "ufoauswertunguebersicht_charts.h"
#include <QLineEdit>
#include <QPushButton>
#include "zkinit.h"
#include "zklib_ini.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace testing_support {

// One order row; names[d - 1] is the device name of position d (empty: no device).
struct Auftrag {
    QString messnr;
    std::array<QString, 9> names{};
    double iRmMax = 9;
    double tC = 125;
    QString extra;   // more "COLUMN = value" assignments, SQL literal form, for the header
};

// The values of measurement row n (1-based) of a test order: distinct per curve and position.
inline double wertIDRM(int n, int d) { return n * 0.01 + d; }
inline double wertIRRM(int n, int d) { return n * 0.02 + d + 0.5; }
inline double wertT(int n, int d) { return 20 + n * 0.25 + d; }
inline double wertUDRM(int n) { return 1000 + n; }
inline double wertURRM(int n) { return 900 + n; }
inline TDateTime zeitpunkt(int n) { return 46000.0 + n / 1440.0; }  // one row a minute

class LumoraFixture : public ::testing::Test {
protected:
    TempAppFolder folder;
    std::unique_ptr<EmbeddedDb> db;
    std::unique_ptr<TDMhtrb> dm;
    std::unique_ptr<TFOLumora> window;
    MessageRecorder messages;

    void TearDown() override
    {
        window.reset();
        dm.reset();
        DMHTRB = nullptr;
        ZKFinalize();
    }

    // Start-up, database with the given orders, data module and main window.
    void start(const std::vector<Auftrag> &orders = {}, const QString &moreIni = QString())
    {
        db = std::make_unique<EmbeddedDb>(folder);
        folder.writeIni(QStringLiteral("[RERI_DB]\r\nserver name=%1\r\n").arg(db->path()) + moreIni);
        folder.enter();
        ZKInitOptions o;
        o.programFile = QStringLiteral("/opt/reri/bin/lumora");
        o.arguments = QStringList{};
        ASSERT_TRUE(ZKInit(o));
        IniLesen();
        // The test's own connection loads the client in the environment the test run shares.
        db->database();
        for (const Auftrag &a : orders)
            keys << insertOrder(a);
        dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        ASSERT_TRUE(dm->reriDB.isConnected()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
        window = std::make_unique<TFOLumora>();
    }

    void exec(const QString &sql, const QList<QPair<QString, firebird::Value>> &params = {})
    {
        firebird::Transaction tr(db->database());
        firebird::Statement st(tr, sql);
        for (const auto &p : params)
            st.setParam(p.first, p.second);
        st.executeAndCommit();
    }

    int insertOrder(const Auftrag &a)
    {
        QString spalten = QStringLiteral("MESSNR, BAUNR, STRANG, I_RM_MAX, T_C");
        QString werte = QStringLiteral(":M, 'B1', 'RERI22_2', :I, :T");
        QList<QPair<QString, firebird::Value>> p{{"M", a.messnr}, {"I", a.iRmMax}, {"T", a.tC}};
        for (int d = 1; d <= 9; ++d) {
            if (a.names[size_t(d - 1)].isNull())
                continue;
            const QString n = QStringLiteral("N0%1").arg(d);
            spalten += QStringLiteral(", ") + n;
            werte += QStringLiteral(", :") + n;
            p << qMakePair(n, firebird::Value(a.names[size_t(d - 1)]));
        }
        exec(QStringLiteral("INSERT INTO AUFTRAEGE (%1) VALUES (%2)").arg(spalten, werte), p);
        if (!a.extra.isEmpty())
            exec(QStringLiteral("UPDATE AUFTRAEGE SET %1 WHERE MESSNR = :M").arg(a.extra), {{"M", a.messnr}});
        firebird::Transaction tr(db->database());
        firebird::Statement q(tr, QStringLiteral("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M"));
        q.setParam(QStringLiteral("M"), a.messnr);
        q.execute();
        EXPECT_TRUE(q.fetch());
        const int k = int(q.asInt64(0));
        q.close();
        tr.commit();
        return k;
    }

    // Rows from..to of an order, inserted in the given order of record numbers.
    void insertRows(int key, const QList<int> &satznummern)
    {
        QString spalten = QStringLiteral("AUFTRAGKEY, ZEITPUNKT, SATZNR, U_DRM, U_RRM");
        QString werte = QStringLiteral(":K, :Z, :N, :UD, :UR");
        for (int d = 1; d <= 9; ++d) {
            spalten += QStringLiteral(", I_DRM_0%1, I_RRM_0%1, T_0%1").arg(d);
            werte += QStringLiteral(", :ID%1, :IR%1, :T%1").arg(d);
        }
        firebird::Transaction tr(db->database());
        firebird::Statement st(tr, QStringLiteral("INSERT INTO MESSDATEN (%1) VALUES (%2)").arg(spalten, werte));
        for (int n : satznummern) {
            st.setParam(QStringLiteral("K"), key);
            st.setParam(QStringLiteral("Z"), firebird::Value::dateTime(zeitpunkt(n)));
            st.setParam(QStringLiteral("N"), n);
            st.setParam(QStringLiteral("UD"), wertUDRM(n));
            st.setParam(QStringLiteral("UR"), wertURRM(n));
            for (int d = 1; d <= 9; ++d) {
                st.setParam(QStringLiteral("ID%1").arg(d), wertIDRM(n, d));
                st.setParam(QStringLiteral("IR%1").arg(d), wertIRRM(n, d));
                st.setParam(QStringLiteral("T%1").arg(d), wertT(n, d));
            }
            st.execute();
        }
        tr.commit();
    }

    void insertRange(int key, int from, int to)
    {
        QList<int> n;
        for (int i = from; i <= to; ++i)
            n << i;
        insertRows(key, n);
    }

    // Picks the order as the user does from the drop-down list.
    void pick(const QString &messnr)
    {
        QComboBox *c = widget<QComboBox>("LookupAuftrag");
        const int i = c->findText(messnr);
        ASSERT_GE(i, 0) << qPrintable(messnr);
        c->setCurrentIndex(i);
    }

    QCustomPlot *chart(int d) { return window->Charts[size_t(d)]; }

    // A component of the window by its name.
    template <class T = QWidget>
    T *widget(const char *name)
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QLineEdit *edit(const char *name) { return widget<QLineEdit>(name); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }
    QCustomPlot *spannungChart() { return widget<QCustomPlot>("SpannungChart"); }

    QList<int> keys;
};

// The keys of a graph's points and their values.
inline QVector<double> graphKeys(QCPGraph *g)
{
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        v << it->key;
    return v;
}
inline QVector<double> graphValues(QCPGraph *g)
{
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        v << it->value;
    return v;
}

}  // namespace testing_support
