// Lumora, the evaluation program.
#include <memory>

#include "firebird/client.h"
#include "platform/application.h"
#include "udmhtrb.h"
#include "ufoauswertunguebersicht.h"
#include "zkinit.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    if (!ZKInit())
        return 1;
    IniLesen();
    int result = 0;
    {
        // The data module comes first, then the windows that bind to it.
        auto dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        TFoAuswertungUebersicht window;
        window.show();
        result = app.exec();
        DMHTRB = nullptr;
    }
    firebird::shutdownClient();
    return result;
}
