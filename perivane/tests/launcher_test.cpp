// The launcher window: settings and line buttons, the autostart at the first activation, the
// start and end of the programs by the buttons, the closing, and the order editor button. The
// started programs are a small stand-in script in the application folder (it notes its folder
// and arguments and then sleeps until it is told to end), and once the real controller.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

#include "promptanswerer.h"
#include "processes.h"
#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/statement.h"
#include "messagerecorder.h"
#include "udmhtrb.h"
#include "ufoauftraege.h"
#include "ufomain.h"
#include "wait.h"
#include "zkinit.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "zklib_str.h"

using platform::MsgButton;
using testing_support::EmbeddedDb;
using testing_support::MessageRecorder;
using testing_support::TempAppFolder;
using testing_support::processAlive;
using testing_support::childrenOf;
using testing_support::waitFor;

namespace {

// Text lists compared as one readable text.
std::string S(const QStringList &l)
{
    return l.join(" | ").toStdString();
}


// A loopback port on which nothing listens.
quint16 freeLocalPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

struct Line {
    QString name;
    bool aktiv = true;
};

class LauncherTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();  // ends what it started and still runs
        // What was left running: the processes this test started (children of this process).
        for (qint64 pid : childrenOf(QCoreApplication::applicationPid()))
            leftPids.push_back(pid);
        for (qint64 pid : leftPids)
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGTERM);
        for (qint64 pid : leftPids)
            waitFor([pid] { return !processAlive(pid); }, 10000);
        DMHTRB = nullptr;
        dm.reset();
        ZKFinalize();
    }

    // The settings: section Programm with the given keys, the three lines, and in every line's
    // section the loopback address and a port on which nothing listens.
    void start(const QString &programm, const std::vector<Line> &lines = {{"Linie 1"}, {"Linie 2"}, {"Linie 3"}},
               const QString &more = {})
    {
        const quint16 port = freeLocalPort();
        QString ini = QStringLiteral("[Programm]\r\n") + programm;
        for (size_t i = 0; i < lines.size(); ++i)
            ini += QStringLiteral("Strang%1=%2\r\n").arg(i + 1).arg(lines[i].name);
        QStringList sections = {QStringLiteral("FALSCHERSTRANG")};
        for (size_t i = 0; i < lines.size(); ++i) {
            const QString kennung = MakeIdentifier(lines[i].name);
            if (!kennung.isEmpty())
                ini += QStringLiteral("[%1]\r\nAktiv=%2\r\n").arg(kennung).arg(lines[i].aktiv ? 1 : 0);
            sections << kennung;
        }
        for (const QString &s : sections)
            if (!s.isEmpty())
                ini += QStringLiteral("[%1]\r\nIPAdresse=127.0.0.1\r\nPort=%2\r\n").arg(s).arg(port);
        ini += more;
        folder.writeIni(ini);
        folder.enter();
        ZKInitOptions o;
        o.programFile = QStringLiteral("/opt/reri/bin/perivane");
        o.arguments = QStringList{QStringLiteral("test")};
        ASSERT_TRUE(ZKInit(o));
        IniLesen();
        window = std::make_unique<TFoMain>();
        FoMain = window.get();
        window->Warten = [this](uint16_t ms) {
            QStringList running;
            for (int n = 1; n <= 3; ++n)
                if (Straenge[size_t(n)].Laeuft)
                    running << QString::number(n);
            waits << QStringLiteral("%1 after [%2]").arg(ms).arg(running.join(','));
        };
        window->Beenden = [this] { ++quitRequests; };
    }

    // The stand-in program: notes "<working folder> <arguments>" and sleeps until it is ended.
    QString writeStandIn(const QString &name = QStringLiteral("fakeline"))
    {
        const QString path = folder.appPath() + "/" + name;
        folder.writeFile(name, QStringLiteral("#!/bin/sh\necho \"$PWD $*\" >> '%1'\nexec sleep 300\n")
                                   .arg(startedFile())
                                   .toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString startedFile() const { return folder.root() + "/started.txt"; }
    // The processes this test process started that still run, in order.
    static std::vector<qint64> ownChildren()
    {
        std::vector<qint64> pids = childrenOf(QCoreApplication::applicationPid());
        std::sort(pids.begin(), pids.end());
        return pids;
    }
    QStringList started() const
    {
        QFile f(startedFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool waitStarted(int n) { return waitFor([&] { return started().size() >= n; }); }

    TempAppFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TFoMain> window;
    std::unique_ptr<TDMhtrb> dm;
    QStringList waits;
    int quitRequests = 0;
    std::vector<qint64> leftPids;
};

}  // namespace

TEST_F(LauncherTest, CreationReadsSettingsAndSetsTheLineButtons)
{
    start("AnzahlStraenge=2\r\n", {{"Linie 1"}, {"Linie 2", false}, {"Linie 3"}});

    EXPECT_EQ(window->windowTitle(), Produkinfo);
    EXPECT_TRUE(window->ErsteAktivierung());
    EXPECT_FALSE(window->AuswertungLaeuft());
    EXPECT_EQ(window->StrangProgramm(), "morvik");
    EXPECT_EQ(window->AuswertungProgramm(), "lumora");
    EXPECT_TRUE(window->AlleBeenden());
    EXPECT_TRUE(window->AutostartStrang());
    // Line 3 lies beyond AnzahlStraenge: no name, so its button is not shown.
    struct {
        QToolButton *button;
        QString caption;
        bool enabled, visible;
    } const cases[] = {{window->Tb1, "Linie 1", true, true},
                       {window->TB2, "Linie 2", false, true},
                       {window->TB3, "", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        EXPECT_EQ(c.button->text(), c.caption);
        EXPECT_EQ(c.button->isEnabled(), c.enabled);
        EXPECT_EQ(c.button->isVisibleTo(window.get()), c.visible);
    }
    for (const char *name : {"Tb1", "TB2", "TB3", "TBVorgaben", "TBAuswertung", "ToolButton1"})
        EXPECT_NE(window->findChild<QToolButton *>(name), nullptr) << name;
    EXPECT_EQ(window->TBVorgaben->text(), " &Vorgaben Messreihe");
    EXPECT_EQ(window->TBAuswertung->text(), "  &Auswertung");
    EXPECT_EQ(window->ToolButton1->text(), " &Ende");

    window->show();
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    // The screen's width, but not below the window's minimum width.
    EXPECT_EQ(window->width(), std::max(1080, QGuiApplication::primaryScreen()->geometry().width()));

    // The missing keys were written back with their defaults; the empty folders are not.
    const QString ini = folder.readIni();
    for (const char *key : {"Auswerteprogramm=lumora\r\n", "Erfassungsprogramm=morvik\r\n", "AlleProcesseBeenden=",
                            "Autostart_Strang="})
        EXPECT_TRUE(ini.contains(key)) << key;
    EXPECT_FALSE(ini.contains("AuswerteprogrammPfad="));
}

TEST_F(LauncherTest, FirstActivationStartsTheActiveLinesEachAfterItsOwnWait)
{
    start("Erfassungsprogramm=fakeline\r\n", {{"Linie 1"}, {"Linie 2", false}, {"Linie 3"}});
    writeStandIn();
    EXPECT_FALSE(window->TB2->isEnabled());

    // The real activation of the window runs the autostart.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return !window->ErsteAktivierung(); }));
    ASSERT_TRUE(waitStarted(2));

    // One wait before each started line, none for the inactive line 2.
    EXPECT_EQ(S(waits), S(QStringList({"1000 after []", "1000 after [1]"})));
    EXPECT_TRUE(Straenge[1].Laeuft);
    EXPECT_FALSE(Straenge[2].Laeuft);
    EXPECT_TRUE(Straenge[3].Laeuft);
    // The program was found in the working folder, the application folder, and got the line's
    // identifier as its only argument.
    // (the two stand-ins note themselves in either order)
    QStringList lines = started();
    lines.sort();
    EXPECT_EQ(S(lines), S(QStringList({folder.appPath() + " LINIE1", folder.appPath() + " LINIE3"})));

    // A later activation starts nothing (a start is done when the activation returns: the
    // started program runs by then).
    const std::vector<qint64> running = ownChildren();
    window->FormActivate();
    EXPECT_EQ(waits.size(), 2);
    EXPECT_EQ(ownChildren(), running);
    EXPECT_EQ(started().size(), 2);
}

TEST_F(LauncherTest, ALineWithoutANameIsNeitherShownNorStartedAndLeavesNoKeyWithoutSection)
{
    start("Erfassungsprogramm=fakeline\r\n", {{"Linie 1"}, {""}, {"Linie 3", false}});
    writeStandIn();
    EXPECT_FALSE(window->TB2->isVisibleTo(window.get()));
    const std::vector<qint64> before = ownChildren();
    window->FormActivate();
    // Every start is done when the activation returns: one program runs, and it has noted itself.
    EXPECT_EQ(ownChildren().size(), before.size() + 1);
    ASSERT_TRUE(waitStarted(1));
    EXPECT_EQ(S(waits), S(QStringList({"1000 after []"})));
    EXPECT_EQ(S(started()), S(QStringList({folder.appPath() + " LINIE1"})));
    EXPECT_FALSE(Straenge[2].Laeuft);
    EXPECT_TRUE(folder.readIni().startsWith("[Programm]\r\n")) << folder.readIni().toStdString();
}

TEST_F(LauncherTest, TheAutostartWaitIsASecondBeforeTheLine)
{
    start("Erfassungsprogramm=fakeline\r\n", {{"Linie 1"}, {"Linie 2", false}, {"Linie 3", false}});
    writeStandIn();
    window->Warten = [](uint16_t ms) { DelayMs(ms); };
    QElapsedTimer t;
    t.start();
    window->FormActivate();
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_TRUE(Straenge[1].Laeuft);
}

TEST_F(LauncherTest, AutostartOffStartsNothingButTheButtonsWork)
{
    const QString lines = folder.appPath() + "/lines";
    start("Erfassungsprogramm=fakeline\r\nAutostart_Strang=0\r\nErfassungsProgrammPfad=" + lines + "\r\n");
    writeStandIn("lines/fakeline");
    window->FormActivate();
    EXPECT_TRUE(waits.isEmpty());
    EXPECT_FALSE(window->ErsteAktivierung());
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(Straenge[size_t(n)].Laeuft);

    // The button starts its line in the configured working folder, where the program lies.
    window->TB2->click();
    EXPECT_TRUE(Straenge[2].Laeuft);
    ASSERT_TRUE(waitStarted(1));
    EXPECT_EQ(S(started()), S(QStringList({lines + " LINIE2"})));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LauncherTest, LineButtonEndsARunningControllerAndStartsAgainOnlyAfterTheEnd)
{
    const QString standIn = QStringLiteral("Erfassungsprogramm=%1\r\n");
    start(standIn.arg(folder.appPath() + "/fakeline"));
    writeStandIn();

    window->Tb1->click();
    ASSERT_TRUE(Straenge[1].Laeuft);
    ASSERT_TRUE(waitStarted(1));
    const qint64 first = window->Strang1->ProcessId();
    EXPECT_TRUE(processAlive(first));

    // The second click ends it; the flag stays until the end event has arrived.
    window->Tb1->click();
    EXPECT_TRUE(Straenge[1].Laeuft);
    ASSERT_TRUE(waitFor([] { return !Straenge[1].Laeuft; }));
    EXPECT_FALSE(processAlive(first));

    window->Tb1->click();
    EXPECT_TRUE(Straenge[1].Laeuft);
    ASSERT_TRUE(waitStarted(2));
    EXPECT_NE(window->Strang1->ProcessId(), first);
    EXPECT_EQ(started().last().toStdString(), (folder.appPath() + " LINIE1").toStdString());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LauncherTest, AFailedStartShowsNothingAndTheNextClickTriesAgain)
{
    struct Case {
        const char *settings;
        std::function<QToolButton *(TFoMain *)> button;
        std::function<bool(TFoMain *)> running;
    };
    const Case cases[] = {
        {"Erfassungsprogramm=fakeline\r\n", [](TFoMain *w) { return w->Tb1; },
         [](TFoMain *) { return Straenge[1].Laeuft; }},
        {"Auswerteprogramm=fakeline\r\n", [](TFoMain *w) { return w->TBAuswertung; },
         [](TFoMain *w) { return w->AuswertungLaeuft(); }},
    };
    start(QString::fromLatin1(cases[0].settings) + cases[1].settings);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        QFile::remove(folder.appPath() + "/fakeline");
        c.button(window.get())->click();
        EXPECT_FALSE(c.running(window.get()));
        EXPECT_TRUE(messages.messages().isEmpty());

        writeStandIn();
        const int before = int(started().size());
        c.button(window.get())->click();
        EXPECT_TRUE(c.running(window.get()));
        ASSERT_TRUE(waitStarted(before + 1));
        c.button(window.get())->click();
        EXPECT_TRUE(waitFor([&] { return !c.running(window.get()); }));
    }
    EXPECT_EQ(S(started()), S(QStringList({folder.appPath() + " LINIE1", folder.appPath() + " "})));
}

TEST_F(LauncherTest, AnAutostartErrorIsShownAndEndsTheAutostart)
{
    start("Erfassungsprogramm=fehlt\r\n");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return !messages.messages().isEmpty(); }));
    messages.expect({"Das System kann die angegebene Datei nicht finden."});
    EXPECT_EQ(messages.messages().first().icon, platform::MsgIcon::Critical);
    // Line 1 failed: lines 2 and 3 are not tried, and the autostart does not come again.
    EXPECT_EQ(waits.size(), 1);
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(Straenge[size_t(n)].Laeuft);
    writeStandIn(QStringLiteral("fehlt"));
    window->FormActivate();
    EXPECT_EQ(waits.size(), 1);
    EXPECT_TRUE(started().isEmpty());
}

