/*
 * Shows the current row of an order dataset in an evaluation window's header edits. A fixed table
 * maps each edit's object name to a column and a format, and KopffelderAnzeigen walks it, setting
 * or clearing every edit it finds.
 */
#include "kopffelder.h"

#include <QLineEdit>

#include "firebird/dataset.h"
#include "firebird/format.h"

namespace {

struct Kopffeld {
    const char *edit;
    const char *spalte;
    const char *format;  // nullptr: the field's own text; "": its display text
};

const Kopffeld kKopffelder[] = {
    {"EdAuftrag", "MESSNR", nullptr},
    {"dxDBEdit1", "BAUFORM", nullptr},
    {"Charge", "BAUNR", nullptr},
    {"Genkonfig", "GENERATORKONFIG", nullptr},
    {"Strang", "STRANG", nullptr},
    {"Bediener", "BEDIENER", nullptr},
    {"Datum", "DATUM", ""},
    {"Laufzeit", "DAUER_GESAMT_STD", ",0 h"},
    {"Restlaufzeit", "RESTLAUFZEIT", ",0.00 h"},
    {"Aufdruckspannung", "U_AUFDRUCK", ",0 V;-,0 V"},
    {"Sperrspannung", "PROZ_AUFDRUCK", ",0 %; ,0 %"},
    {"U_S", "U_S", ",0 V"},
    {"rthjc", "T_C", ",0.0 °C"},
    {"SperrstromMax", "I_RM_MAX", ",0.0 mA; ,0.0 mA"},
    {"SperrStromMaxGesamt", "I_RM_SUM_MAX", ",0 mA; ,0"},
};

// The window's own edit of that name (not one of a window it owns).
QLineEdit *eigenesEdit(QWidget *fenster, const char *name)
{
    // findChildren also searches the windows this window owns; the window() test keeps only edits
    // whose top-level window is this one, and the first such edit wins.
    for (QLineEdit *e : fenster->findChildren<QLineEdit *>(QString::fromLatin1(name)))
        if (e->window() == fenster)
            return e;
    return nullptr;
}

}  // namespace

void KopffelderAnzeigen(QWidget *fenster, firebird::Dataset *auftrag)
{
    // Checked once: without a row, every edit that is found is cleared.
    const bool zeile = auftrag && auftrag->isOpen() && !auftrag->isEmpty();
    for (const Kopffeld &k : kKopffelder) {
        QLineEdit *edit = eigenesEdit(fenster, k.edit);
        if (!edit)
            continue;
        QString text;
        if (zeile) {
            if (firebird::Field *f = auftrag->findField(QString::fromLatin1(k.spalte)); f && !f->isNull()) {
                if (!k.format)
                    text = f->asText();
                else if (!*k.format)
                    text = f->displayText();
                else
                    text = firebird::formatFloatText(QString::fromUtf8(k.format), f->asDouble());
            }
        }
        // Set even when empty, so a previous order's value does not stay.
        edit->setText(text);
    }
}
