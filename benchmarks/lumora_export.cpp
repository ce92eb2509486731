// The raw-data window's workbook export as the user runs it: an embedded database file with one
// order of N measurement rows (the first argument, default 60 000; 39 exported columns: a
// date-time, the record number, two texts, 35 numbers), the order loaded into the data module
// as the main window loads it, then "Export" with the file chosen in the save dialog:
//   BM_Export/xlsx|xls|csv  the whole export: the rows walked, each handed to the writer, the
//                           file written (XLS holds at most 65 535 rows: left out above)
//   BM_XlsxBoden            the floor: the same cells written straight through libxlsxwriter
//                           (constant-memory mode, the same cell formats) from plain arrays,
//                           filled once before from the dataset (not timed): the export's
//                           reading of the dataset shows against it
// Each run fails unless its file holds at least a byte for every exported cell.
// Counters: rows; rss_MB, the resident size with the order loaded; peak_MB_above, the highest
// resident size during the runs above the size before them; file_MB. The floor runs first. On a
// busy machine compare figures of one process each (--benchmark_filter=Boden, =BM_Export/0).
#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_lauf.h"
#include "firebird/client.h"
#include "firebird/dataset.h"
#include "lumora_bench.h"
#include "uforohdatenansicht.h"
#include "workbook.h"