TEST(CreateProcessTest, AProgramTheSystemDoesNotRunIsReportedInGerman)
{
    const struct {
        const char *file;
        QFileDevice::Permissions permissions;
        const char *text;
    } cases[] = {
        {"#!/bin/sh\nexit 0\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner, "Zugriff verweigert."},
        {"kein Programm\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner,
         "Die Anwendung kann nicht ausgeführt werden."},
    };
    TempAppFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        folder.writeFile("kaputt", c.file);
        QFile::setPermissions(folder.appPath() + "/kaputt", c.permissions);
        TCreateProcess p;
        p.CommandLine = QStringLiteral("./kaputt");
        p.CurrentDirectory = folder.appPath();
        try {
            p.Run();
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_FALSE(p.Running());
    }
}

TEST_F(LauncherTest, ClosingEndsTheStartedProgramsOrAsksFirst)
{
    struct Case {
        const char *name;
        bool alleBeenden;
        bool startSome;
        const char *answer;  // "" none expected, "yes", "no"
        bool endsThem;
    };
    const Case cases[] = {
        {"all without asking", true, true, "", true},
        {"nothing running, no question", false, false, "", false},
        {"asked, yes", false, true, "yes", true},
        {"asked, no: they keep running", false, true, "no", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        waits.clear();
        quitRequests = 0;
        start(QStringLiteral("Erfassungsprogramm=fakeline\r\nAuswerteprogramm=fakeline\r\nAutostart_Strang=0\r\n"
                             "AlleProcesseBeenden=%1\r\n")
                  .arg(c.alleBeenden ? 1 : 0));
        writeStandIn();
        AppClosing = false;
        std::vector<qint64> pids;
        if (c.startSome) {
            window->TB2->click();
            window->TBAuswertung->click();
            ASSERT_TRUE(Straenge[2].Laeuft && window->AuswertungLaeuft());
            pids = {window->Strang2->ProcessId(), window->Auswertung->ProcessId()};
        }
        const bool yes = QByteArray(c.answer) == "yes";
        PromptAnswerer prompts("Alle Erfassungs/Auswerteprogramme beenden ?", [yes](TFoEingabe *d) { (yes ? d->OKBtn : d->ESCBtn)->click(); });
        window->show();
        window->ToolButton1->click();

        EXPECT_TRUE(AppClosing);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->TBVorgaben->isEnabled());
        EXPECT_EQ(quitRequests, 1);
        if (QByteArray(c.answer).isEmpty())
            EXPECT_TRUE(prompts.texts.isEmpty());
        else
            EXPECT_EQ(S(prompts.texts), S(QStringList({"Alle Erfassungs/Auswerteprogramme beenden ?"})));
        if (c.endsThem) {
            EXPECT_TRUE(waitFor([&] { return !Straenge[2].Laeuft && !window->AuswertungLaeuft(); }));
        }
        // The window goes as the program ends: what it did not end keeps running.
        window.reset();
        for (qint64 pid : pids) {
            EXPECT_EQ(processAlive(pid), !c.endsThem);
            leftPids.push_back(pid);
        }
    }
}

TEST_F(LauncherTest, TheEndKeyClosesTheWindowFromAnyControl)
{
    start("Autostart_Strang=0\r\n");
    window->show();
    QTest::keyClick(window->TBAuswertung, Qt::Key_Home);
    EXPECT_FALSE(AppClosing);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window->Tb1, Qt::Key_End);
    EXPECT_TRUE(AppClosing);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(quitRequests, 1);
}

