// Database benchmarks on an embedded database file created from the schema:
//   BM_INSMessdaten      one measurement record stored through the data module, each committed
//                        on its own (time per record; see the _median line)
//   BM_MessdatenDataset  all rows of one order of 60 000 records read through the measurement
//                        dataset into arrays, as the evaluation program does
//   BM_MessdatenPlain    the same select read with a plain client fetch loop into arrays
// Each run fails unless it stored its records (all of them in the table) or read all rows.
// When both readings ran, the ratio of their CPU times (the program's, median of each) is
// printed, and that of their wall times; a CPU ratio above 1.2 fails the program (on a busy
// machine the wall times say more of the other programs than of the reading).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lauf.h"
#include "embeddeddb.h"
#include "firebird/client.h"
#include "firebird/connection.h"
#include "firebird/statement.h"
#include "udmhtrb.h"
#include "zklib_ini.h"

namespace {

// The read order gets exactly this many rows in aufbauen, and alleZeilen fails any reading run
// whose arrays hold a different count, whether more or fewer.
constexpr int kZeilen = 60000;
// Compared in main against the ratio of the median process CPU times; the test is "greater than",
// so 1200 ms against 1000 ms gives 1.20 and still counts as met.
constexpr double kVerhaeltnisGrenze = 1.2;  // dataset reading time / plain fetch loop

// Built once by aufbauen before any benchmark runs and shared by all three; satznr carries the
// last stored record number across iterations and repetitions, so every insert gets a new number.
struct Umgebung {
    QTemporaryDir dir;
    QString datei;
    std::unique_ptr<TDMhtrb> dm;
    int leseKey = 0;   // the order with kZeilen rows
    int schreibKey = 0;
    int satznr = 0;
    TAuftragskopf kopf;
};

// The reading benchmarks push one wall and one CPU reading per iteration; main takes the median of
// each vector after all runs.
Umgebung *g = nullptr;
std::vector<double> g_datasetZeiten, g_plainZeiten, g_datasetCpu, g_plainCpu;

using bench_lauf::exec;
using bench_lauf::median;
using bench_lauf::zahl;

// Gives -1 when no order has that MESSNR, because zahl returns -1 for an empty result.
int schluessel(firebird::Database &db, const QString &messnr)
{
    return static_cast<int>(zahl(db, QStringLiteral("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M"), QStringLiteral("M"), messnr));
}

// Creates the database file by script, points the INI's [RERI_DB] section at it, then fills two
// orders; a failure at any step ends the whole program with exit code 1.
void aufbauen()
{
    g = new Umgebung;
    const QString cfg = g->dir.path() + "/Config";
    QDir().mkpath(cfg);
    QDir().mkpath(g->dir.path() + "/Temp");
    g->datei = g->dir.path() + "/bench.fdb";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {testing_support::EmbeddedDb::sourceDir() + "/scripts/create-db.sh", g->datei});
    // The script gets 120 s; its stdout and stderr are merged, so the message shows everything it
    // printed.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "create-db failed: %s\n", p.readAll().constData());
        std::exit(1);
    }
    // The INI is written before the data module is constructed, and the connection is checked
    // right after construction.
    Configpath = cfg;
    IniFilename = cfg + "/KELBRAND.INI";
    Temppath = g->dir.path() + "/Temp";
    QFile ini(IniFilename);
    ini.open(QIODevice::WriteOnly);
    ini.write(("[RERI_DB]\r\nserver name=" + g->datei + "\r\n").toLocal8Bit());
    ini.close();
    g->dm = std::make_unique<TDMhtrb>();
    firebird::Database &db = g->dm->reriDB;
    if (!db.isConnected()) {
        std::fprintf(stderr, "no connection to %s\n", qPrintable(g->datei));
        std::exit(1);
    }
    // Two separate orders, so that records stored by BM_INSMessdaten never change the row count of
    // the order that is read.
    exec(db, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, T_C, I_RM_MAX, I_RM_SUM_MAX) VALUES ('LESEN', 'B', 'S', 125, 20, 150)");
    exec(db, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, T_C, I_RM_MAX, I_RM_SUM_MAX) VALUES ('SCHREIBEN', 'B', 'S', 125, 20, 150)");
    g->leseKey = schluessel(db, "LESEN");
    g->schreibKey = schluessel(db, "SCHREIBEN");

    // The rows to read, in one transaction.
    QStringList p40;
    // 9 fixed names, plus 3 prefixes times 9 numbered columns, plus 4 sums and voltages, make the
    // procedure's 40 parameters.
    for (const QString &n : {"AUFTRAGKEY", "SATZNR", "STATUS", "ZEITPUNKT", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX", "EREIGNIS"})
        p40 << n;
    for (const char *pre : {"T_", "I_RRM_", "I_DRM_"})
        for (int i = 1; i <= 9; ++i)
            p40 << QString::fromLatin1(pre) + QString::number(i).rightJustified(2, '0');
    p40 << "I_DRM_SUM" << "I_RRM_SUM" << "U_DRM" << "U_RRM";
    QStringList platz;
    for (const QString &n : p40)
        platz << ":" + n;
    firebird::Transaction tr(db);
    firebird::Statement st(tr, "EXECUTE PROCEDURE INS_MESSDATENSATZ (" + platz.join(", ") + ")");
    // The statement is prepared once; each row only re-sets its parameters, and all rows are
    // committed together.
    for (int nr = 1; nr <= kZeilen; ++nr) {
        st.setParam("AUFTRAGKEY", g->leseKey);
        st.setParam("SATZNR", nr);
        st.setParam("STATUS", "1001");
        // One minute per record as a day fraction: nr 1440 gives 45001.0, one day after 45000.
        st.setParam("ZEITPUNKT", firebird::Value::dateTime(45000 + nr / 1440.0));
        st.setParam("EREIGNIS", "Speicherzyklus");
        for (const QString &n : p40)
            if (n.startsWith("T_") || n.startsWith("I_") || n.startsWith("U_") || n == "ZEIT_STD")
                st.setParam(n, firebird::Value(nr * 0.01 + n.size()));
        st.execute();
    }
    tr.commit();
    // The header matches the SCHREIBEN order's inserted limits; INSMessdaten receives it with
    // every record.
    g->kopf.AUFTRAGKEY = g->schreibKey;
    g->kopf.T_C = 125;
    g->kopf.I_RM_MAX = 20;
    g->kopf.I_RM_SUM_MAX = 150;
}

// One record per iteration; after each store, kopf.ANZAHLDATENSAETZE must equal the record's
// number. The final count check covers all repetitions so far: after three repetitions of 200,
// both the table and satznr stand at 600.
void BM_INSMessdaten(benchmark::State &state)
{
    for (auto _ : state) {
        TMessdaten m;
        m.AUFTRAGKEY = g->schreibKey;
        m.SATZNR = ++g->satznr;
        m.ZEITPUNKT = 45000 + m.SATZNR / 1440.0;
        m.STATUS = QStringLiteral("1001");
        m.EREIGNIS = QStringLiteral("Speicherzyklus");
        m.T_01 = 125.3;
        m.I_DRM_01 = 0.25;
        g->dm->INSMessdaten(m, g->kopf);
        if (g->kopf.ANZAHLDATENSAETZE != m.SATZNR) {
            bench_lauf::fehler(state, "record " + std::to_string(m.SATZNR) + " not stored");
            break;
        }
    }
    // Every record of the runs so far is in the table.
    const int64_t zeilen =
        zahl(g->dm->reriDB, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(g->schreibKey));
    if (zeilen != g->satznr)
        bench_lauf::fehler(state, "MESSDATEN holds " + std::to_string(zeilen) + " of the " + std::to_string(g->satznr) +
                                      " records stored");
}
// 200 iterations × 5 repetitions store 1000 records in all; only mean, median and spread are
// shown.
BENCHMARK(BM_INSMessdaten)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)->DisplayAggregatesOnly(true);

