// Morvik, the test-line controller: one instance per test line, started with the line's
// plant identifier.
#include <memory>

#include "platform/application.h"
#include "platform/msgbox.h"
#include "udmhtrb.h"
#include "ufoanlagenstatus.h"
#include "zkinit.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    if (!ZKInit())
        return 1;
    IniLesen();
    platform::setApplicationTitle(QStringLiteral("RERI-Stand"));

    // The window comes first: its creation sets the order query that the data module opens.
    auto window = std::make_unique<TFoAnlagenstatus>(QCoreApplication::arguments().mid(1));
    auto dm = std::make_unique<TDMhtrb>();
    DMHTRB = dm.get();
    int result = 1;
    if (!window->startRefused()) {
        window->show();
        // The first activation starts the link cycle: ask for it, as a desktop does for a new
        // window, so that a line also runs where no window manager hands out the focus.
        window->activateWindow();
        result = app.exec();
    }
    window.reset();
    return DatenbankBeenden(dm, result);
}
