// Settings reads on a large settings file: every read writes its default back and so saves
// the whole file. 1000 reads on a file of 2000 keys, the time reported per read. The file is
// deleted once it is read in: the run fails unless the reads saved it again with every key.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lauf.h"
#include "platform/textcodec.h"
#include "zklib_ini.h"

namespace {

constexpr int kSections = 20;
constexpr int kKeysPerSection = 100;  // 2000 keys in all

void BM_ReadWithWriteBack(benchmark::State &state)
{
    QTemporaryDir dir;
    Configpath = dir.path() + "/Config";
    IniFilename = Configpath + "/KELBRAND.INI";
    QDir().mkpath(Configpath);
    QString text;
    for (int s = 0; s < kSections; ++s) {
        text += QStringLiteral("[SECTION%1]\r\n").arg(s);
        for (int k = 0; k < kKeysPerSection; ++k)
            text += QStringLiteral("Key%1=Wert %1 mit etwas Text\r\n").arg(k);
        text += QStringLiteral("\r\n");
    }
    platform::writeCp1252File(IniFilename, text);
    ReleaseSettingsObject();
    OpenIni();
    QFile::remove(IniFilename);

    int n = 0;
    for (auto _ : state) {
        const int s = n % kSections, k = (n / kSections) % kKeysPerSection;
        // The key holds its default, so the read writes it back and saves the file.
        benchmark::DoNotOptimize(ReadIniString(QStringLiteral("Section%1").arg(s), QStringLiteral("Key%1").arg(k),
                                               QStringLiteral("Wert %1 mit etwas Text").arg(k)));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    ReleaseSettingsObject();
    QString gespeichert;
    platform::readCp1252File(IniFilename, &gespeichert);
    const qsizetype schluessel = gespeichert.count(QStringLiteral(" mit etwas Text\r\n"));
    if (schluessel != kSections * kKeysPerSection)
        bench_lauf::fehler(state, "the settings file holds " + std::to_string(schluessel) + " of " +
                                      std::to_string(kSections * kKeysPerSection) + " keys after the reads");
}
BENCHMARK(BM_ReadWithWriteBack)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    bench_lauf::anfangen(argc, argv);
    return bench_lauf::alleLaufen();
}