// Holds one time column and the 27 value columns; reserve also clears them, so each iteration
// starts empty and alleZeilen counts only that iteration's rows.
struct Arrays {
    std::vector<double> zeit;
    std::vector<double> werte[27];
    void reserve(size_t n)
    {
        zeit.clear();
        zeit.reserve(n);
        for (auto &w : werte) {
            w.clear();
            w.reserve(n);
        }
    }
};

// All rows of the order were read into the arrays; else the run is an error.
bool alleZeilen(benchmark::State &state, const Arrays &a)
{
    if (a.zeit.size() == size_t(kZeilen))
        return true;
    bench_lauf::fehler(state, "read " + std::to_string(a.zeit.size()) + " rows of " + std::to_string(kZeilen));
    return false;
}

// Index 26 is T_09, the column DoNotOptimize touches. The same order maps the dataset fields and
// the plain loop's columns.
const char *const kWertSpalten[27] = {
    "I_DRM_01", "I_DRM_02", "I_DRM_03", "I_DRM_04", "I_DRM_05", "I_DRM_06", "I_DRM_07", "I_DRM_08", "I_DRM_09",
    "I_RRM_01", "I_RRM_02", "I_RRM_03", "I_RRM_04", "I_RRM_05", "I_RRM_06", "I_RRM_07", "I_RRM_08", "I_RRM_09",
    "T_01",     "T_02",     "T_03",     "T_04",     "T_05",     "T_06",     "T_07",     "T_08",     "T_09"};

