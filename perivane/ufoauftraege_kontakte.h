#pragma once
// Contact and current-limit rules of the order editor: from the module type and the device names
// of an order they decide which plus and minus lamps light, which name editors are usable, which
// position flags (P01..P09, M01..M09) the order gets and whether the current limit of one device
// must be held at 100 mA because too many contacts are in use. Plain functions, no widgets.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

#include "udmhtrb_types.h"

// Contacts one device of a module type needs on each side.
struct TKontakte {
    int Plus = 1;
    int Minus = 1;
};

// A sum of lit-lamp contacts above this counts as too many.
constexpr int kKontakteSchwelle = 6;
// The current limit (mA) held when too many contacts are in use, and the editor's usual maximum.
constexpr double kSperrstromBegrenzt = 100.0;
constexpr double kSperrstromMaximum = 150.0;
// Shown when the current limit was pulled back.
extern const QString kMeldungZuvielePrueflinge;
// The first item of the "Bauform" pick list: a free entry.
extern const QString kFreieEingabe;

// Contacts of the module type whose text stands in the "Bauform" editor. items is the editor's
// pick list (first item the free entry); a text that is not among the items, and the first item,
// give 1/1. Both the item and the type are matched ignoring letter case.
TKontakte ModulKontakte(const QString &bauform, const QStringList &items, const QList<TModultyp> &typen);

// The result of one group of three positions.
struct TGruppe {
    std::array<bool, 3> plus{};     // lit plus lamps 1..3
    std::array<bool, 3> minus{};    // lit minus lamps 1..3
    bool namen23Aktiv = true;       // name editors 2 and 3 usable
    bool namen23Leeren = false;     // names 2 and 3 are to be emptied (edit mode only)
    int summePlus = 0;              // added to SummePlus
    int summeMinus = 0;             // added to SummeMinus
};

// One group: names holds whether name 1..3 is shown non-empty before the rule. In edit mode a
// module type with more than one contact on a side empties names 2 and 3 before they are read.
TGruppe GruppeAuswerten(TKontakte k, const std::array<bool, 3> &namen, bool editModus);

// Whether the current limit must be pulled back to 100 mA: a sum above the threshold and a value
// above 100.
bool SperrstromBegrenzen(int summePlus, int summeMinus, double sperrstrom);

// The whole order.
struct TKontaktAuswertung {
    std::array<bool, 9> plus{};       // lit plus lamps of positions 1..9
    std::array<bool, 9> minus{};      // lit minus lamps
    std::array<bool, 9> nameAktiv{};  // name editors usable
    std::array<bool, 9> nameLeeren{}; // names to be emptied
    int SummePlus = 0;
    int SummeMinus = 0;
    bool begrenzen = false;           // value := 100 and the message
    double maximum = kSperrstromMaximum;  // the current-limit editor's maximum afterwards
};

// namen: whether the names of positions 1..9 are non-empty; sperrstrom: the current-limit value.
TKontaktAuswertung KontakteAuswerten(TKontakte k, const std::array<bool, 9> &namen, bool editModus, double sperrstrom);