namespace {

int kZeilen = 60000;

struct Umgebung {
    std::unique_ptr<lumora_bench::Datenbank> db;
    std::unique_ptr<TFoRohdatenansicht> fenster;
};
Umgebung *g = nullptr;

void aufbauen()
{
    g = new Umgebung;
    g->db = std::make_unique<lumora_bench::Datenbank>(kZeilen);
    g->db->auftragLaden();
    Exportpath = g->db->dir.path();
    g->fenster = std::make_unique<TFoRohdatenansicht>();
    g->fenster->show();
    QCoreApplication::processEvents();
}

// Times the runs of one export; each must leave the file with every row of the order in it
// (at least a byte a cell), else the run is an error.
void messen(benchmark::State &state, const QString &datei, const std::function<void()> &lauf)
{
    const int zeilen = g->db->dm->Messdaten.recordCount();
    if (zeilen != kZeilen) {
        bench_lauf::fehler(state, "the order holds " + std::to_string(zeilen) + " rows, not " + std::to_string(kZeilen));
        return;
    }
    const qint64 mindestens = qint64(zeilen) * (g->db->dm->Messdaten.fieldCount() - 1);
    const double vorher = lumora_bench::rssMB();
    lumora_bench::spitzeZuruecksetzen();
    for (auto _ : state) {
        lauf();
        state.PauseTiming();
        const qint64 groesse = QFileInfo(datei).size();
        state.counters["file_MB"] = groesse / 1048576.0;
        QFile::remove(datei);
        if (groesse < mindestens) {
            bench_lauf::fehler(state, datei.toStdString() + ": " + std::to_string(groesse) + " bytes written, " +
                                          std::to_string(zeilen) + " rows need at least " + std::to_string(mindestens));
            break;
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = zeilen;
    state.counters["rss_MB"] = vorher;
    state.counters["peak_MB_above"] = lumora_bench::spitzeMB() - vorher;
    state.SetItemsProcessed(state.iterations() * zeilen);
}

void BM_Export(benchmark::State &state)
{
    static const char *const endungen[] = {"xlsx", "xls", "csv"};
    const auto format = static_cast<WorkbookFormat>(state.range(0));
    const QString datei = g->db->dir.path() + "/BENCH." + QString::fromLatin1(endungen[state.range(0)]);
    setWorkbookSaveDialog([&](const QString &, const QString &) { return WorkbookSaveChoice{datei, format}; });
    messen(state, datei, [&] { g->fenster->DatenExportieren(g->db->dm->Messdaten, datei); });
    setWorkbookSaveDialog({});
    state.SetLabel(endungen[state.range(0)]);
}

// The cells of the export in plain arrays: per exported field its type, a value per row (a
// number or a day number; for a text the index of its UTF-8 bytes) and a null flag per row.
struct Zellen {
    std::vector<firebird::FieldType> typ;
    std::vector<QByteArray> namen;
    std::vector<std::vector<double>> werte;
    std::vector<std::vector<char>> leer;
    std::vector<QByteArray> texte;
    int zeilen = 0;
};

const Zellen &zellen()
{
    static Zellen z;
    if (z.zeilen > 0)
        return z;
    const firebird::Dataset &ds = g->db->dm->Messdaten;
    z.zeilen = ds.recordCount();
    for (int i = 1; i < ds.fieldCount(); ++i) {
        const firebird::FieldType t = ds.field(i).dataType();
        z.typ.push_back(t);
        z.namen.push_back(ds.field(i).fieldName().toUtf8());
        std::vector<double> w(static_cast<size_t>(z.zeilen));
        std::vector<char> l(static_cast<size_t>(z.zeilen));
        for (int r = 0; r < z.zeilen; ++r) {
            const firebird::Value v = ds.valueAt(r, i);
            l[size_t(r)] = v.isNull();
            if (v.isNull())
                continue;
            if (t == firebird::FieldType::Text) {
                w[size_t(r)] = static_cast<double>(z.texte.size());
                z.texte.push_back(v.toText().toUtf8());
            } else if (t == firebird::FieldType::Date || t == firebird::FieldType::Time ||
                       t == firebird::FieldType::DateTime) {
                w[size_t(r)] = v.toDateTime();
            } else {
                w[size_t(r)] = v.toDouble();
            }
        }
        z.werte.push_back(std::move(w));
        z.leer.push_back(std::move(l));
    }
    return z;
}

// The floor: libxlsxwriter alone on the same cells, from the plain arrays.
void BM_XlsxBoden(benchmark::State &state)
{
    const QString datei = g->db->dir.path() + "/BODEN.xlsx";
    const Zellen &z = zellen();
    messen(state, datei, [&] {
        const QByteArray name = datei.toUtf8();
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE;
        opt.use_zip64 = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(name.constData(), &opt);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "data");
        lxw_format *fett = workbook_add_format(wb);
        format_set_bold(fett);
        lxw_format *zahl0 = workbook_add_format(wb);
        format_set_num_format(zahl0, "0");
        lxw_format *zahl2 = workbook_add_format(wb);
        format_set_num_format(zahl2, "0.00");
        lxw_format *datum = workbook_add_format(wb);
        format_set_num_format(datum, "dd.mm.yyyy hh:mm:ss");
        const size_t felder = z.typ.size();
        for (size_t i = 0; i < felder; ++i)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(i), z.namen[i].constData(), fett);
        for (int r = 0; r < z.zeilen; ++r) {
            const auto zeile = static_cast<lxw_row_t>(r + 1);
            for (size_t i = 0; i < felder; ++i) {
                if (z.leer[i][size_t(r)])
                    continue;
                const double w = z.werte[i][size_t(r)];
                const auto spalte = static_cast<lxw_col_t>(i);
                switch (z.typ[i]) {
                case firebird::FieldType::Integer:
                    worksheet_write_number(ws, zeile, spalte, w, zahl0);
                    break;
                case firebird::FieldType::Numeric:
                case firebird::FieldType::Float:
                    worksheet_write_number(ws, zeile, spalte, w, zahl2);
                    break;
                case firebird::FieldType::Date:
                case firebird::FieldType::Time:
                case firebird::FieldType::DateTime:
                    worksheet_write_number(ws, zeile, spalte, w, datum);
                    break;
                default:
                    worksheet_write_string(ws, zeile, spalte, z.texte[static_cast<size_t>(w)].constData(), nullptr);
                    break;
                }
            }
        }
        workbook_close(wb);
    });
}
BENCHMARK(BM_XlsxBoden)->Unit(benchmark::kMillisecond)->Iterations(3);

// The exports; XLS only when the order's rows fit it (at most 65 535 below the header).
void exporteAnmelden()
{
    auto *b = benchmark::RegisterBenchmark("BM_Export", BM_Export);
    b->Arg(static_cast<int>(WorkbookFormat::Xlsx));
    if (kZeilen < 65536)
        b->Arg(static_cast<int>(WorkbookFormat::Xls));
    else
        std::fprintf(stderr, "BM_Export/%d (XLS) left out: XLS holds at most 65 535 rows\n",
                     static_cast<int>(WorkbookFormat::Xls));
    b->Arg(static_cast<int>(WorkbookFormat::Csv))->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kZeilen = lumora_bench::zeilenArgument(argc, argv, kZeilen);
    QApplication app(argc, argv);
    bench_lauf::anfangen(argc, argv);
    exporteAnmelden();
    aufbauen();
    const int rc = bench_lauf::alleLaufen();
    g->fenster.reset();
    g->db.reset();
    firebird::shutdownClient();
    return rc;
}
