/*
 * Snapshots the library's program-wide variables, hooks, data-module tables and the process
 * environment when installTestRun creates the TestRun listener, and puts each back after every
 * test. ProgramWide, Hooks, DataModuleWide and Environment each read their state in member
 * initializers or now() and give it back through restore(). OnTestEnd first ends what a test left
 * open, as a program end would, and then restores, so state that one test sets does not reach the
 * next. inProcessOfItsOwn reruns one test in a new process of the same binary for behaviour that
 * happens once per run.
 */
#include "testrun.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <array>
#include <unistd.h>
#include <optional>

#include "modal.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "report/designer.h"
#include "report/report.h"
#include "udmhtrb.h"
#include "zkinit.h"
#include "zklib_delay.h"
#include "zklib_eingabe.h"
#include "zklib_fr4.h"
#include "zklib_ini.h"
#include "zklib_keyboard.h"
#include "zklib_logging.h"
#include "zklib_msg.h"
#include "zklib_startup_kelbrand.h"
#include "zklib_str.h"
#include "zklib_translator.h"

namespace testing_support {
namespace {

// The loops cast each index from 0 to kBoolPairs - 1 to BoolPair, so this count sets how many
// pairs are saved and restored.
constexpr size_t kBoolPairs = 5;  // the pairs of BoolPair

// What a setter that gives the previous value holds now.
template <class T, class Setter>
T current(Setter set)
{
    // The setter returns the value it replaces: setting T{} reveals the current value, and setting
    // that value again puts it back. For a hook h, set(T{}) returns h and set(h) restores it, so
    // reading leaves the state as found.
    T value = set(T{});
    set(value);
    return value;
}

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

    // These members are not in now()'s brace list, so their default initializers read the globals
    // at the moment now() runs, as the listed ones do.
    int languageId = LanguageId;
    double ticksPerUs = TicksPerUs;
    int64_t ticksPerMs = TicksPerMs;
    int fehlermeldezeit = Fehlermeldezeit, fehlerAnzeigeX = FehlerAnzeige_X, fehlerAnzeigeY = FehlerAnzeige_Y,
        fehlerAnzeigeX1 = FehlerAnzeige_X1, fehlerAnzeigeX2 = FehlerAnzeige_X2;
    TChartTexts chartTexts = ChartTexts;
    bool logOpened = LogOpened;
    TFoEingabe *foEingabe = FoEingabe;
    TFr4 *fr4 = Fr4;

    static ProgramWide now()
    {
        // Aggregate initialization fills members in declaration order, so this list must keep the
        // order of the fields above; boolPairTexts() fills boolTexts, the last listed member.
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
        // The texts go back through the library's setter, one call per pair and value; the bool
        // indexes the inner array, false as 0 and true as 1.
        for (size_t p = 0; p < kBoolPairs; ++p)
            for (const bool value : {false, true})
                SetBoolPairText(BoolPair(p), value, boolTexts[p][value]);
        LanguageId = languageId, TicksPerUs = ticksPerUs, TicksPerMs = ticksPerMs;
        Fehlermeldezeit = fehlermeldezeit, FehlerAnzeige_X = fehlerAnzeigeX, FehlerAnzeige_Y = fehlerAnzeigeY,
        FehlerAnzeige_X1 = fehlerAnzeigeX1, FehlerAnzeige_X2 = fehlerAnzeigeX2;
        ChartTexts = chartTexts, LogOpened = logOpened, FoEingabe = foEingabe, Fr4 = fr4;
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

// The library's hooks, its tables and what it does once in a program run.
struct Hooks {
    // Each hook is read through current(), which sets it back at once, so building this snapshot
    // leaves every hook as it was.
    UpdateFileHook updateFile = current<UpdateFileHook>(SetUpdateFileHook);
    KeyboardResetHook keyboardReset = current<KeyboardResetHook>(SetKeyboardResetHook);
    TranslateFunction translate = current<TranslateFunction>(SetTranslateFunction);
    UPDAuftragTrace updAuftragTrace = current<UPDAuftragTrace>(SetUPDAuftragTrace);
    std::function<int64_t()> counter = current<std::function<int64_t()>>(platform::setPerformanceCounterSource);
    platform::MessageHandler messages = current<platform::MessageHandler>(platform::setMessageHandler);
    report::DataSetAdapter dataSetAdapter = current<report::DataSetAdapter>(report::setDataSetAdapter);
    report::DataModuleProvider dataModules = current<report::DataModuleProvider>(report::setDataModuleProvider);
    QStringList seriesKinds = current<QStringList>(report::setSeriesKinds);
    QHash<QString, QByteArray> newTemplates = current<QHash<QString, QByteArray>>(report::setNewTemplateTexts);
    std::vector<NamedVariable> variables = Variables();
    std::optional<QStringList> logArguments = LogArgumentsSet();
    QString title = platform::applicationTitle();
    bool openErrorShown = current<bool>(SetOpenErrorShown);
    bool messageSettingsRead = current<bool>(SetMessageSettingsRead);
    bool startupScreenOff = current<bool>(SetStartupScreenSwitchedOff);

    void restore() const
    {
        SetUpdateFileHook(updateFile);
        SetKeyboardResetHook(keyboardReset);
        SetTranslateFunction(translate);
        SetUPDAuftragTrace(updAuftragTrace);
        platform::setPerformanceCounterSource(counter);
        platform::setMessageHandler(messages);
        report::setDataSetAdapter(dataSetAdapter);
        report::setDataModuleProvider(dataModules);
        report::setSeriesKinds(seriesKinds);
        report::setNewTemplateTexts(newTemplates);
        SetVariables(variables);
        RestoreLogArguments(logArguments);
        // Without a title of its own the application's name is the title.
        platform::setApplicationTitle(title == QCoreApplication::applicationName() ? QString() : title);
        SetOpenErrorShown(openErrorShown);
        SetMessageSettingsRead(messageSettingsRead);
        SetStartupScreenSwitchedOff(startupScreenOff);
    }
};

// The boxes shown without waiting (they hold nothing, so no test's end closes them).
void closeBoxesThatHoldNothing()
{
    // Only parentless, non-modal boxes that delete themselves on close are deleted. The list is a
    // copy taken before the loop, so deleting inside it does not disturb the iteration.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w);
            box && !box->parent() && box->windowModality() == Qt::NonModal && box->testAttribute(Qt::WA_DeleteOnClose))
            delete box;
}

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

// The process environment: a test that sets a variable for the programs it starts, or for the
// library, gets it put back at its end, also when an assertion ended it early.
struct Environment {
    // Read once when the listener is built; every test's end compares against this start.
    QHash<QByteArray, QByteArray> variables = now();

