// Lumora, the evaluation program.
#include "platform/application.h"
#include "ufoauswertunguebersicht.h"
#include "zkinit.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    if (!ZKInit())
        return 1;
    TFoAuswertungUebersicht window;
    window.show();
    return app.exec();
}
