// Lumora's main window on an embedded database file created from the schema, with one order of
// N measurement rows (the first argument, default 60 000) and nine named device positions:
//   BM_AuftragWaehlen  the order picked in the pick list (header, rows read into the arrays,
//                      nine device charts and the voltage chart filled, axes set and copied),
//                      then all ten charts drawn once
//   BM_DatenLaden      "aktualisieren": the rows read again and the charts drawn once (the
//                      order picked before, when it is not on show)
//   BM_AbrufBoden      the floor of the loading: the evaluation's own select of the order's 40
//                      columns fetched with a plain client loop, each column into an array
//                      (numbers, times and keys as doubles, texts as their fixed-width bytes)
// Each run fails unless all N rows were read.
// Counters: rows; rss_MB, the resident size with the order loaded; peak_MB_above, the highest
// resident size during the runs above the size before them; BM_DatenLaden also bytes_per_row,
// the resident size with the order loaded above the empty window (before any order was picked)
// per row, and peak_pct_above, peak_MB_above in percent of rss_MB.
// When BM_DatenLaden and BM_AbrufBoden both ran, the ratio of their CPU times (the program's,
// median of the single readings) is printed, and that of their wall times; a CPU ratio above 1.2
// fails the program (on a busy machine the wall times say more of the other programs). When BM_DatenLaden ran, its memory is
// printed: the program fails when a reload peaked more than 10 % above the loaded size, or, from
// 240 000 rows on, when the order took more than 900 bytes a row (fewer rows leave the fixed
// costs of the window too much weight).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <qcustomplot.h>

#include "bench_lauf.h"
#include "firebird/client.h"
#include "firebird/connection.h"
#include "lumora_bench.h"
#include "ufoauswertunguebersicht.h"

namespace {

int kZeilen = 60000;
constexpr double kVerhaeltnisGrenze = 1.2;  // loading CPU time / fetch floor CPU time

struct Umgebung {
    std::unique_ptr<lumora_bench::Datenbank> db;
    std::unique_ptr<TFOLumora> fenster;
    double leerMB = 0;  // resident size of the empty window
};

Umgebung *g = nullptr;
std::vector<double> g_ladeZeiten, g_bodenZeiten, g_ladeCpu, g_bodenCpu;
double g_bytesJeZeile = -1, g_spitzeProzent = 0;  // of BM_DatenLaden: the last, the highest
constexpr double kBytesJeZeileGrenze = 900;
constexpr int kBytesJeZeileAb = 240000;
constexpr double kSpitzeProzentGrenze = 10;

void aufbauen()
{
    g = new Umgebung;
    g->db = std::make_unique<lumora_bench::Datenbank>(kZeilen);
    g->fenster = std::make_unique<TFOLumora>();
    g->fenster->resize(1600, 1000);
    g->fenster->show();
    g->fenster->FormActivate();
    QCoreApplication::processEvents();
    g->leerMB = lumora_bench::rssMB();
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
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench_lauf::prozessCpuMs();
        g->fenster->DatenLaden();
        allesZeichnen();
        g_ladeZeiten.push_back(bench_lauf::msSeit(t0));
        g_ladeCpu.push_back(bench_lauf::prozessCpuMs() - c0);
        if (!alleZeilen(state))
            break;
    }
    const double geladen = lumora_bench::rssMB();
    state.counters["rows"] = g->fenster->Satzanzahl;
    state.counters["rss_MB"] = geladen;
    state.counters["peak_MB_above"] = lumora_bench::spitzeMB() - vorher;
    state.counters["peak_pct_above"] = 100.0 * (lumora_bench::spitzeMB() - vorher) / geladen;
    state.counters["bytes_per_row"] = (geladen - g->leerMB) * 1048576.0 / std::max(1, g->fenster->Satzanzahl);
    g_bytesJeZeile = state.counters["bytes_per_row"];
    g_spitzeProzent = std::max<double>(g_spitzeProzent, state.counters["peak_pct_above"]);
}
BENCHMARK(BM_DatenLaden)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->DisplayAggregatesOnly(true);

// The columns of the evaluation's select, each into an array of its own.
struct Spalten {
    std::vector<std::vector<double>> zahlen;  // per number, time or key column
    std::vector<std::vector<char>> texte;     // per text column: fixed-width bytes a row
};

