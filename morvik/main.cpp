// Morvik, the test-line controller: one instance per test line, started with the line's
// plant identifier.
#include <QCoreApplication>

#include "platform/application.h"
#include "programm.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    return morvikAusfuehren({}, QCoreApplication::arguments().mid(1),
                            [](TFoAnlagenstatus &) { return platform::Application::exec(); });
}
