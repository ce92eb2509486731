// WriteLog's cost for the caller: taking the lock and appending to the in-memory queue, with
// about 10 000 lines already queued (the queue is written out between the timed batches).
// Reported as items_per_second = WriteLog calls per second. The run fails unless the log file
// got a line for every call.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

#include "bench_lauf.h"
#include "platform/textcodec.h"
#include "zklib_ini.h"
#include "zklib_logging.h"

namespace {

constexpr int kQueued = 10000;

void BM_WriteLog(benchmark::State &state)
{
    // Two texts in turn, so that no line repeats the one before it (a repeat is dropped).
    const QString texts[2] = {QStringLiteral("Z 0001,2024.01.31,08:05:04,17,3,0,1,12.5,230.1"),
                              QStringLiteral("D 0002,2024.01.31,08:05:05,17,3,0,1,12.6,230.0")};
    const QString category = QStringLiteral("R");
    auto fill = [&] {
        for (int i = 0; i < kQueued; ++i)
            WriteLog(category, texts[i & 1] + QString::number(i));
    };
    LogFile->Flush();
    const QString datei = LogFile->FileName;
    const qint64 anfang = QFileInfo(datei).size();
    int64_t aufrufe = 0;
    fill();
    aufrufe += kQueued;
    int inBatch = 0;
    int i = 0;
    for (auto _ : state) {
        WriteLog(category, texts[i++ & 1]);
        if (++inBatch == kQueued) {
            state.PauseTiming();
            LogFile->Flush();
            fill();
            aufrufe += kQueued;
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    aufrufe += static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    LogFile->Flush();
    if (LogFile->FileName != datei) {
        bench_lauf::fehler(state, "the day's log file changed during the run: run it again");
        return;
    }
    QFile f(datei);
    int64_t zeilen = 0;
    if (f.open(QIODevice::ReadOnly) && f.seek(anfang))
        while (!f.atEnd())
            zeilen += f.read(1 << 20).count('\n');
    if (zeilen != aufrufe)
        bench_lauf::fehler(state, datei.toStdString() + " got " + std::to_string(zeilen) + " lines for " +
                                      std::to_string(aufrufe) + " WriteLog calls");
}
BENCHMARK(BM_WriteLog);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Programmname = QStringLiteral("BENCH");
    Configpath = dir.path() + QStringLiteral("/Config");
    QDir().mkpath(Configpath);
    IniFilename = Configpath + QStringLiteral("/KELBRAND.INI");
    platform::writeCp1252File(IniFilename, QStringLiteral("[PROGRAMM]\r\nCOM_Logging=true\r\n"));
    CommonAppPath = dir.path() + QStringLiteral("/Common");
    QDir().mkpath(CommonAppPath);
    COM_Logging = true;
    SetLogArguments({});
    WriteLog(QStringLiteral("LOG"), QStringLiteral("benchmark"));
    if (!LogFile)
        return 1;

    bench_lauf::anfangen(argc, argv);
    const int rc = bench_lauf::alleLaufen();
    CloseLogFile();
    return rc;
}