// Return presses the tool button that has the keyboard, as Space does: " &Ende" closes the window.
TEST_F(LauncherTest, ReturnPressesTheFocusedButton)
{
    start("Autostart_Strang=0\r\n");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->ToolButton1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ToolButton1->hasFocus(); }));
    QTest::keyClick(window->ToolButton1, Qt::Key_Return);
    EXPECT_TRUE(AppClosing);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(quitRequests, 1);
}

TEST_F(LauncherTest, OrderButtonReReadsTheOrdersAndShowsTheEditorClosingClosesTheDatasets)
{
    EmbeddedDb db(folder);
    start({}, {{"Linie 1", false}, {"Linie 2", false}, {"Linie 3", false}},
          QStringLiteral("[RERI_DB]\r\nserver name=%1\r\n").arg(db.path()));
    dm = std::make_unique<TDMhtrb>();
    DMHTRB = dm.get();
    ASSERT_TRUE(DMHTRB->Auftraege.isOpen());
    const int before = DMHTRB->Auftraege.recordCount();
    {
        firebird::Transaction tr(db.database());
        firebird::Statement st(tr, QStringLiteral("insert into AUFTRAEGE (MESSNR, STRANG, STATUS) "
                                                  "values ('M-4711', 'LINIE_1', 'Angelegt')"));
        st.execute();
        tr.commit();
    }
    auto editor = std::make_unique<TFoVorgabenMessreihe>(nullptr);
    FoVorgabenMessreihe = editor.get();
    int rowsWhileShown = -1;
    bool modal = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (FoVorgabenMessreihe->isVisible()) {
            modal = FoVorgabenMessreihe->isModal();
            rowsWhileShown = DMHTRB->Auftraege.recordCount();
            FoVorgabenMessreihe->done(0);
        }
    });
    closer.start();
    window->TBVorgaben->click();
    closer.stop();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(modal);
    EXPECT_EQ(rowsWhileShown, before + 1);

    window->close();
    for (firebird::Dataset *d : {&DMHTRB->Auftraege, &DMHTRB->Messdaten, &DMHTRB->PrintAuftrag, &DMHTRB->PrintMessdaten})
        EXPECT_FALSE(d->isOpen());
    FoVorgabenMessreihe = nullptr;
}

