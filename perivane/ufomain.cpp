#include "ufomain.h"

#include "zklib_ini.h"

TFoMain::TFoMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FoMain"));
    setWindowTitle(Produkinfo);
    resize(800, 600);
}
