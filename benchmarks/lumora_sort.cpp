// The raw-data window's table sorted by a click on a column head, as the user does it: an
// embedded database file with one order of N measurement rows (the first argument, default
// 240 000), the order loaded into the data module as the main window loads it, the window shown:
//   BM_Spaltenkopf/<column>  the table unsorted, then a click on the column's head (ascending)
//                            and a second click (descending), each timed until the table has
//                            laid out and painted its sorted rows; between the clicks of one
//                            run and the next (not timed) the floor: the column's values read
//                            once through the dataset into an array of (value, row), the array
//                            sorted (stable), ascending and descending
// Columns: T_01 (numbers, many equal), ZEITPUNKT (times, all different), EREIGNIS (texts, nearly
// all null). Each run fails unless the table shows all N rows and the click sorted them.
// Each click's CPU time of the program's thread (median of the single readings; the floor's
// readings taken in turn with the clicks, so that a busy machine weighs on both alike) is
// printed against the floor of its column and direction; above 2 the program fails.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_lauf.h"
#include "firebird/client.h"
#include "firebird/dataset.h"
#include "lumora_bench.h"
#include "rohdatengrid.h"
#include "uforohdatenansicht.h"

namespace {

int kZeilen = 240000;
constexpr double kVerhaeltnisGrenze = 2.0;  // click until shown / reading and sorting the values
const char *const kSpalten[] = {"T_01", "ZEITPUNKT", "EREIGNIS"};

struct Umgebung {
    std::unique_ptr<lumora_bench::Datenbank> db;
    std::unique_ptr<TFoRohdatenansicht> fenster;
};
Umgebung *g = nullptr;

// Single readings in ms by column and direction (0 ascending, 1 descending).
std::map<std::pair<std::string, int>, std::vector<double>> g_klick, g_boden;

void aufbauen()
{
    g = new Umgebung;
    g->db = std::make_unique<lumora_bench::Datenbank>(kZeilen);
    g->db->auftragLaden();
    g->fenster = std::make_unique<TFoRohdatenansicht>();
    g->fenster->show();
    QCoreApplication::processEvents();
}

QTableView *tabelle() { return g->fenster->Rohdatengrid->view(); }

// The dataset's field of a grid column.
int feldIndex(const char *feld)
{
    return g->db->dm->Messdaten.fieldByName(QString::fromLatin1(feld)).index();
}

// A click on the head of a column, then the table laid out and painted.
void klicken(int spalte)
{
    QHeaderView *kopf = tabelle()->horizontalHeader();
    const QPoint mitte(kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) / 2, kopf->height() / 2);
    QTest::mouseClick(kopf->viewport(), Qt::LeftButton, {}, mitte);
    QCoreApplication::processEvents();
    tabelle()->viewport()->repaint();
}

// The table shows every row, sorted by the column in the order given; else the run is an error.
bool sortiertGezeigt(benchmark::State &state, int spalte, Qt::SortOrder folge)
{
    QHeaderView *kopf = tabelle()->horizontalHeader();
    const QAbstractItemModel *m = tabelle()->model();
    if (m->rowCount() != kZeilen || kopf->sortIndicatorSection() != spalte || kopf->sortIndicatorOrder() != folge) {
        bench_lauf::fehler(state, "the table shows " + std::to_string(m->rowCount()) + " rows sorted by column " +
                                      std::to_string(kopf->sortIndicatorSection()));
        return false;
    }
    return true;
}

// The floor of a column: its values read once into (value, row) pairs and sorted stably, in
// both directions.
template <typename Wert, typename Lesen>
bool bodenLaufen(const char *feld, Lesen lesen)
{
    const firebird::Dataset &ds = g->db->dm->Messdaten;
    const int f = feldIndex(feld);
    std::vector<std::pair<Wert, int>> paare;
    for (int richtung = 0; richtung < 2; ++richtung) {
        const double t0 = bench_lauf::threadCpuMs();
        const int n = ds.recordCount();
        paare.clear();
        paare.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            paare.emplace_back(lesen(ds.valueAt(r, f)), r);
        if (richtung == 0)
            std::stable_sort(paare.begin(), paare.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        else
            std::stable_sort(paare.begin(), paare.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
        g_boden[{feld, richtung}].push_back(bench_lauf::threadCpuMs() - t0);
        benchmark::DoNotOptimize(paare.data());
    }
    return paare.size() == size_t(kZeilen);
}

bool boden(const char *feld)
{
    if (g->db->dm->Messdaten.fieldByName(QString::fromLatin1(feld)).dataType() == firebird::FieldType::Text)
        return bodenLaufen<QString>(feld, [](const firebird::Value &v) { return v.toText(); });
    return bodenLaufen<double>(feld, [](const firebird::Value &v) { return v.toDouble(); });
}

void BM_Spaltenkopf(benchmark::State &state)
{
    const char *feld = kSpalten[state.range(0)];
    const int spalte = g->fenster->Rohdatengrid->findColumnByField(QString::fromLatin1(feld));
    tabelle()->scrollTo(tabelle()->model()->index(0, spalte));
    QHeaderView *kopf = tabelle()->horizontalHeader();
    for (auto _ : state) {
        state.PauseTiming();
        if (!boden(feld)) {
            bench_lauf::fehler(state, std::string("the floor did not read every value of ") + feld);
            break;
        }
        kopf->setSortIndicator(-1, Qt::AscendingOrder);   // unsorted, as after a reload of the layout
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int richtung = 0; richtung < 2; ++richtung) {
            const double t0 = bench_lauf::threadCpuMs();
            klicken(spalte);
            g_klick[{feld, richtung}].push_back(bench_lauf::threadCpuMs() - t0);
        }
        if (!sortiertGezeigt(state, spalte, Qt::DescendingOrder))
            break;
    }
    state.counters["rows"] = tabelle()->model()->rowCount();
    state.counters["click_up_cpu_ms"] = bench_lauf::median(g_klick[{feld, 0}]);
    state.counters["floor_up_cpu_ms"] = bench_lauf::median(g_boden[{feld, 0}]);
    state.SetLabel(feld);
}
BENCHMARK(BM_Spaltenkopf)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kZeilen = lumora_bench::zeilenArgument(argc, argv, kZeilen);
    QApplication app(argc, argv);
    bench_lauf::anfangen(argc, argv);
    aufbauen();
    int rc = bench_lauf::alleLaufen();
    for (const char *feld : kSpalten)
        for (int richtung = 0; richtung < 2; ++richtung) {
            const double klick = bench_lauf::median(g_klick[{feld, richtung}]);
            const double boden = bench_lauf::median(g_boden[{feld, richtung}]);
            if (klick <= 0 || boden <= 0)
                continue;
            const double verhaeltnis = klick / boden;
            std::printf("Sorting %d rows by %s %s: click %.1f ms, floor %.1f ms CPU, ratio %.2f (limit %.1f: %s)\n", kZeilen,
                        feld, richtung == 0 ? "ascending" : "descending", klick, boden, verhaeltnis,
                        kVerhaeltnisGrenze, verhaeltnis <= kVerhaeltnisGrenze ? "met" : "EXCEEDED");
            if (verhaeltnis > kVerhaeltnisGrenze)
                rc = 1;
        }
    g->fenster.reset();
    g->db.reset();
    firebird::shutdownClient();
    return rc;
}