void BM_AbrufBoden(benchmark::State &state)
{
    const firebird::ClientApi &fb = firebird::api();
    firebird::Database &db = g->db->dm->reriDB;
    // The evaluation's own select of the order's rows, with the key written in as a number.
    QString text = g->db->dm->Messdaten.selectSql();
    text.replace(QStringLiteral(":Auftragkey"), QString::number(g->db->key));
    const QByteArray sql = text.toLatin1();
    constexpr int n = 40;
    Spalten s;
    int64_t zeilen = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench_lauf::prozessCpuMs();
        ISC_STATUS_ARRAY st;
        firebird::Transaction transaktion(db);
        transaktion.start();
        isc_tr_handle &tr = *transaktion.handle();
        isc_stmt_handle stmt = 0;
        if (fb.dsql_allocate_statement(st, db.handle(), &stmt)) {
            bench_lauf::fehler(state, "no statement handle");
            break;
        }
        XSQLDA *da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
        da->version = SQLDA_VERSION1;
        da->sqln = static_cast<ISC_SHORT>(n);
        fb.dsql_prepare(st, &tr, &stmt, 0, sql.constData(), SQL_DIALECT_V6, da);
        if (da->sqld != n) {
            bench_lauf::fehler(state, "the select has " + std::to_string(da->sqld) + " columns, not 40");
            std::free(da);
            break;
        }
        std::vector<std::vector<char>> puffer(static_cast<size_t>(n));
        std::vector<short> nulls(static_cast<size_t>(n));
        std::vector<int> platz(static_cast<size_t>(n));  // index into zahlen or texte
        size_t zahlSpalten = 0, textSpalten = 0;
        for (int i = 0; i < n; ++i) {
            XSQLVAR &v = da->sqlvar[i];
            puffer[size_t(i)].resize(static_cast<size_t>(v.sqllen) + 2);  // room for a VARCHAR length
            v.sqldata = puffer[size_t(i)].data();
            v.sqlind = &nulls[size_t(i)];
            const int typ = v.sqltype & ~1;
            platz[size_t(i)] = (typ == SQL_TEXT || typ == SQL_VARYING) ? int(textSpalten++) : int(zahlSpalten++);
        }
        s.zahlen.resize(zahlSpalten);
        s.texte.resize(textSpalten);
        for (auto &z : s.zahlen) {
            z.clear();
            z.reserve(size_t(kZeilen));
        }
        for (int i = 0; i < n; ++i) {
            const XSQLVAR &v = da->sqlvar[i];
            const int typ = v.sqltype & ~1;
            if (typ == SQL_TEXT || typ == SQL_VARYING) {
                auto &t = s.texte[size_t(platz[size_t(i)])];
                t.clear();
                t.reserve(size_t(kZeilen) * (size_t(v.sqllen) + 2));
            }
        }
        fb.dsql_execute(st, &tr, &stmt, SQL_DIALECT_V6, nullptr);
        zeilen = 0;
        while (fb.dsql_fetch(st, &stmt, SQL_DIALECT_V6, da) == 0) {
            ++zeilen;
            for (int i = 0; i < n; ++i) {
                const XSQLVAR &v = da->sqlvar[i];
                const size_t p = size_t(platz[size_t(i)]);
                double d = 0;
                switch (v.sqltype & ~1) {
                case SQL_TEXT:
                case SQL_VARYING:
                    s.texte[p].insert(s.texte[p].end(), v.sqldata, v.sqldata + v.sqllen + 2);
                    continue;
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts;
                    std::memcpy(&ts, v.sqldata, sizeof ts);
                    d = static_cast<double>(ts.timestamp_date) - 15018.0 + ts.timestamp_time / 864000000.0;
                    break;
                }
                case SQL_LONG: {
                    ISC_LONG raw;
                    std::memcpy(&raw, v.sqldata, sizeof raw);
                    d = raw;
                    break;
                }
                case SQL_INT64: {
                    ISC_INT64 raw;
                    std::memcpy(&raw, v.sqldata, sizeof raw);
                    d = static_cast<double>(raw);
                    for (int k = v.sqlscale; k < 0; ++k)
                        d /= 10;
                    break;
                }
                default:
                    break;
                }
                s.zahlen[p].push_back(*v.sqlind < 0 ? 0.0 : d);
            }
        }
        fb.dsql_free_statement(st, &stmt, DSQL_drop);
        transaktion.commit();
        std::free(da);
        g_bodenZeiten.push_back(bench_lauf::msSeit(t0));
        g_bodenCpu.push_back(bench_lauf::prozessCpuMs() - c0);
        if (zeilen != kZeilen || s.zahlen.empty() || s.zahlen[0].size() != size_t(kZeilen)) {
            bench_lauf::fehler(state, "fetched " + std::to_string(zeilen) + " rows of " + std::to_string(kZeilen));
            break;
        }
        benchmark::DoNotOptimize(s.zahlen.back().data());
    }
    state.counters["rows"] = static_cast<double>(zeilen);
}
BENCHMARK(BM_AbrufBoden)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kZeilen = lumora_bench::zeilenArgument(argc, argv, kZeilen);
    QApplication app(argc, argv);
    bench_lauf::anfangen(argc, argv);
    aufbauen();
    int rc = bench_lauf::alleLaufen();
    using bench_lauf::median;
    const double laden = median(g_ladeCpu), boden = median(g_bodenCpu);
    if (laden > 0 && boden > 0) {
        const double verhaeltnis = laden / boden;
        std::printf("Loading %d rows: \"aktualisieren\" %.1f ms CPU, fetch floor %.1f ms CPU, ratio %.2f (limit %.1f: %s); "
                    "wall %.1f / %.1f ms, ratio %.2f\n",
                    kZeilen, laden, boden, verhaeltnis, kVerhaeltnisGrenze, verhaeltnis <= kVerhaeltnisGrenze ? "met" : "EXCEEDED",
                    median(g_ladeZeiten), median(g_bodenZeiten), median(g_ladeZeiten) / median(g_bodenZeiten));
        if (verhaeltnis > kVerhaeltnisGrenze)
            rc = 1;
    }
    if (g_bytesJeZeile >= 0) {
        const bool bytesGeprueft = kZeilen >= kBytesJeZeileAb;
        const bool bytesZuViel = bytesGeprueft && g_bytesJeZeile > kBytesJeZeileGrenze;
        const bool spitzeZuHoch = g_spitzeProzent > kSpitzeProzentGrenze;
        std::printf("Memory with %d rows: %.0f bytes a row above the empty window (limit %.0f from %d rows: %s), "
                    "reload peak %.1f %% above the loaded size (limit %.0f %%: %s)\n",
                    kZeilen, g_bytesJeZeile, kBytesJeZeileGrenze, kBytesJeZeileAb,
                    !bytesGeprueft ? "not checked" : bytesZuViel ? "EXCEEDED" : "met", g_spitzeProzent,
                    kSpitzeProzentGrenze, spitzeZuHoch ? "EXCEEDED" : "met");
        if (bytesZuViel || spitzeZuHoch)
            rc = 1;
    }
    g->fenster.reset();
    g->db.reset();
    firebird::shutdownClient();
    return rc;
}