// The real controller, started and ended by its line button: it talks to 127.0.0.1 only (its
// line's section says so) and ends the ordinary way when told to.
TEST_F(LauncherTest, StartsAndEndsTheRealController)
{
    const QString morvik = QDir::cleanPath(qEnvironmentVariable("RERI_BINARY_DIR") + "/bin/morvik");
    if (!QFileInfo(morvik).isExecutable())
        GTEST_SKIP() << "morvik is not built";
    qputenv("RERI_MESSAGE_LOG", (folder.root() + "/messages.log").toUtf8());  // put back after the test
    start("Erfassungsprogramm=" + morvik + "\r\n", {{"RERI22_1"}, {"RERI22_2", false}, {"RERI22_3", false}});
    // Its PLC, on the port every line's section names: the controller connects to it at the
    // end of its start-up.
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("\nPort=(\\d+)\r")).match(folder.readIni());
    ASSERT_TRUE(port.hasMatch()) << folder.readIni().toStdString();
    QTcpServer plc;
    ASSERT_TRUE(plc.listen(QHostAddress::LocalHost, quint16(port.captured(1).toUInt())));
    window->Tb1->click();
    ASSERT_TRUE(Straenge[1].Laeuft);
    const qint64 pid = window->Strang1->ProcessId();
    // Started in the application folder with the line's identifier.
    ASSERT_TRUE(waitFor([&] {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return f.open(QIODevice::ReadOnly) && f.readAll() == (morvik + QChar(0) + "RERI22_1" + QChar(0)).toUtf8();
    }));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), folder.appPath());
    ASSERT_TRUE(waitFor([&] { return plc.hasPendingConnections(); }, testing_support::kProcessWaitMs))
        << "the controller did not come to its PLC";
    window->Tb1->click();
    ASSERT_TRUE(waitFor([] { return !Straenge[1].Laeuft; }));
    EXPECT_FALSE(processAlive(pid));
}
