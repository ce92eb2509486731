// Lumora's main window on an embedded database file created from the schema, with one order of
// 20 000 measurement rows and nine named device positions:
//   BM_AuftragWaehlen  the order picked in the pick list (header, rows read into the arrays,
//                      nine device charts and the voltage chart filled, axes set and copied),
//                      then all ten charts drawn once
//   BM_DatenLaden      "aktualisieren": the rows read again and the charts drawn once
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <qcustomplot.h>

#include "firebird/client.h"
#include "firebird/connection.h"
#include "firebird/statement.h"
#include "udmhtrb.h"
#include "ufoauswertunguebersicht.h"
#include "zklib_ini.h"

namespace {

constexpr int kZeilen = 20000;

struct Umgebung {
    QTemporaryDir dir;
    std::unique_ptr<TDMhtrb> dm;
    std::unique_ptr<TFOLumora> fenster;
};

Umgebung *g = nullptr;

QString quelle()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral(".."));
}

void exec(firebird::Database &db, const QString &sql)
{
    firebird::Transaction tr(db);
    firebird::Statement st(tr, sql);
    st.executeAndCommit();
}

void aufbauen()
{
    g = new Umgebung;
    const QString cfg = g->dir.path() + "/Config";
    QDir().mkpath(cfg);
    const QString datei = g->dir.path() + "/bench.fdb";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {quelle() + "/scripts/create-db.sh", datei});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "create-db failed: %s\n", p.readAll().constData());
        std::exit(1);
    }
    Configpath = cfg;
    IniFilename = cfg + "/KELBRAND.INI";
    QFile ini(IniFilename);
    ini.open(QIODevice::WriteOnly);
    ini.write(("[RERI_DB]\r\nserver name=" + datei + "\r\n").toLocal8Bit());
    ini.close();
    g->dm = std::make_unique<TDMhtrb>();
    DMHTRB = g->dm.get();
    firebird::Database &db = g->dm->reriDB;
    if (!db.isConnected()) {
        std::fprintf(stderr, "no connection to %s\n", qPrintable(datei));
        std::exit(1);
    }
    exec(db, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, T_C, I_RM_MAX, I_RM_SUM_MAX, N01, N02, N03, N04, N05, "
             "N06, N07, N08, N09) VALUES ('BENCH', 'B', 'S', 125, 20, 150, 'G1', 'G2', 'G3', 'G4', 'G5', 'G6', 'G7', "
             "'G8', 'G9')");
    int key = 0;
    {
        firebird::Transaction tr(db);
        firebird::Statement st(tr, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'BENCH'");
        st.execute();
        st.fetch();
        key = static_cast<int>(st.asInt64(0));
        st.close();
        tr.commit();
    }
    // The rows: every value changes from row to row, as measured values do.
    QString spalten = "AUFTRAGKEY, ZEITPUNKT, SATZNR, U_DRM, U_RRM", werte = ":K, :Z, :N, :UD, :UR";
    for (int d = 1; d <= 9; ++d) {
        spalten += QStringLiteral(", I_DRM_0%1, I_RRM_0%1, T_0%1").arg(d);
        werte += QStringLiteral(", :ID%1, :IR%1, :T%1").arg(d);
    }
    firebird::Transaction tr(db);
    firebird::Statement st(tr, "INSERT INTO MESSDATEN (" + spalten + ") VALUES (" + werte + ")");
    for (int n = 1; n <= kZeilen; ++n) {
        st.setParam("K", key);
        st.setParam("Z", firebird::Value::dateTime(46000.0 + n / 1440.0));
        st.setParam("N", n);
        st.setParam("UD", 1000.0 + (n % 17));
        st.setParam("UR", 900.0 + (n % 13));
        for (int d = 1; d <= 9; ++d) {
            st.setParam(QStringLiteral("ID%1").arg(d), d + (n % 100) * 0.01);
            st.setParam(QStringLiteral("IR%1").arg(d), d + (n % 70) * 0.02);
            st.setParam(QStringLiteral("T%1").arg(d), 100 + d + (n % 50) * 0.1);
        }
        st.execute();
    }
    tr.commit();
    g->dm->AuftraegeNeuOeffnen();

    g->fenster = std::make_unique<TFOLumora>();
    g->fenster->resize(1600, 1000);
    g->fenster->show();
    g->fenster->FormActivate();
    QCoreApplication::processEvents();
}

// Draws every chart of the window now.
void allesZeichnen()
{
    for (QCustomPlot *c : g->fenster->findChildren<QCustomPlot *>())
        c->replot(QCustomPlot::rpImmediateRefresh);
}

void BM_AuftragWaehlen(benchmark::State &state)
{
    auto *liste = g->fenster->findChild<QComboBox *>(QStringLiteral("LookupAuftrag"));
    const int i = liste->findText(QStringLiteral("BENCH"));
    for (auto _ : state) {
        {
            const QSignalBlocker sperre(liste);
            liste->setCurrentIndex(-1);
        }
        liste->setCurrentIndex(i);
        allesZeichnen();
        if (g->fenster->Satzanzahl != kZeilen || g->fenster->PunktAnzahl[9] != kZeilen)
            state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = g->fenster->Satzanzahl;
}
BENCHMARK(BM_AuftragWaehlen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_DatenLaden(benchmark::State &state)
{
    for (auto _ : state) {
        g->fenster->DatenLaden();
        allesZeichnen();
    }
}
BENCHMARK(BM_DatenLaden)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    aufbauen();
    benchmark::RunSpecifiedBenchmarks();
    g->fenster.reset();
    g->dm.reset();
    DMHTRB = nullptr;
    firebird::shutdownClient();
    benchmark::Shutdown();
    return 0;
}
