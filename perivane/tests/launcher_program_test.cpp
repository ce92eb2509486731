// The administration program as it runs: started in a temporary application folder, it shows
// its splash, starts the controller of its one active line at its first activation, and when it
// is told to end it ends that controller and itself the ordinary way.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QDirIterator>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

#include "processes.h"
#include "appfolder.h"
#include "embeddeddb.h"
#include "platform/textcodec.h"
#include "wait.h"
#include "zklib_delay.h"

using testing_support::TempAppFolder;
using testing_support::programBinary;
using testing_support::processAlive;
using testing_support::childrenOf;
using testing_support::commandLine;
using testing_support::groupMembers;

namespace {

class PerivaneProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever is left of what this test started, by its id.
        std::vector<qint64> pids = seen;
        if (perivane && perivane->state() != QProcess::NotRunning)
            pids.push_back(perivane->processId());
        for (qint64 pid : pids)
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGTERM);
        if (perivane && !perivane->waitForFinished(15000)) {
            perivane->kill();
            perivane->waitForFinished(5000);
        }
    }
    QString log() const
    {
        QFile f(folder.root() + "/messages.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void startsLineOneAndEnds(bool messageLog);

    TempAppFolder folder;
    std::unique_ptr<QProcess> perivane;
    std::vector<qint64> seen;
};

}  // namespace

