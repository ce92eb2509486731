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
// the PLC stand-in's port): idle_cost.sh sets it up. Exit 2 when the start cannot be armed, 1
// when the start-up refuses it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeEdit>
#include <cstdio>

#include "lumora_bench.h"
#include "platform/application.h"
#include "programm.h"
#include "ufoanlagenstatus.h"
#include "ui_ufoanlagenstatus.h"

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

// The operator's clicks that arm the start, once the link is up and the PLC's first status is
// in; then the blinks in fast motion, or the event loop.
int armenUndLaufen(TFoAnlagenstatus &window, const QString &messnr, int tage, int blinks)
{
    if (!warten([&] { return window.Link.Online && !window.ui->Uhrzeit->text().startsWith(u'-'); }, 30000)) {
        std::fprintf(stderr, "bench_armed_start: no status from the PLC within 30 s\n");
        return 2;
    }
    Ui::TFoAnlagenstatus *ui = window.ui;
    ui->LookupAuftrag->setEditText(messnr);
    ui->usestartzeitpunkt->setChecked(true);
    const QDateTime moment = QDateTime::currentDateTime().addDays(tage);
    ui->EDStartdatum->setDate(moment.date());
    ui->EDStartZeit->setTime(moment.time());
    window.StartAuftragBtnClick();
    warten([] { return false; }, 500);
    if (window.AutostartTelegramm.isEmpty()) {
        std::fprintf(stderr, "bench_armed_start: the start was not armed: %s\n", qPrintable(ui->FehlerpanelText->text()));
        return 2;
    }
    std::printf("armed: %s\n", qPrintable(window.AutostartTelegramm.trimmed()));
    std::fflush(stdout);
    if (blinks == 0)
        return platform::Application::exec();
    QWidget *const edits[] = {ui->EDStartdatum, ui->EDStartZeit};
    std::printf("rss before: %.1f MB\n", lumora_bench::rssMB());
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= blinks; ++i) {
        window.StartStopTimerTimer();
        for (QWidget *e : edits)
            e->repaint();
        QCoreApplication::processEvents();
        if (i % (blinks >= 10 ? blinks / 10 : 1) == 0)
            std::printf("rss after %d blinks: %.1f MB (%.1f s)\n", i, lumora_bench::rssMB(), t.elapsed() / 1000.0);
    }
    std::fflush(stdout);
    return window.AutostartTelegramm.isEmpty() ? 2 : 0;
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
    // Started as Morvik is, with the line's identifier alone.
    ZKInitOptions o;
    o.programFile = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/morvik")).absoluteFilePath();
    o.arguments = QStringList{args.first()};
    return morvikAusfuehren(o, {args.first()}, [&](TFoAnlagenstatus &window) {
        return armenUndLaufen(window, messnr, tage, blinks);
    });
}
