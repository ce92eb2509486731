// Deleting a large order on a stand database that holds many: the order editor's deletion (the
// order and its rows in one transaction on a connection of its own, then the visit that frees
// their space) of one order of N records (first argument, default 240 000) on a database that
// holds L such orders (second argument, default 40) and 400 small ones of 1000 records. The
// large orders were recorded three at a time, record by record across the three, as lines that
// run side by side store them: an order's rows share their pages with those of its neighbours.
//   BM_AuftragLoeschen  one deletion: counters delete_s (from the start to the commit), free_s
//                       (the visit after it), rows; while it runs another connection stores a
//                       record every 50 ms as a controller does (a transaction each), store_max_ms
//                       and store_median_ms its times; then a new order of N records is recorded
//                       and the file's growth from before the deletion to after that order is
//                       grow_MB (the controller's data module attaches anew before, as a
//                       controller does when it starts an order; RERI_BENCH_OLD_ATTACHMENT=1
//                       keeps the attachment it had), beside order_MB, N times bytes_per_row (the database file per
//                       stored record at the start).
// The run fails when the order or a row of it is left, when the controller's records were not
// all stored, or when the file grew by more than half an order.
//
// Building the database takes minutes (about 2.7 GB for the defaults). RERI_BENCH_DB=<file>
// keeps it: a file that is there is copied instead of built (it must have been built with the
// same arguments; the program checks the counts), one that is not is built there first.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_lauf.h"
#include "embeddeddb.h"
#include "firebird/connection.h"
#include "firebird/statement.h"
#include "messreihen.h"
#include "udmhtrb.h"
#include "zklib_ini.h"

