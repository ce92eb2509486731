// Perivane, the administration program: launcher of the controllers and the evaluation.
#include <memory>

#include "firebird/client.h"
#include "platform/application.h"
#include "udmhtrb.h"
#include "ufomain.h"
#include "zkinit.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    ZKInitOptions options;
    // Perivane works in the configured language. The translator hooks in here: its
    // SetLanguage becomes options.applyLanguage.
    options.configuredLanguage = true;
    if (!ZKInit(options))
        return 1;
    IniLesen();
    int result = 0;
    {
        // The launcher window first (it already uses the test-line table), then the data module.
        TFoMain window;
        auto dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        window.show();
        result = app.exec();
        DMHTRB = nullptr;
    }
    firebird::shutdownClient();
    return result;
}
