// The controller with a delayed start armed: Morvik's window as the program starts it (line
// identifier, settings of the application folder it is started in, the line's PLC and the
// database of those settings), on which the operator arms a start of an order far ahead:
// order typed into the pick list, "Start" ticked, date and time set, "Laden + Starten". From
// then on the start-stop tick blinks the date and time edits every ten seconds.
//
//   bench_armed_start LINE --order MESSNR [--days D]
//       arms the start D days ahead (default 6) and runs as the controller until it is ended;
//       prints "armed: <start telegram>" once the start is armed. benchmarks/idle_cost.sh
//       --armed measures this process.
//   bench_armed_start LINE --order MESSNR --blinks N
//       arms the start, then drives N start-stop ticks at once, the two edits painted after
//       each as on the screen, and prints the resident size before, every N/10 ticks and after.
//
// Run in a bench stand's application folder (the line's section with IPAdresse=127.0.0.1 and
// the PLC stand-in's port): idle_cost.sh sets it up. Exit 2 when the start cannot be armed.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeEdit>
#include <QCheckBox>
#include <cstdio>
#include <memory>

#include "firebird/client.h"
#include "lumora_bench.h"
#include "platform/application.h"
#include "ufoanlagenstatus.h"
#include "ui_ufoanlagenstatus.h"
#include "udmhtrb.h"
#include "zkinit.h"

namespace {

QString option(const QStringList &args, const QString &name, const QString &vorgabe = {})
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : vorgabe;
}

// Events handled until the condition holds or the time is up.
template <typename Bedingung>
bool warten(Bedingung b, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!b() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return b();
}

void rss(const char *wann)
{
    std::printf("rss %s: %.1f MB\n", wann, lumora_bench::rssMB());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString messnr = option(args, QStringLiteral("--order"));
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-')) || messnr.isEmpty()) {
        std::fprintf(stderr, "usage: bench_armed_start LINE --order MESSNR [--days D] [--blinks N]\n");
        return 2;
    }
    const int tage = option(args, QStringLiteral("--days"), QStringLiteral("6")).toInt();
    const int blinks = option(args, QStringLiteral("--blinks"), QStringLiteral("0")).toInt();

    ZKFinalizer finalizer;
    ZKInitOptions o;
    o.programFile = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/morvik")).absoluteFilePath();
    o.arguments = QStringList{args.first()};
    if (!ZKInit(o))
        return 2;
    IniLesen();
    auto window = std::make_unique<TFoAnlagenstatus>(QStringList{args.first()});
    auto dm = std::make_unique<TDMhtrb>();
    DMHTRB = dm.get();
    int result = 2;
    if (!window->startRefused()) {
        window->show();
        window->activateWindow();
        // The link is up and the PLC's first status is in.
        if (!warten([&] { return window->Link.Online && !window->ui->Uhrzeit->text().startsWith(u'-'); }, 30000)) {
            std::fprintf(stderr, "bench_armed_start: no status from the PLC within 30 s\n");
        } else {
            Ui::TFoAnlagenstatus *ui = window->ui;
            ui->LookupAuftrag->setEditText(messnr);
            ui->usestartzeitpunkt->setChecked(true);
            const QDateTime moment = QDateTime::currentDateTime().addDays(tage);
            ui->EDStartdatum->setDate(moment.date());
            ui->EDStartZeit->setTime(moment.time());
            window->StartAuftragBtnClick();
            warten([] { return false; }, 500);
            if (window->AutostartTelegramm.isEmpty()) {
                std::fprintf(stderr, "bench_armed_start: the start was not armed: %s\n",
                             qPrintable(ui->FehlerpanelText->text()));
            } else {
                std::printf("armed: %s\n", qPrintable(window->AutostartTelegramm.trimmed()));
                std::fflush(stdout);
                if (blinks > 0) {
                    QWidget *const edits[] = {ui->EDStartdatum, ui->EDStartZeit};
                    rss("before");
                    QElapsedTimer t;
                    t.start();
                    for (int i = 1; i <= blinks; ++i) {
                        window->StartStopTimerTimer();
                        for (QWidget *e : edits)
                            e->repaint();
                        QCoreApplication::processEvents();
                        if (i % (blinks >= 10 ? blinks / 10 : 1) == 0)
                            std::printf("rss after %d blinks: %.1f MB (%.1f s)\n", i, lumora_bench::rssMB(), t.elapsed() / 1000.0);
                    }
                    std::fflush(stdout);
                    result = window->AutostartTelegramm.isEmpty() ? 2 : 0;
                } else {
                    result = app.exec();
                }
            }
        }
    }
    window.reset();
    dm.reset();
    DMHTRB = nullptr;
    firebird::shutdownClient();
    return result;
}