// Closing and reopening with the read key each iteration puts the whole select and fetch inside
// the timing. Fields are looked up by name once per iteration, outside the row loop.
void BM_MessdatenDataset(benchmark::State &state)
{
    Arrays a;
    firebird::Dataset &ds = g->dm->Messdaten;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench_lauf::prozessCpuMs();
        ds.close();
        ds.setParam("Auftragkey", g->leseKey);
        ds.open();
        a.reserve(static_cast<size_t>(ds.recordCount()));
        firebird::Field *zeit = &ds.fieldByName("ZEITPUNKT");
        firebird::Field *felder[27];
        for (int i = 0; i < 27; ++i)
            felder[i] = &ds.fieldByName(kWertSpalten[i]);
        for (ds.first(); !ds.eof(); ds.next()) {
            a.zeit.push_back(zeit->asDateTime());
            for (int i = 0; i < 27; ++i)
                a.werte[i].push_back(felder[i]->asDouble());
        }
        // Readings are pushed before the row check, so a failed run still adds its figures.
        g_datasetZeiten.push_back(bench_lauf::msSeit(t0));
        g_datasetCpu.push_back(bench_lauf::prozessCpuMs() - c0);
        if (!alleZeilen(state, a))
            break;
        benchmark::DoNotOptimize(a.werte[26].data());
    }
}
// 3 iterations × 5 repetitions give 15 readings per vector; median takes the 8th of them once
// sorted.
BENCHMARK(BM_MessdatenDataset)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->DisplayAggregatesOnly(true);