namespace {

int g_zeilen = 240000;   // rows of a large order
int g_grosse = 40;       // large orders
constexpr int kKleine = 400;
constexpr int kKleineZeilen = 1000;
constexpr int kTeil = 20000;  // record numbers written per transaction while building

struct Umgebung {
    QTemporaryDir dir;
    QString datei;
    std::unique_ptr<TDMhtrb> dm;
};
Umgebung *g = nullptr;

using bench_lauf::exec;
using bench_lauf::zahl;

int auftrag(firebird::Database &db, const QString &messnr)
{
    exec(db, QStringLiteral("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, T_C, I_RM_MAX, I_RM_SUM_MAX) VALUES "
                            "('%1', 'B', 'S', 'Versuch beendet', 125, 80, 500)")
                 .arg(messnr));
    return int(zahl(db, QStringLiteral("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M"), QStringLiteral("M"), messnr));
}

qint64 groesse()
{
    return QFileInfo(g->datei).size();
}

// Orders recorded side by side, record numbers 1..zeilen.
void aufzeichnen(firebird::Database &db, const QList<int> &keys, int zeilen)
{
    for (int von = 1; von <= zeilen; von += kTeil)
        testing_support::messreihenSchreiben(db, keys, von, std::min(kTeil, zeilen - von + 1));
}

void modulOeffnen()
{
    QFile ini(IniFilename);
    ini.open(QIODevice::WriteOnly);
    ini.write(("[RERI_DB]\r\nserver name=" + g->datei + "\r\n").toLocal8Bit());
    ini.close();
    g->dm = std::make_unique<TDMhtrb>();
    if (!g->dm->reriDB.isConnected()) {
        std::fprintf(stderr, "no connection to %s\n", qPrintable(g->datei));
        std::exit(1);
    }
}

void bauen()
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {testing_support::EmbeddedDb::sourceDir() + "/scripts/create-db.sh", g->datei});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "create-db failed: %s\n", p.readAll().constData());
        std::exit(1);
    }
    modulOeffnen();
    firebird::Database &db = g->dm->reriDB;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < g_grosse; i += 3) {
        QList<int> keys;
        for (int j = i; j < std::min(g_grosse, i + 3); ++j)
            keys << auftrag(db, QStringLiteral("L%1").arg(j + 1, 5, 10, QLatin1Char('0')));
        aufzeichnen(db, keys, g_zeilen);
        std::fprintf(stderr, "built %d of %d large orders, %.0f s\n", std::min(g_grosse, i + 3), g_grosse,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    for (int i = 0; i < kKleine; i += 10) {
        QList<int> keys;
        for (int j = i; j < i + 10; ++j)
            keys << auftrag(db, QStringLiteral("K%1").arg(j + 1, 5, 10, QLatin1Char('0')));
        aufzeichnen(db, keys, kKleineZeilen);
    }
    std::fprintf(stderr, "built in %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void aufbauen()
{
    g = new Umgebung;
    const QString cfg = g->dir.path() + "/Config";
    QDir().mkpath(cfg);
    QDir().mkpath(g->dir.path() + "/Temp");
    g->datei = g->dir.path() + "/bench.fdb";
    Configpath = cfg;
    IniFilename = cfg + "/KELBRAND.INI";
    Temppath = g->dir.path() + "/Temp";
    const QString vorrat = qEnvironmentVariable("RERI_BENCH_DB");
    if (!vorrat.isEmpty() && QFileInfo::exists(vorrat)) {
        if (!QFile::copy(vorrat, g->datei)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(vorrat));
            std::exit(1);
        }
        modulOeffnen();
    } else {
        bauen();
        if (!vorrat.isEmpty()) {
            g->dm.reset();   // the file is copied closed
            if (!QFile::copy(g->datei, vorrat))
                std::fprintf(stderr, "cannot keep the database in %s\n", qPrintable(vorrat));
            modulOeffnen();
        }
    }
    firebird::Database &db = g->dm->reriDB;
    const qint64 zeilen = zahl(db, "SELECT COUNT(*) FROM MESSDATEN");
    const qint64 erwartet = qint64(g_grosse) * g_zeilen + qint64(kKleine) * kKleineZeilen;
    if (zeilen != erwartet) {
        std::fprintf(stderr, "the database holds %lld rows, not %lld: built with other arguments?\n",
                     static_cast<long long>(zeilen), static_cast<long long>(erwartet));
        std::exit(1);
    }
}

void BM_AuftragLoeschen(benchmark::State &state)
{
    firebird::Database &db = g->dm->reriDB;
    const qint64 gesamtZeilen = zahl(db, "SELECT COUNT(*) FROM MESSDATEN");
    state.counters["bytes_per_row"] = double(groesse()) / double(gesamtZeilen);
    const int key = int(zahl(db, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'L00001'"));
    const int controllerKey = auftrag(db, "REGLER");
    // The program at rest, back in its event loop, as the order editor is when "Ja" is clicked.
    QCoreApplication::processEvents();
    if (g->dm->TaAuftraege.isActive() || g->dm->TaMessdaten.isActive()) {
        bench_lauf::fehler(state, "the data module holds a transaction while idle");
        return;
    }
    for (auto _ : state) {
        const qint64 vorher = groesse();
        // A controller beside the deletion: a record every 50 ms, each in a transaction of its own.
        std::atomic<bool> ende{false};
        std::vector<double> speichern;
        int gespeichert = 0;
        std::thread regler([&] {
            firebird::Database rdb;
            rdb.setUpLike(db);
            rdb.connect();
            firebird::Transaction tr(rdb);
            firebird::Statement st(tr, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT, T_01) VALUES (:K, :N, "
                                       "CURRENT_TIMESTAMP, 125.5)");
            while (!ende) {
                const auto t0 = std::chrono::steady_clock::now();
                st.setParam("K", controllerKey);
                st.setParam("N", gespeichert + 1);
                st.executeAndCommit();
                ++gespeichert;
                speichern.push_back(bench_lauf::msSeit(t0));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            rdb.disconnect();
        });
        const auto t0 = std::chrono::steady_clock::now();
        auto tCommit = t0;
        int geloescht = -1;
        AuftragLoeschung(db, key).ausfuehren([&](AuftragLoeschung::Schritt s, int erledigt, int) {
            if (s == AuftragLoeschung::Schritt::Geloescht) {
                tCommit = std::chrono::steady_clock::now();
                geloescht = erledigt;
            }
        });
        const auto tFrei = std::chrono::steady_clock::now();
        ende = true;
        regler.join();
        state.counters["delete_s"] = std::chrono::duration<double>(tCommit - t0).count();
        state.counters["free_s"] = std::chrono::duration<double>(tFrei - tCommit).count();
        state.counters["rows"] = geloescht;
        std::sort(speichern.begin(), speichern.end());
        if (!speichern.empty()) {
            state.counters["store_median_ms"] = speichern[speichern.size() / 2];
            state.counters["store_max_ms"] = speichern.back();
        }
        state.counters["stored"] = gespeichert;
        if (geloescht != g_zeilen || zahl(db, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(key)) != 0 ||
            zahl(db, QStringLiteral("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = %1").arg(key)) != 0) {
            bench_lauf::fehler(state, "the order or rows of it are left (deleted " + std::to_string(geloescht) + ")");
            break;
        }
        if (zahl(db, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(controllerKey)) != gespeichert) {
            bench_lauf::fehler(state, "the controller's records are not all stored");
            break;
        }
        // The next order of the same size takes the freed pages.
        const int neu = auftrag(db, "NEU");
        // The controller attaches anew before it loads the order it starts; with
        // RERI_BENCH_OLD_ATTACHMENT=1 it writes on the attachment it had.
        if (!qEnvironmentVariableIsSet("RERI_BENCH_OLD_ATTACHMENT"))
            g->dm->AnbindungErneuern();
        aufzeichnen(g->dm->reriDB, {neu}, g_zeilen);
        const qint64 zuwachs = groesse() - vorher;
        const qint64 ordnung = qint64(g_zeilen) * (groesse() / std::max<qint64>(1, gesamtZeilen));
        state.counters["grow_MB"] = double(zuwachs) / 1e6;
        state.counters["order_MB"] = double(ordnung) / 1e6;
        state.counters["file_MB"] = double(groesse()) / 1e6;
        if (zuwachs > ordnung / 2)
            bench_lauf::fehler(state, "the file grew by " + std::to_string(zuwachs / 1000000) + " MB for an order of " +
                                          std::to_string(ordnung / 1000000) + " MB");
    }
}
BENCHMARK(BM_AuftragLoeschen)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bench_lauf::anfangen(argc, argv);
    if (argc > 1)
        g_zeilen = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        g_grosse = std::max(1, std::atoi(argv[2]));
    aufbauen();
    const int rc = bench_lauf::alleLaufen();
    g->dm.reset();
    delete g;   // its temporary folder with the database file goes
    return rc;
}
