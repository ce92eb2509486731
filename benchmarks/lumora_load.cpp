// Lumora's main window on an embedded database file created from the schema, with one order of
// N measurement rows (the first argument, default 60 000) and nine named device positions:
//   BM_AuftragWaehlen  the order picked in the pick list (header, rows read into the arrays,
//                      nine device charts and the voltage chart filled, axes set and copied),
//                      then all ten charts drawn once
//   BM_DatenLaden      "aktualisieren": the rows read again and the charts drawn once
// Counters: rows; rss_MB, the resident size with the order loaded; peak_MB_above, the highest
// resident size during the runs above the size before them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <memory>
#include <qcustomplot.h>

#include "firebird/client.h"
#include "lumora_bench.h"
#include "ufoauswertunguebersicht.h"

namespace {

int kZeilen = 60000;

struct Umgebung {
    std::unique_ptr<lumora_bench::Datenbank> db;
    std::unique_ptr<TFOLumora> fenster;
};

Umgebung *g = nullptr;

void aufbauen()
{
    g = new Umgebung;
    g->db = std::make_unique<lumora_bench::Datenbank>(kZeilen);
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
    const double vorher = lumora_bench::rssMB();
    lumora_bench::spitzeZuruecksetzen();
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
    state.counters["rss_MB"] = lumora_bench::rssMB();
    state.counters["peak_MB_above"] = lumora_bench::spitzeMB() - vorher;
}
BENCHMARK(BM_AuftragWaehlen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_DatenLaden(benchmark::State &state)
{
    const double vorher = lumora_bench::rssMB();
    lumora_bench::spitzeZuruecksetzen();
    for (auto _ : state) {
        g->fenster->DatenLaden();
        allesZeichnen();
    }
    state.counters["rows"] = g->fenster->Satzanzahl;
    state.counters["rss_MB"] = lumora_bench::rssMB();
    state.counters["peak_MB_above"] = lumora_bench::spitzeMB() - vorher;
}
BENCHMARK(BM_DatenLaden)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kZeilen = lumora_bench::zeilenArgument(argc, argv, kZeilen);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    aufbauen();
    benchmark::RunSpecifiedBenchmarks();
    g->fenster.reset();
    g->db.reset();
    firebird::shutdownClient();
    benchmark::Shutdown();
    return 0;
}
