// plcsim: stand-in for a test line's PLC on a loopback port, for tests and the demo stand.
#include "plcsimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// The only thing the signal handler touches: a sig_atomic_t written once and read by the timer
// below, because Qt must not be called from a signal handler.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Accepts numbers from 0 to 1, both included: "0.25" passes and "1.5" or "x" fail. On failure *p
// stays as it was, so the fault keeps its default.
bool parseProbability(const QString &text, double *p)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < 0 || v > 1)
        return false;
    *p = v;
    return true;
}

// "P" or "P:MS".
bool parseProbabilityMs(const QString &text, double *p, int *ms)
{
    // "0.2:300" gives p 0.2 and ms 300; "0.2" sets only p and leaves *ms as it was; "0.2:3:4", a
    // negative MS or a non-number fails.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2 || !parseProbability(parts[0], p))
        return false;
    if (parts.size() == 2) {
        bool ok = false;
        const int v = parts[1].toInt(&ok);
        if (!ok || v < 0)
            return false;
        *ms = v;
    }
    return true;
}

// Every invalid option ends the program with exit code 2 and a one-line message on stderr.
int fail(const QString &message)
{
    QTextStream(stderr) << "plcsim: " << message << Qt::endl;
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plcsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for a test line's PLC; listens on 127.0.0.1 only."));
    parser.addHelpOption();
    // Options with a default value always yield a value; the port still goes through the range
    // check below.
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0 = any free port)."),
                                     QStringLiteral("N"), QStringLiteral("1209"));
    const QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Simulated seconds per real second."),
                                      QStringLiteral("F"), QStringLiteral("1"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed of measured values and faults."),
                                     QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption orderOpt(QStringLiteral("order"), QStringLiteral("Start holding a running order with this key."),
                                      QStringLiteral("KEY"));
    const QCommandLineOption recordsOpt(QStringLiteral("records"), QStringLiteral("Records the held order has stored."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dropOpt(QStringLiteral("drop"), QStringLiteral("Drop a reply with probability P."), QStringLiteral("P"));
    const QCommandLineOption delayOpt(QStringLiteral("delay"), QStringLiteral("Delay a reply by MS with probability P."),
                                      QStringLiteral("P:MS"));
    const QCommandLineOption splitOpt(QStringLiteral("split"),
                                      QStringLiteral("Split a reply into two writes with probability P, pausing MS (default 50)."),
                                      QStringLiteral("P[:MS]"));
    const QCommandLineOption garbleOpt(QStringLiteral("garble"), QStringLiteral("Garble a reply with probability P."), QStringLiteral("P"));
    const QCommandLineOption dupOpt(QStringLiteral("dup"), QStringLiteral("Send a reply twice with probability P."), QStringLiteral("P"));
    const QCommandLineOption closeOpt(QStringLiteral("close"), QStringLiteral("Close the connection instead of replying with probability P."),
                                      QStringLiteral("P"));
    const QCommandLineOption cutOpt(QStringLiteral("cut"),
                                    QStringLiteral("Send part of a reply, then close the connection, with probability P."),
                                    QStringLiteral("P"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Trace telegrams and replies on stderr."));
    parser.addOptions({portOpt, speedOpt, seedOpt, orderOpt, recordsOpt, dropOpt, delayOpt, splitOpt, garbleOpt, dupOpt,
                       closeOpt, cutOpt, verboseOpt});
    const QCommandLineOption presetsOpt(
        QStringLiteral("presets"),
        QStringLiteral("Start holding a running order with these presets: the fields of the start telegram that starts it "
                       "(key, temperatures, voltage, current limits, generator, durations, intervals, records, position flags), "
                       "comma-separated as the controller sends them."),
        QStringLiteral("FIELDS"));
    parser.addOption(presetsOpt);
    // Handles --help and ends the program on unknown options before any value is read.
    parser.process(app);

    bool ok = false;
    // toUInt rejects negatives; 65535 is the largest TCP port, and 0 lets the system choose.
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("invalid --port"));
    // Speed 0 is allowed: sync() then advances no simulated time.
    const double speed = parser.value(speedOpt).toDouble(&ok);
    if (!ok || speed < 0)
        return fail(QStringLiteral("invalid --speed"));
    const qulonglong seed = parser.value(seedOpt).toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("invalid --seed"));

    PlcFaults faults;
    if (parser.isSet(dropOpt) && !parseProbability(parser.value(dropOpt), &faults.dropP))
        return fail(QStringLiteral("invalid --drop"));
    // --delay needs the colon, unlike --split, which accepts a bare probability and keeps its
    // default pause.
    if (parser.isSet(delayOpt)
        && (!parser.value(delayOpt).contains(QLatin1Char(':'))
            || !parseProbabilityMs(parser.value(delayOpt), &faults.delayP, &faults.delayMs)))
        return fail(QStringLiteral("invalid --delay (P:MS)"));
    if (parser.isSet(splitOpt) && !parseProbabilityMs(parser.value(splitOpt), &faults.splitP, &faults.splitPauseMs))
        return fail(QStringLiteral("invalid --split"));
    if (parser.isSet(garbleOpt) && !parseProbability(parser.value(garbleOpt), &faults.garbleP))
        return fail(QStringLiteral("invalid --garble"));
    if (parser.isSet(dupOpt) && !parseProbability(parser.value(dupOpt), &faults.dupP))
        return fail(QStringLiteral("invalid --dup"));
    if (parser.isSet(closeOpt) && !parseProbability(parser.value(closeOpt), &faults.closeP))
        return fail(QStringLiteral("invalid --close"));
    if (parser.isSet(cutOpt) && !parseProbability(parser.value(cutOpt), &faults.cutP))
        return fail(QStringLiteral("invalid --cut"));

    PlcSim sim(seed);
    sim.setSpeed(speed);
    sim.setFaults(faults);
    // Checked after the faults, so a bad fault option is reported first.
    if (parser.isSet(orderOpt) && parser.isSet(presetsOpt))
        return fail(QStringLiteral("--order and --presets exclude each other"));
    if (parser.isSet(presetsOpt)) {
        // The presets are split at each comma as the controller would send them;
        // orderFromStartFields wants exactly 15 fields.
        const std::optional<PlcOrder> order = PlcSim::orderFromStartFields(parser.value(presetsOpt).toLatin1().split(','));
        if (!order)
            return fail(QStringLiteral("invalid --presets (the 15 fields of a start telegram)"));
        // --records is read only together with --presets or --order; otherwise its value is
        // ignored.
        const int records = parser.value(recordsOpt).toInt(&ok);
        if (!ok || records < 0)
            return fail(QStringLiteral("invalid --records"));
        sim.holdOrder(*order, records);
    }
    if (parser.isSet(orderOpt)) {
        PlcOrder order;
        order.preRunTemp = order.testTemp;   // the records begin once the oven is hot
        // The key must be a positive integer, matching the start telegram's own check.
        order.key = parser.value(orderOpt).toInt(&ok);
        if (!ok || order.key <= 0)
            return fail(QStringLiteral("invalid --order"));
        const int records = parser.value(recordsOpt).toInt(&ok);
        if (!ok || records < 0)
            return fail(QStringLiteral("invalid --records"));
        // The order keeps every other default of PlcOrder; records > 0 runs it forward in
        // simulated time until that many records exist.
        sim.holdOrder(order, records);
    }
    if (parser.isSet(verboseOpt)) {
        // The trailing ";" is printed again, because it was stripped before the telegram was
        // emitted.
        QObject::connect(&sim, &PlcSim::telegramReceived, [](const QByteArray &t) {
            std::fprintf(stderr, "<- %s;\n", t.constData());
        });
        QObject::connect(&sim, &PlcSim::replyQueued, [](const QByteArray &r) {
            std::fprintf(stderr, "-> %s\n", r.constData());
        });
    }
    // Listens on loopback only; a port in use ends the program with code 2.
    if (!sim.listen(quint16(port)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));

    // The handlers only set g_stop; the timer polls it every 100 ms and quits the event loop from
    // the main thread.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    stopCheck.start(100);

    // Prints the port actually bound, which matters with --port 0; the flush lets a parent reading
    // the pipe see the line at once.
    std::printf("listening 127.0.0.1:%u\n", unsigned(sim.port()));
    std::fflush(stdout);
    return app.exec();
}
