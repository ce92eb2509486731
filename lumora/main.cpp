// Lumora, the evaluation program. It takes no command-line arguments.
#include <memory>

#include "platform/application.h"
#include "platform/msgbox.h"
#include "platform/windowframe.h"
#include "udmhtrb.h"
#include "ufoauswertungalle.h"
#include "ufoauswertungdetail.h"
#include "ufoauswertunguebersicht.h"
#include "uforohdatenansicht.h"
#include "zkinit.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    if (!ZKInit())
        return 1;
    IniLesen();
    platform::setApplicationTitle(QStringLiteral("RERI 517 Auswertung"));
    int result = 0;
    // The data module first, then the main window and the secondary windows, which live until
    // the program ends and are shown modally from the main window.
    auto dm = std::make_unique<TDMhtrb>();
    DMHTRB = dm.get();
    {
        auto window = std::make_unique<TFOLumora>();
        FOHTRBDetail = new TFOHTRBDetail(window.get());
        FOHTRBAlle = new TFOHTRBAlle(window.get());
        FoRohdatenansicht = new TFoRohdatenansicht(window.get());
        // Maximised, also where no window manager maximises it. The first activation lays the
        // charts out: ask for it, as a desktop does for a new window.
        platform::showMaximised(window.get());
        window->activateWindow();
        result = app.exec();
        window.reset();
        FOHTRBDetail = nullptr;
        FOHTRBAlle = nullptr;
        FoRohdatenansicht = nullptr;
    }
    return DatenbankBeenden(dm, result);
}
