#include "testrun.h"

#include <QCoreApplication>
#include <QProcess>
#include <array>

#include "modal.h"
#include "udmhtrb.h"
#include "zklib_ini.h"
#include "zklib_keyboard.h"
#include "zklib_logging.h"
#include "zklib_msg.h"
#include "zklib_str.h"

namespace testing_support {
namespace {

constexpr size_t kBoolPairs = 5;  // the pairs of BoolPair

// The library's program-wide variables that tests set.
struct ProgramWide {
    QString programmname, appPath, zksoftPath, configpath, iniFilename;
    bool appClosing = false, programEnding = false, debugIde = false, debugModus = false, debugSql = false,
         comLogging = false, localizedBoolean = false;
    QString datapath, exportpath, commonfilePath, commonAppPath, reportspath, scriptspath, temppath, defaultspath,
        resourcepath, ramdiskpath, archivpath, screenshots;
    QString produkinfo, buildinfo, produktname, kundenInfo, projekt;
    TPersonal personal;
    int hintdauer = -1;
    QChar listSeparator, decimalSeparator;
    bool keyboardEnabled = false;
    QString keyboardLayout, altKeyboardLayout, pendingSystemText;
    std::array<std::array<QString, 2>, kBoolPairs> boolTexts;

    static ProgramWide now()
    {
        return {Programmname, AppPath, ZKSOFTPath, Configpath, IniFilename,
                AppClosing, ProgramEnding, DebugIDE, DebugModus, DebugSQL, COM_Logging, Localized_Boolean,
                Datapath, Exportpath, CommonfilePath, CommonAppPath, Reportspath, Scriptspath, Temppath, Defaultspath,
                Resourcepath, Ramdiskpath, Archivpath, Screenshots,
                Produkinfo, Buildinfo, produkname, KundenInfo, Projekt,
                Personal, Hintdauer, ListSeparator, DecimalSeparator,
                KeyboardEnabled, KeyboardLayout, AltKeyboardLayout, PendingSystemText, boolPairTexts()};
    }
    void restore() const
    {
        Programmname = programmname, AppPath = appPath, ZKSOFTPath = zksoftPath, Configpath = configpath,
        IniFilename = iniFilename;
        AppClosing = appClosing, ProgramEnding = programEnding, DebugIDE = debugIde, DebugModus = debugModus,
        DebugSQL = debugSql, COM_Logging = comLogging, Localized_Boolean = localizedBoolean;
        Datapath = datapath, Exportpath = exportpath, CommonfilePath = commonfilePath, CommonAppPath = commonAppPath,
        Reportspath = reportspath, Scriptspath = scriptspath, Temppath = temppath, Defaultspath = defaultspath,
        Resourcepath = resourcepath, Ramdiskpath = ramdiskpath, Archivpath = archivpath, Screenshots = screenshots;
        Produkinfo = produkinfo, Buildinfo = buildinfo, produkname = produktname, KundenInfo = kundenInfo,
        Projekt = projekt;
        Personal = personal, Hintdauer = hintdauer, ListSeparator = listSeparator, DecimalSeparator = decimalSeparator;
        KeyboardEnabled = keyboardEnabled, KeyboardLayout = keyboardLayout, AltKeyboardLayout = altKeyboardLayout;
        PendingSystemText = pendingSystemText;
        for (size_t p = 0; p < kBoolPairs; ++p)
            for (const bool value : {false, true})
                SetBoolPairText(BoolPair(p), value, boolTexts[p][value]);
    }
    static std::array<std::array<QString, 2>, kBoolPairs> boolPairTexts()
    {
        std::array<std::array<QString, 2>, kBoolPairs> texts;
        for (size_t p = 0; p < kBoolPairs; ++p)
            for (const bool value : {false, true})
                texts[p][value] = BoolPairText(BoolPair(p), value);
        return texts;
    }
};

// The data module's program-wide tables and the order shown.
struct DataModuleWide {
    QString auftraegeSql = AuftraegeSQL;
    QHash<QString, firebird::Value> auftraegeSqlParams = AuftraegeSQLParams;
    TAuftragskopf auftragskopf = Auftragskopf;
    std::array<QString, 41> eventTexte = Event_Texte, fehlerTexte = Fehler_Texte;
    std::array<TMorvik, 7> straenge = Straenge;
    int anzahlStraenge = AnzahlStraenge;
    QStringList bedienerliste = Bedienerliste;
    QList<TModultyp> modultypen = Modultypen;

    void restore() const
    {
        AuftraegeSQL = auftraegeSql, AuftraegeSQLParams = auftraegeSqlParams, Auftragskopf = auftragskopf;
        Event_Texte = eventTexte, Fehler_Texte = fehlerTexte, Straenge = straenge, AnzahlStraenge = anzahlStraenge;
        Bedienerliste = bedienerliste, Modultypen = modultypen;
    }
};

class TestRun : public ::testing::EmptyTestEventListener {
public:
    TestRun() : start_(ProgramWide::now()) {}

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        dropModalHandlers();
        // What the test's folder left open goes as at a program end: the log is written out, the
        // settings object released without saving (the test's folder is gone or going).
        ProgramEnding = true;
        if (LogFile)
            CloseLogFile();
        ReleaseSettingsObject();
        // The message window and the screen keyboard, which a program keeps to its end, start anew.
        delete FoMsg;
        FoMsg = nullptr;
        delete FoKb;
        FoKb = nullptr;
        start_.restore();
        dataModule_.restore();
    }

private:
    const ProgramWide start_;
    const DataModuleWide dataModule_;
};

constexpr char kOwnProcess[] = "RERI_TEST_OF_ITS_OWN";

}  // namespace

void installTestRun()
{
    installModalWatch();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestRun);
}

bool inProcessOfItsOwn()
{
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo *test = unit->current_test_info();
    const QString name = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
    if (qEnvironmentVariable(kOwnProcess) == name)
        return true;
    if (unit->test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1)
        return true;  // the process runs this test alone already (as ctest starts each test)
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOwnProcess), name);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    const bool ended = p.waitForFinished(600000);
    if (!ended)
        p.kill(), p.waitForFinished(5000);
    EXPECT_TRUE(ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "in a process of its own:\n" << p.readAll().toStdString();
    return false;
}

}  // namespace testing_support
