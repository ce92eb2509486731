// A program that holds one modal window open, for the tests of ending on a termination signal:
//   dialogprobe box|prompt|editor
// It starts up in its working folder as the programs do, opens a message box, the prompt
// dialog or the order editor from its event loop, prints "offen" once the window is open and
// logs what the window answered. Its end is the programs' end: windows, data module, client.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "platform/application.h"
#include "platform/msgbox.h"
#include "udmhtrb.h"
#include "ufoauftraege.h"
#include "zkinit.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_logging.h"

using platform::MsgButton;

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (kind != "box" && kind != "prompt" && kind != "editor")
        return 2;
    if (!ZKInit())
        return 1;
    IniLesen();

    std::unique_ptr<TDMhtrb> dm;
    std::unique_ptr<TFoVorgabenMessreihe> editor;
    if (kind == "editor") {
        dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        editor = std::make_unique<TFoVorgabenMessreihe>(nullptr);
        FoVorgabenMessreihe = editor.get();
    }

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
        if (QApplication::activeModalWidget()) {
            std::puts("offen");
            std::fflush(stdout);
            watch.stop();
        }
    });
    watch.start(20);

    QTimer::singleShot(0, [&] {
        if (kind == "box") {
            const MsgButton a = platform::showMessage(QStringLiteral("Weiter?"), platform::MsgIcon::Question,
                                                      {MsgButton::Yes, MsgButton::No}, MsgButton::No);
            WriteLog(QStringLiteral("PROBE"), a == MsgButton::Yes ? QStringLiteral("Antwort Ja") : QStringLiteral("Antwort Nein"));
        } else if (kind == "prompt") {
            WriteLog(QStringLiteral("PROBE"), AskQuestion(QStringLiteral("Weiter?")) ? QStringLiteral("Antwort Ja")
                                                                                     : QStringLiteral("Antwort Nein"));
        } else {
            editor->exec();
            WriteLog(QStringLiteral("PROBE"), QStringLiteral("Editor zu"));
        }
        QCoreApplication::quit();
    });
    const int result = app.exec();

    FoVorgabenMessreihe = nullptr;
    editor.reset();
    return DatenbankBeenden(dm, result);
}
