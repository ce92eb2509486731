#include "programm.h"

#include <memory>

#include "platform/msgbox.h"
#include "udmhtrb.h"
#include "ufoanlagenstatus.h"

int morvikAusfuehren(const ZKInitOptions &optionen, const QStringList &argumente,
                     const std::function<int(TFoAnlagenstatus &)> &laufen)
{
    ZKFinalizer finalizer;
    if (!ZKInit(optionen))
        return 1;
    IniLesen();
    platform::setApplicationTitle(QStringLiteral("RERI-Stand"));

    // The window comes first: its creation sets the order query that the data module opens.
    auto window = std::make_unique<TFoAnlagenstatus>(argumente);
    auto dm = std::make_unique<TDMhtrb>();
    DMHTRB = dm.get();
    int result = 1;
    if (!window->startRefused()) {
        window->show();
        // The first activation starts the link cycle: ask for it, as a desktop does for a new
        // window, so that a line also runs where no window manager hands out the focus.
        window->activateWindow();
        result = laufen(*window);
    }
    window.reset();
    return DatenbankBeenden(dm, result);
}
