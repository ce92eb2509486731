#pragma once
// Shared by Lumora's benchmarks: the number of rows from the command line, an embedded database
// file created from the schema with one order "BENCH" of that many measurement rows (every value
// column filled, every value changing from row to row), that order loaded into the data module on
// request, and the process's memory from /proc/self/status with its peak reset on request.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench_lauf.h"
#include "embeddeddb.h"
#include "firebird/connection.h"
#include "firebird/statement.h"
#include "udmhtrb.h"
#include "zklib_ini.h"

namespace lumora_bench {

// The first argument when it is a number (then removed from the arguments), else the default.
inline int zeilenArgument(int &argc, char **argv, int vorgabe)
{
    if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9') {
        const int n = std::atoi(argv[1]);
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
        return n > 0 ? n : vorgabe;
    }
    return vorgabe;
}

// A value of /proc/self/status in MB (VmRSS, VmHWM).
inline double speicherMB(const char *schluessel)
{
    std::ifstream f("/proc/self/status");
    std::string zeile;
    const size_t n = std::strlen(schluessel);
    while (std::getline(f, zeile))
        if (zeile.compare(0, n, schluessel) == 0 && zeile.size() > n && zeile[n] == ':')
            return std::atof(zeile.c_str() + n + 1) / 1024.0;
    return 0;
}
inline double rssMB() { return speicherMB("VmRSS"); }
inline double spitzeMB() { return speicherMB("VmHWM"); }
// Sets the peak (VmHWM) to the present resident size.
inline void spitzeZuruecksetzen()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// The database with the order, and the data module on it (also the global DMHTRB).
struct Datenbank {
    QTemporaryDir dir;
    std::unique_ptr<TDMhtrb> dm;
    int key = 0;

    explicit Datenbank(int zeilen)
    {
        const QString cfg = dir.path() + "/Config";
        QDir().mkpath(cfg);
        const QString datei = dir.path() + "/bench.fdb";
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {testing_support::EmbeddedDb::sourceDir() + "/scripts/create-db.sh", datei});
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
        dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        firebird::Database &db = dm->reriDB;
        if (!db.isConnected()) {
            std::fprintf(stderr, "no connection to %s\n", qPrintable(datei));
            std::exit(1);
        }
        bench_lauf::exec(db, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, T_C, I_RM_MAX, I_RM_SUM_MAX, N01, N02, N03, N04, N05, "
                 "N06, N07, N08, N09) VALUES ('BENCH', 'B', 'S', 125, 20, 150, 'G1', 'G2', 'G3', 'G4', 'G5', 'G6', "
                 "'G7', 'G8', 'G9')");
        key = static_cast<int>(bench_lauf::zahl(db, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'BENCH'"));
        QString spalten = "AUFTRAGKEY, ZEITPUNKT, SATZNR, STATUS, ZEIT_STD, T_SOLL, I_MAX, I_SUM_MAX, EREIGNIS, "
                          "I_DRM_SUM, I_RRM_SUM, U_DRM, U_RRM",
                werte = ":K, :Z, :N, :S, :ZS, :TS, :IM, :ISM, :E, :IDS, :IRS, :UD, :UR";
        for (int d = 1; d <= 9; ++d) {
            spalten += QStringLiteral(", I_DRM_0%1, I_RRM_0%1, T_0%1").arg(d);
            werte += QStringLiteral(", :ID%1, :IR%1, :T%1").arg(d);
        }
        firebird::Transaction tr(db);
        firebird::Statement st(tr, "INSERT INTO MESSDATEN (" + spalten + ") VALUES (" + werte + ")");
        for (int n = 1; n <= zeilen; ++n) {
            st.setParam("K", key);
            st.setParam("Z", firebird::Value::dateTime(46000.0 + n / 1440.0));
            st.setParam("N", n);
            st.setParam("S", QStringLiteral("1001"));
            st.setParam("ZS", n / 60.0);
            st.setParam("TS", 125.0);
            st.setParam("IM", 20.0 + (n % 7) * 0.1);
            st.setParam("ISM", 150.0 + (n % 11) * 0.1);
            st.setParam("E", n % 50 ? firebird::Value() : firebird::Value(QStringLiteral("Störung Heizung")));
            st.setParam("IDS", 45.0 + (n % 100) * 0.09);
            st.setParam("IRS", 40.0 + (n % 70) * 0.18);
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
        dm->AuftraegeNeuOeffnen();
    }
    // The order loaded as Lumora's main window loads it: its header into Auftragskopf, its rows
    // into the measurement dataset.
    void auftragLaden()
    {
        if (!dm->AuftragLaden(QStringLiteral("BENCH"), Auftragskopf)) {
            std::fprintf(stderr, "order BENCH not found\n");
            std::exit(1);
        }
        dm->Messdaten.close();
        dm->Messdaten.setParam(QStringLiteral("Auftragkey"), Auftragskopf.AUFTRAGKEY);
        dm->Messdaten.open();
    }
    ~Datenbank()
    {
        dm.reset();
        DMHTRB = nullptr;
    }
};

}  // namespace lumora_bench
