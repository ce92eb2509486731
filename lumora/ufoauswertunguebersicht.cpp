#include "ufoauswertunguebersicht.h"

#include "zklib_ini.h"

TFoAuswertungUebersicht::TFoAuswertungUebersicht(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FoAuswertungUebersicht"));
    setWindowTitle(Produkinfo);
    resize(800, 600);
}
