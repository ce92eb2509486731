/*
 * The contact rules in three steps: ModulKontakte finds the contact counts of the chosen module
 * type, GruppeAuswerten decides the lamps and name editors of one group of three positions, and
 * KontakteAuswerten runs that rule over the three groups, adds up the lit contacts and asks
 * SperrstromBegrenzen whether the current limit must be held at 100 mA.
 */
#include "ufoauftraege_kontakte.h"

const QString kMeldungZuvielePrueflinge = QStringLiteral("Sperrstrom > 100 mA, zuviele Prüflinge");
const QString kFreieEingabe = QStringLiteral("freie Eingabe");

namespace {

bool gleich(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Lamps lit by name 1 for k contacts on a side: 1 lights lamp 1, 2 and 3 light as many lamps and
// take the whole group, any other count lights nothing.
void seite(int k, std::array<bool, 3> &lampen, bool &gruppeBelegt)
{
    if (k < 1 || k > 3)
        return;
    for (int i = 0; i < k; ++i)
        lampen[size_t(i)] = true;
    if (k > 1)
        gruppeBelegt = true;
}

}  // namespace

TKontakte ModulKontakte(const QString &bauform, const QStringList &items, const QList<TModultyp> &typen)
{
    int pos = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (gleich(items[i], bauform)) {
            pos = i;
            break;
        }
    }
    // Position 0 is the free entry, so it and a text that is not found (pos -1) both give the
    // default 1/1.
    if (pos <= 0)
        return {};
    const QString name = items[pos];
    for (const TModultyp &t : typen)
        if (gleich(t.Text, name) || gleich(t.Def.Name, name.trimmed()))
            return {t.Def.KontaktePlus, t.Def.KontakteMinus};
    return {};
}

TGruppe GruppeAuswerten(TKontakte k, const std::array<bool, 3> &namen, bool editModus)
{
    TGruppe g;
    std::array<bool, 3> n = namen;
    // A type with two or three contacts on a side takes the whole group with name 1, so the
    // editors for names 2 and 3 are disabled, and in edit mode those names count as empty.
    if (k.Plus > 1 || k.Minus > 1) {
        g.namen23Aktiv = false;
        if (editModus) {
            g.namen23Leeren = true;
            n[1] = n[2] = false;
        }
    }
    bool belegt = false;
    if (n[0]) {
        seite(k.Plus, g.plus, belegt);
        seite(k.Minus, g.minus, belegt);
    }
    // Names 2 and 3 light their own lamps only when name 1 did not claim the group; with k.Plus 2
    // outside edit mode, a lone name 2 lights no plus lamp at all.
    if (!belegt) {
        for (size_t i : {size_t(1), size_t(2)}) {
            if (!n[i])
                continue;
            if (k.Plus == 1)
                g.plus[i] = true;
            if (k.Minus == 1)
                g.minus[i] = true;
        }
    }
    // Each lit lamp adds the full contact count of its side: k.Plus 3 with name 1 lights three
    // plus lamps and adds 9 to summePlus.
    for (size_t i = 0; i < 3; ++i) {
        if (g.plus[i])
            g.summePlus += k.Plus;
        if (g.minus[i])
            g.summeMinus += k.Minus;
    }
    return g;
}

bool SperrstromBegrenzen(int summePlus, int summeMinus, double sperrstrom)
{
    // Both conditions must hold: sums 7 and 3 at 120 mA give true, while sums 6 and 6 give false,
    // because the threshold must be exceeded.
    return (summePlus > kKontakteSchwelle || summeMinus > kKontakteSchwelle) && sperrstrom > kSperrstromBegrenzt;
}

TKontaktAuswertung KontakteAuswerten(TKontakte k, const std::array<bool, 9> &namen, bool editModus, double sperrstrom)
{
    TKontaktAuswertung a;
    for (size_t grp = 0; grp < 3; ++grp) {
        const size_t b = grp * 3;
        const TGruppe g = GruppeAuswerten(k, {namen[b], namen[b + 1], namen[b + 2]}, editModus);
        for (size_t i = 0; i < 3; ++i) {
            a.plus[b + i] = g.plus[i];
            a.minus[b + i] = g.minus[i];
        }
        a.nameAktiv[b] = true;
        a.nameAktiv[b + 1] = a.nameAktiv[b + 2] = g.namen23Aktiv;
        a.nameLeeren[b + 1] = a.nameLeeren[b + 2] = g.namen23Leeren;
        a.SummePlus += g.summePlus;
        a.SummeMinus += g.summeMinus;
    }
    // maximum stays at 150 unless the limit is pulled back; then both the value and the maximum
    // drop to 100.
    if (SperrstromBegrenzen(a.SummePlus, a.SummeMinus, sperrstrom)) {
        a.begrenzen = true;
        a.maximum = kSperrstromBegrenzt;
    }
    return a;
}
