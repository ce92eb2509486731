// The raw-data window's workbook export without the database: 20 000 measurement rows of 39
// cells (a date-time, the record number, two texts, 35 numbers with 2 decimals) as the window
// builds them, then written as XLSX (libxlsxwriter, constant-memory mode), XLS (BIFF8) and CSV.
// BM_Fill times building the workbook in memory; BM_Save* time writing the file only.
// Reported as items_per_second = rows per second.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "workbook.h"

namespace {

constexpr int kRows = 20000;

void fill(Workbook &wb)
{
    WorkbookSheet &s = wb.addSheet(QStringLiteral("data"));
    s.addRow();
    for (int c = 0; c < 39; ++c) {
        s.addText(QStringLiteral("COL_%1").arg(c));
        s.setLastBold();
    }
    for (int r = 1; r <= kRows; ++r) {
        s.addRow();
        s.addDateTime(45356.0 + r / 1440.0);
        s.addNumber(r, 0);
        s.addText(QStringLiteral("1001"));
        for (int c = 0; c < 4; ++c)
            s.addNumber(r * 0.01 + c, 2);
        s.addText(r % 50 ? QString() : QStringLiteral("Störung Heizung"));
        for (int c = 0; c < 31; ++c)
            s.addNumber(120.0 + c * 0.37 + r * 0.001, 2);
    }
}

void BM_Fill(benchmark::State &state)
{
    for (auto _ : state) {
        Workbook wb;
        fill(wb);
        benchmark::DoNotOptimize(wb.sheetCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void save(benchmark::State &state, WorkbookFormat format, const char *name)
{
    QTemporaryDir dir;
    Workbook wb;
    fill(wb);
    const QString file = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
    for (auto _ : state) {
        wb.save(file, format);
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SaveXlsx(benchmark::State &state) { save(state, WorkbookFormat::Xlsx, "data.xlsx"); }
void BM_SaveCsv(benchmark::State &state) { save(state, WorkbookFormat::Csv, "data.csv"); }
void BM_SaveXls(benchmark::State &state) { save(state, WorkbookFormat::Xls, "data.xls"); }

}  // namespace

BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXls)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