// The plain client loop: prepare, execute, fetch each row into one XSQLDA and convert.
void BM_MessdatenPlain(benchmark::State &state)
{
    const firebird::ClientApi &fb = firebird::api();
    firebird::Database &db = g->dm->reriDB;
    // The measurement dataset's own select, with the key written in as a number.
    QString text = g->dm->Messdaten.selectSql();
    // The key goes into the text itself, so execute needs no input descriptor and gets nullptr.
    text.replace(QStringLiteral(":Auftragkey"), QString::number(g->leseKey));
    const QByteArray sql = text.toLatin1();
    Arrays a;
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
        // Room for 40 output columns; prepare fills in each column's type, length, scale and name.
        const int n = 40;
        XSQLDA *da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
        da->version = SQLDA_VERSION1;
        da->sqln = static_cast<ISC_SHORT>(n);
        fb.dsql_prepare(st, &tr, &stmt, 0, sql.constData(), SQL_DIALECT_V6, da);
        std::vector<std::vector<char>> puffer(static_cast<size_t>(n));
        std::vector<short> nulls(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Each column gets its own buffer and null indicator, which fetch writes into for
            // every row.
            puffer[size_t(i)].resize(static_cast<size_t>(da->sqlvar[i].sqllen) + 2);  // room for a VARCHAR length
            da->sqlvar[i].sqldata = puffer[size_t(i)].data();
            da->sqlvar[i].sqlind = &nulls[size_t(i)];
        }
        int zeitSpalte = -1, wertSpalten[27];
        for (int i = 0; i < n; ++i) {
            // Columns are matched by the names prepare reports, so the select's column order does
            // not matter.
            const QByteArray name(da->sqlvar[i].sqlname, da->sqlvar[i].sqlname_length);
            if (name == "ZEITPUNKT")
                zeitSpalte = i;
            for (int w = 0; w < 27; ++w)
                if (name == kWertSpalten[w])
                    wertSpalten[w] = i;
        }
        fb.dsql_execute(st, &tr, &stmt, SQL_DIALECT_V6, nullptr);
        a.reserve(kZeilen);
        // A non-zero return ends the loop, both at the end of the rows and on an error.
        while (fb.dsql_fetch(st, &stmt, SQL_DIALECT_V6, da) == 0) {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, da->sqlvar[zeitSpalte].sqldata, sizeof ts);
            // The date part is shifted by 15018 days and the time part is in ten-thousandths of a
            // second, 864 000 000 to a day: date 60018 with time 432 000 000 gives 45000.5.
            a.zeit.push_back(static_cast<double>(ts.timestamp_date) - 15018.0 + ts.timestamp_time / 864000000.0);
            for (int w = 0; w < 27; ++w) {
                const XSQLVAR &v = da->sqlvar[wertSpalten[w]];
                ISC_INT64 raw;
                std::memcpy(&raw, v.sqldata, sizeof raw);
                double d = static_cast<double>(raw);
                // The raw 64-bit value is divided by ten once per negative scale step: raw 12534
                // at scale -2 gives 125.34.
                for (int s = v.sqlscale; s < 0; ++s)
                    d /= 10;
                // A negative indicator marks SQL NULL, which is stored as 0.0.
                a.werte[w].push_back(*v.sqlind < 0 ? 0.0 : d);
            }
        }
        // Dropping the statement, committing and freeing the descriptor all happen before the
        // readings are taken, so they count in the time.
        fb.dsql_free_statement(st, &stmt, DSQL_drop);
        transaktion.commit();
        std::free(da);
        g_plainZeiten.push_back(bench_lauf::msSeit(t0));
        g_plainCpu.push_back(bench_lauf::prozessCpuMs() - c0);
        if (!alleZeilen(state, a))
            break;
        benchmark::DoNotOptimize(a.werte[26].data());
    }
}
BENCHMARK(BM_MessdatenPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_lauf::anfangen(argc, argv);
    aufbauen();
    int rc = bench_lauf::alleLaufen();
    // When a filter left one reading benchmark out, its median is 0, and neither the ratio nor the
    // limit check happens.
    const double ds = median(g_datasetCpu), plain = median(g_plainCpu);
    if (ds > 0 && plain > 0) {
        const double verhaeltnis = ds / plain;
        std::printf("Reading %d rows: dataset %.1f ms CPU, plain fetch loop %.1f ms CPU, ratio %.2f (limit %.1f: %s); "
                    "wall %.1f / %.1f ms, ratio %.2f\n",
                    kZeilen, ds, plain, verhaeltnis, kVerhaeltnisGrenze, verhaeltnis <= kVerhaeltnisGrenze ? "met" : "EXCEEDED",
                    median(g_datasetZeiten), median(g_plainZeiten), median(g_datasetZeiten) / median(g_plainZeiten));
        // Only the CPU ratio can fail the program; the wall ratio is printed for information.
        if (verhaeltnis > kVerhaeltnisGrenze)
            rc = 1;
    }
    // The data module is released first, then g's temporary folder with the database file, and the
    // client library last.
    g->dm.reset();
    delete g;   // its temporary folder with the database file goes
    firebird::shutdownClient();
    return rc;
}
