// Lumora's main window on an embedded database file created from the schema, with one order of
// N measurement rows (the first argument, default 60 000) and nine named device positions:
//   BM_AuftragWaehlen  the order picked in the pick list (header, rows read into the arrays,
//                      nine device charts and the voltage chart filled, axes set and copied),
//                      then all ten charts drawn once
//   BM_DatenLaden      "aktualisieren": the rows read again and the charts drawn once (the
//                      order picked before, when it is not on show)
// Each run fails unless all N rows were read.
// Counters: rows; rss_MB, the resident size with the order loaded; peak_MB_above, the highest
// resident size during the runs above the size before them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <memory>
#include <string>
#include <qcustomplot.h>

#include "bench_lauf.h"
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

// The order picked in the pick list as the user picks it; false when it is not in the list.
bool auftragWaehlen()
{
    auto *liste = g->fenster->findChild<QComboBox *>(QStringLiteral("LookupAuftrag"));
    const int i = liste->findText(QStringLiteral("BENCH"));
    if (i < 0)
        return false;
    {
        const QSignalBlocker sperre(liste);
        liste->setCurrentIndex(-1);
    }
    liste->setCurrentIndex(i);
    return true;
}

// The rows of the order are in the arrays and in the voltage chart; else the run is an error.
bool alleZeilen(benchmark::State &state)
{
    if (g->fenster->Satzanzahl == kZeilen && g->fenster->PunktAnzahl[9] == kZeilen)
        return true;
    bench_lauf::fehler(state, "read " + std::to_string(g->fenster->Satzanzahl) + " rows (" +
                                  std::to_string(g->fenster->PunktAnzahl[9]) + " points), the order has " +
                                  std::to_string(kZeilen));
    return false;
}

void BM_AuftragWaehlen(benchmark::State &state)
{
    const double vorher = lumora_bench::rssMB();
    lumora_bench::spitzeZuruecksetzen();
    for (auto _ : state) {
        if (!auftragWaehlen()) {
            bench_lauf::fehler(state, "order BENCH is not in the pick list");
            break;
        }
        allesZeichnen();
        if (!alleZeilen(state))
            break;
    }
    state.counters["rows"] = g->fenster->Satzanzahl;
    state.counters["rss_MB"] = lumora_bench::rssMB();
    state.counters["peak_MB_above"] = lumora_bench::spitzeMB() - vorher;
}
BENCHMARK(BM_AuftragWaehlen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->DisplayAggregatesOnly(true);

// "aktualisieren" reads the rows of the order on show: the order is picked first when no run
// before did it.
void BM_DatenLaden(benchmark::State &state)
{
    if (g->fenster->Satzanzahl != kZeilen && !auftragWaehlen()) {
        bench_lauf::fehler(state, "order BENCH is not in the pick list");
        return;
    }
    const double vorher = lumora_bench::rssMB();
    lumora_bench::spitzeZuruecksetzen();
    for (auto _ : state) {
        g->fenster->DatenLaden();
        allesZeichnen();
        if (!alleZeilen(state))
            break;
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
    bench_lauf::anfangen(argc, argv);
    aufbauen();
    const int rc = bench_lauf::alleLaufen();
    g->fenster.reset();
    g->db.reset();
    firebird::shutdownClient();
    return rc;
}
