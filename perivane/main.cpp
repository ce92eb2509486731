// Perivane, the administration program: launcher of the controllers and the evaluation.
#include "platform/application.h"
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
    TFoMain window;
    window.show();
    return app.exec();
}