    static QHash<QByteArray, QByteArray> now()
    {
        QHash<QByteArray, QByteArray> vars;
        // environ is the C process environment. An entry with no '=' or starting with '=' (eq <=
        // 0) is skipped.
        for (char **e = environ; e && *e; ++e) {
            const QByteArray entry(*e);
            const qsizetype eq = entry.indexOf('=');
            if (eq > 0)
                vars.insert(entry.left(eq), entry.mid(eq + 1));
        }
        return vars;
    }
    // Only what differs is touched.
    void restore() const
    {
        const QHash<QByteArray, QByteArray> current = now();
        // Variables that the test added are unset first. Then each start variable that is missing
        // or changed is put back.
        for (auto it = current.cbegin(); it != current.cend(); ++it)
            if (!variables.contains(it.key()))
                qunsetenv(it.key().constData());
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            if (current.value(it.key(), QByteArray()) != it.value() || !current.contains(it.key()))
                qputenv(it.key().constData(), it.value());
    }
};

// A gtest listener whose members take their snapshots at construction, which installTestRun does
// after installModalWatch. Each test's end returns the process to the state it had then.
class TestRun : public ::testing::EmptyTestEventListener {
public:
    TestRun() : start_(ProgramWide::now()) {}

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // A handler whose window never came fails the test (this listener reports before the
        // printer, so the test shows as failed).
        failOnWaitingModalHandlers();
        // What the test's folder left open goes as at a program end: the log is written out, the
        // settings object released without saving (the test's folder is gone or going).
        ProgramEnding = true;
        // Closing writes the log out; with no open log there is nothing to close.
        if (LogFile)
            CloseLogFile();
        ReleaseSettingsObject();
        // The message window and the screen keyboard, which a program keeps to its end, start anew.
        delete FoMsg;
        FoMsg = nullptr;
        delete FoKb;
        FoKb = nullptr;
        delete FoStartupKelbrand;
        FoStartupKelbrand = nullptr;
        delete ZkTranslator;
        ZkTranslator = nullptr;
        closeBoxesThatHoldNothing();
        // ProgramWide's restore also sets ProgramEnding back to its start value, undoing the true
        // set above for the program end.
        start_.restore();
        hooks_.restore();
        dataModule_.restore();
        DMHTRB = nullptr;  // the test's data module is gone with the test
        // The environment comes last, after the library state, so a variable that a restore step
        // might set is put back as well.
        environment_.restore();
    }

private:
    // Members are built in declaration order, so the environment is read first and start_ second.
    // start_ is initialized in the constructor's list, which still follows this order.
    const Environment environment_;
    const ProgramWide start_;
    const Hooks hooks_;
    const DataModuleWide dataModule_;
};

// Names the environment variable that marks a child started for one test; its value is the test's
// full name, suite and test joined by a dot.
constexpr char kOwnProcess[] = "RERI_TEST_OF_ITS_OWN";

}  // namespace

void installTestRun()
{
    installModalWatch();
    // Before the printer: what the test run finds at a test's end counts for that test.
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new TestRun);
    if (printer)
        listeners.Append(printer);
}

bool inProcessOfItsOwn()
{
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo *test = unit->current_test_info();
    const QString name = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
    // In a child started below, the variable names this very test, so the test goes on there.
    if (qEnvironmentVariable(kOwnProcess) == name)
        return true;
    // A repeat count other than 1 runs the test more than once in this process, so it still gets a
    // child.
    if (unit->test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1)
        return true;  // the process runs this test alone already (as ctest starts each test)
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOwnProcess), name);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The filter makes the child run only this test. Merged channels put its error output into
    // what readAll gives for the failure message.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    // Waits up to 600000 ms, ten minutes. On a timeout the child is killed and the expectation
    // fails with whatever it wrote.
    const bool ended = p.waitForFinished(600000);
    if (!ended)
        p.kill(), p.waitForFinished(5000);
    EXPECT_TRUE(ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "in a process of its own:\n" << p.readAll().toStdString();
    // False also when the child passed: the caller returns, and the outcome comes from the child's
    // run.
    return false;
}

}  // namespace testing_support
