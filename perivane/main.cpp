// Perivane, the administration program: launcher of the controllers and the evaluation, and
// the order editor.
#include <memory>

#include "platform/application.h"
#include "platform/msgbox.h"
#include "udmhtrb.h"
#include "ufoauftraege.h"
#include "ufomain.h"
#include "zkinit.h"
#include "zklib_startup_kelbrand.h"
#include "zklib_translator.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    ZKInitOptions options;
    // Perivane works in the configured language: the start-up creates the language window,
    // applies PROGRAMM/Language and the library's texts are translated from then on.
    options.configuredLanguage = true;
    options.applyLanguage = ApplyConfiguredLanguage;
    if (!ZKInit(options))
        return 1;
    // The units that read their own settings after the start-up: the splash, the data module's
    // texts and test lines.
    InitStartupKelbrand();
    IniLesen();

    platform::setApplicationTitle(QStringLiteral("RERI 517 Admin"));
    int result = 0;
    std::unique_ptr<TDMhtrb> dm;
    {
        ShowStartupScreen();
        // The main window first (it uses only the test-line table and the settings), then the
        // data module, then the order editor.
        auto window = std::make_unique<TFoMain>();
        FoMain = window.get();
        dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        auto editor = std::make_unique<TFoVorgabenMessreihe>(nullptr);
        FoVorgabenMessreihe = editor.get();
        HideStartupScreen();

        window->show();
        // The first activation runs the autostart: ask for it, as a desktop does for a new
        // window, so that the lines also start where no window manager hands out the focus.
        window->activateWindow();
        result = app.exec();

        // Editor, window (it waits for the programs it told to end), then the data module.
        FoVorgabenMessreihe = nullptr;
        editor.reset();
        window.reset();
    }
    delete ZkTranslator;
    return DatenbankBeenden(dm, result);
}