// Starts the tool bar on a database it is refused (no such file), sees it start the controller
// of its one active line at its first activation, and tells it to end. With messageLog, boxes go
// into messages.log; without, the programs show their real boxes and nobody answers them.
void PerivaneProgramTest::startsLineOneAndEnds(bool messageLog)
{
    const QString perivaneBin = programBinary("perivane");
    const QString morvikBin = programBinary("morvik");
    if (perivaneBin.isEmpty() || morvikBin.isEmpty())
        GTEST_SKIP() << "perivane or morvik is not built";
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();  // nothing listens there

    QString ini = QStringLiteral("[Programm]\r\nErfassungsprogramm=%1\r\nShowbootlogo=1\r\n"
                                 "Strang1=RERI22_1\r\nStrang2=RERI22_2\r\nStrang3=RERI22_3\r\n"
                                 "[RERI_DB]\r\nserver name=%2\r\n")
                      .arg(morvikBin, folder.root() + "/keine.fdb");
    for (const char *line : {"RERI22_1", "RERI22_2", "RERI22_3", "FALSCHERSTRANG"})
        ini += QStringLiteral("[%1]\r\nAktiv=%2\r\nIPAdresse=127.0.0.1\r\nPort=%3\r\n")
                   .arg(line)
                   .arg(QByteArray(line) == "RERI22_1" ? 1 : 0)
                   .arg(port);
    folder.writeIni(ini);

    perivane = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.remove("RERI_MESSAGE_LOG");
    if (messageLog)
        env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    perivane->setProcessEnvironment(env);
    perivane->setWorkingDirectory(folder.appPath());
    perivane->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    perivane->start(perivaneBin, {});
    ASSERT_TRUE(perivane->waitForStarted(testing_support::kProcessWaitMs));
    const qint64 pid = perivane->processId();

    // The controller of line 1 comes after the first activation, and only that one.
    qint64 morvik = 0;
    QElapsedTimer t;
    t.start();
    while (!morvik && t.elapsed() < testing_support::kProcessWaitMs && perivane->state() == QProcess::Running) {
        for (qint64 child : childrenOf(pid)) {
            seen.push_back(child);
            if (commandLine(child) == (morvikBin + QChar(0) + "RERI22_1" + QChar(0)).toUtf8())
                morvik = child;
        }
        DelayMs(50);
    }
    ASSERT_NE(morvik, 0) << log().toStdString();
    // The autostart waits a second before each further line: once the tool bar has had 1.5 s
    // of its own since the first start, a second line would have come.
    ASSERT_TRUE(testing_support::waitOwnTime(pid, 1500));
    EXPECT_EQ(childrenOf(pid), std::vector<qint64>({morvik}));

    // Told to end, it ends its controller without asking and ends normally.
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(perivane->waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(perivane->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(perivane->exitCode(), 0);
    EXPECT_FALSE(processAlive(morvik));
    EXPECT_FALSE(log().contains("Alle Erfassungs")) << log().toStdString();
    EXPECT_TRUE(folder.readIni().contains("Language=1031\r\n"));
    EXPECT_TRUE(folder.readIni().contains("Showbootlogo=1\r\n"));
}

TEST_F(PerivaneProgramTest, StartsTheActiveLineAndEndsItWhenToldToEnd)
{
    ASSERT_NO_FATAL_FAILURE(startsLineOneAndEnds(true));
}

// Started overnight, nobody there: the refusal of the database waits for no answer, and the
// autostart starts the line.
TEST_F(PerivaneProgramTest, StartsTheActiveLineWhileNobodyAnswersTheRefusalOfTheDatabase)
{
    ASSERT_NO_FATAL_FAILURE(startsLineOneAndEnds(false));
    if (IsSkipped())
        return;
    // The tool bar's own log holds the refusal.
    QString eigenesLog;
    for (const QFileInfo &f : QDir(folder.softPath() + "/Gemeinsame Dateien/PERIVANE").entryInfoList({"*.Log"})) {
        QFile datei(f.filePath());
        if (datei.open(QIODevice::ReadOnly))
            eigenesLog += QString::fromLatin1(datei.readAll());
    }
    EXPECT_TRUE(eigenesLog.contains("ErrInfo")) << folder.logTexts().toStdString();
}
namespace {

// A tool bar that hangs on a signal runs on without end. One that ends waits for the controllers
// it ends, which on a loaded machine (the sanitizer build at a load of 50) may take long; what
// is its own is the time after its last controller has gone: within seconds (a tool bar that
// waited out its 15 s for a controller that had already ended would not).
constexpr int kEndWaitMs = 15000;

// What a process is doing, for the message of a test that waited for it in vain: its state and
// the kernel function it sleeps in, per thread.
std::string processDoing(qint64 pid)
{
    std::string out;
    QDirIterator threads(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (threads.hasNext()) {
        const QString task = threads.next();
        QFile comm(task + "/comm"), wchan(task + "/wchan");
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        const QByteArray sleeps = wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
        out += "\n  " + QFileInfo(task).fileName().toStdString() + " " + name.toStdString() + ": " + sleeps.toStdString();
    }
    return out;
}

// The state of a process as /proc shows it ('T' when it is stopped; 0 when it is gone).
char processState(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}

struct GroupSignalCase {
    const char *name;
    // Controllers the signal waits for: it comes at the first moment the test sees that many
    // (during the autostart: at the first start it sees, while further lines are still to come).
    int runningLines;
    bool logged;       // the signal waits until the first of them has polled its PLC
    bool repeated;     // Ctrl+C pressed again and again until the tool bar has ended
};

void PrintTo(const GroupSignalCase &c, std::ostream *os)
{
    *os << c.name;
}

class PerivaneGroupSignalTest : public PerivaneProgramTest, public ::testing::WithParamInterface<GroupSignalCase> {
protected:
    void TearDown() override
    {
        if (held && perivane && perivane->state() != QProcess::NotRunning)
            ::kill(pid_t(perivane->processId()), SIGCONT);
        PerivaneProgramTest::TearDown();
        for (auto &sim : sims) {
            sim->kill();
            sim->waitForFinished(5000);
        }
    }
    // A PLC stand-in on a free port of 127.0.0.1 (traced: its telegrams on its standard error);
    // its port.
    int startPlc(bool traced)
    {
        auto sim = std::make_unique<QProcess>();
        if (!traced)
            sim->setStandardErrorFile(QProcess::nullDevice());
        const int port = testing_support::startPlcStandIn(*sim, traced ? QStringList{"--verbose"} : QStringList{});
        sims.push_back(std::move(sim));
        return port;
    }
    // Whether the first line's PLC has answered a status poll (its controller has a log line).
    bool firstLinePolled()
    {
        polls_ += sims.front()->readAllStandardError();
        return polls_.contains("-> Z");
    }
    std::vector<std::unique_ptr<QProcess>> sims;
    QByteArray polls_;
    bool held = false;  // the tool bar was stopped (SIGSTOP) by the test
};

}  // namespace

// Ctrl+C on the terminal that started the stand: SIGINT reaches the tool bar and the controllers
// it started at the same moment, as one process group. The tool bar ends its ordinary way within
// seconds and starts no further controller; every controller closes its log.
TEST_P(PerivaneGroupSignalTest, TerminalInterruptEndsTheToolBarAndItsControllersWithTheirWholeLogs)
{
    const QString perivaneBin = programBinary("perivane");
    const QString morvikBin = programBinary("morvik");
    if (perivaneBin.isEmpty() || morvikBin.isEmpty() || programBinary("plcsim").isEmpty())
        GTEST_SKIP() << "perivane, morvik or plcsim is not built";
    testing_support::EmbeddedDb db(folder);
    db.database().disconnect();
    QString ini = QStringLiteral("[Programm]\r\nErfassungsprogramm=%1\r\nCOM_Logging=1\r\nAnzahlStraenge=3\r\n"
                                 "Strang1=RERI22_1\r\nStrang2=RERI22_2\r\nStrang3=RERI22_3\r\n"
                                 "[RERI_DB]\r\nserver name=%2\r\n")
                      .arg(morvikBin, db.path());
    for (const char *line : {"RERI22_1", "RERI22_2", "RERI22_3"}) {
        const int port = startPlc(sims.empty());
        ASSERT_GT(port, 0);
        ini += QStringLiteral("[%1]\r\nAktiv=1\r\nIPAdresse=127.0.0.1\r\nPort=%2\r\nStatusFrequenz=300\r\n").arg(line).arg(port);
    }
    folder.writeIni(ini);

    perivane = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    perivane->setProcessEnvironment(env);
    perivane->setWorkingDirectory(folder.appPath());
    perivane->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A process group of its own, as a terminal gives the stand.
    perivane->setChildProcessModifier([] { ::setpgid(0, 0); });
    perivane->start(perivaneBin, {});
    ASSERT_TRUE(perivane->waitForStarted(testing_support::kProcessWaitMs));
    const qint64 pid = perivane->processId();

    QElapsedTimer t;
    t.start();
    while (childrenOf(pid).size() < size_t(GetParam().runningLines) && t.elapsed() < testing_support::kProcessWaitMs &&
           perivane->state() == QProcess::Running)
        DelayMs(5);
    while (GetParam().logged && !firstLinePolled() && t.elapsed() < testing_support::kProcessWaitMs)
        DelayMs(20);

    // The moment is the one the test has seen: the tool bar is held still while the test notes
    // the controllers that run and sends the signal, so that no start falls between the two.
    // (The autostart may have started more lines than the test waited for; whatever ran before
    // the signal counts as running, whatever comes after it is late.)
    ::kill(pid_t(pid), SIGSTOP);
    held = true;
    t.restart();
    while (!std::strchr("TZ", processState(pid)) && t.elapsed() < testing_support::kProcessWaitMs)
        DelayMs(1);
    const bool stopped = processState(pid) == 'T';
    std::vector<qint64> before = childrenOf(pid);
    seen = before;
    ::kill(-pid_t(pid), SIGINT);
    ::kill(pid_t(pid), SIGCONT);
    held = false;
    ASSERT_TRUE(stopped) << "the tool bar was not held for the signal";
    ASSERT_GE(before.size(), size_t(GetParam().runningLines)) << log().toStdString();
    // Every controller that comes after the signal is noted until the tool bar has ended (other
    // children, such as a sanitizer's symbolizer at the tool bar's end, are no controllers).
    // The moment the last of them has gone is noted too.
    const QByteArray controller = (morvikBin + QChar(0)).toUtf8();
    std::set<qint64> late;
    t.restart();
    QElapsedTimer again;
    again.start();
    qint64 controllersGoneAt = -1;  // ms after the signal
    auto controllersLeft = [&] {
        std::vector<qint64> left;
        for (qint64 child : seen)
            if (processAlive(child))
                left.push_back(child);
        return left;
    };
    while (perivane->state() == QProcess::Running && t.elapsed() < testing_support::kProcessWaitMs &&
           (controllersGoneAt < 0 || t.elapsed() - controllersGoneAt < kEndWaitMs)) {
        if (GetParam().repeated && again.elapsed() >= 50) {
            ::kill(-pid_t(pid), SIGINT);
            again.restart();
        }
        for (qint64 child : childrenOf(pid))
            if (std::find(before.begin(), before.end(), child) == before.end() && commandLine(child).startsWith(controller)
                && late.insert(child).second)
                seen.push_back(child);
        if (!controllersLeft().empty())
            controllersGoneAt = -1;
        else if (controllersGoneAt < 0)
            controllersGoneAt = t.elapsed();
        perivane->waitForFinished(20);
    }
    if (perivane->state() != QProcess::NotRunning) {
        std::string left;
        for (qint64 child : controllersLeft())
            left += "\n controller " + std::to_string(child) + ":" + processDoing(child);
        if (controllersGoneAt < 0)
            ADD_FAILURE() << "the tool bar and its controllers still run " << t.elapsed() / 1000 << " s after the signal"
                          << left << "\n tool bar:" << processDoing(pid);
        else
            ADD_FAILURE() << "the tool bar still runs " << (t.elapsed() - controllersGoneAt) / 1000
                          << " s after its last controller ended (" << controllersGoneAt << " ms after the signal):"
                          << processDoing(pid);
        return;
    }
    EXPECT_EQ(perivane->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(perivane->exitCode(), 0);
    EXPECT_TRUE(late.empty()) << late.size() << " controller(s) started after the signal";
    t.restart();
    while (!groupMembers(pid).empty() && t.elapsed() < testing_support::kProcessWaitMs)
        DelayMs(50);
    EXPECT_TRUE(groupMembers(pid).empty()) << "processes of the stand left running";

    // Every log that was opened was closed with its closing line.
    int logs = 0;
    QDirIterator it(folder.softPath(), {QStringLiteral("*.Log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QString text;
        platform::readCp1252File(file, &text);
        ++logs;
        EXPECT_TRUE(text.contains("Closed Logfile")) << file.toStdString() << "\n" << text.toStdString();
    }
    if (GetParam().logged) {
        EXPECT_GE(logs, 1) << "no controller logged its link";
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, PerivaneGroupSignalTest,
                         ::testing::Values(GroupSignalCase{"during_the_autostart", 1, false, false},
                                           GroupSignalCase{"all_lines_running", 3, true, false},
                                           GroupSignalCase{"all_lines_running_pressed_again", 3, true, true}),
                         [](const ::testing::TestParamInfo<GroupSignalCase> &i) { return std::string(i.param.name); });
