// The contact and current-limit rules as plain functions: the lamps, name editors and sums of a
// group, the whole order with its current limit, and the module type behind the "Bauform" text.
#include <gtest/gtest.h>

#include "ufoauftraege_kontakte.h"

namespace {

using B3 = std::array<bool, 3>;

struct GruppenFall {
    const char *name;
    TKontakte k;
    B3 namen;
    bool edit;
    B3 plus, minus;
    bool namen23Aktiv;
    bool leeren;
    int sp, sm;
};

// Each row holds contact counts, which of the group's three names hold text, and whether the order
// is being edited; then the expected lamps per side, whether names 2 and 3 stay enabled or are
// emptied, and the expected sums.
TEST(ContactRules, GroupCases)
{
    // x marks a filled name or a lit lamp, o an empty or dark one, so each row reads as a pattern.
    const bool x = true, o = false;
    // In every row a side's sum is its lit lamps times its contacts, e.g. "2/1 edit": plus x,x,o
    // gives 2×2 = 4 and minus x,o,o gives 1×1 = 1.
    const GruppenFall faelle[] = {
        {"1/1 name 1", {1, 1}, {x, o, o}, true, {x, o, o}, {x, o, o}, true, false, 1, 1},
        {"1/1 all names", {1, 1}, {x, x, x}, true, {x, x, x}, {x, x, x}, true, false, 3, 3},
        {"1/1 name 2 only", {1, 1}, {o, x, o}, true, {o, x, o}, {o, x, o}, true, false, 1, 1},
        {"1/1 names 2 and 3", {1, 1}, {o, x, x}, false, {o, x, x}, {o, x, x}, true, false, 2, 2},
        {"2/2 edit", {2, 2}, {x, x, x}, true, {x, x, o}, {x, x, o}, false, true, 4, 4},
        {"3/3 edit", {3, 3}, {x, x, o}, true, {x, x, x}, {x, x, x}, false, true, 9, 9},
        {"2/1 edit", {2, 1}, {x, x, x}, true, {x, x, o}, {x, o, o}, false, true, 4, 1},
        {"0/1", {0, 1}, {x, x, o}, true, {o, o, o}, {x, x, o}, true, false, 0, 2},
        {"4/4", {4, 4}, {x, x, x}, true, {o, o, o}, {o, o, o}, false, true, 0, 0},
        {"2/1 browsing, name 2 only", {2, 1}, {o, x, o}, false, {o, o, o}, {o, x, o}, false, false, 0, 1},
        // Browsing a 2/2 order whose name 2 still holds a device: name 1 takes the group.
        {"2/2 browsing, names kept", {2, 2}, {x, x, x}, false, {x, x, o}, {x, x, o}, false, false, 4, 4},
        {"no names", {1, 1}, {o, o, o}, true, {o, o, o}, {o, o, o}, true, false, 0, 0},
    };
    // The case name is streamed into each failure so the failing row can be found.
    for (const GruppenFall &f : faelle) {
        const TGruppe g = GruppeAuswerten(f.k, f.namen, f.edit);
        EXPECT_EQ(g.plus, f.plus) << f.name;
        EXPECT_EQ(g.minus, f.minus) << f.name;
        EXPECT_EQ(g.namen23Aktiv, f.namen23Aktiv) << f.name;
        EXPECT_EQ(g.namen23Leeren, f.leeren) << f.name;
        EXPECT_EQ(g.summePlus, f.sp) << f.name;
        EXPECT_EQ(g.summeMinus, f.sm) << f.name;
    }
}

std::array<bool, 9> namen(std::initializer_list<int> positionen)
{
    std::array<bool, 9> n{};
    // Positions are 1-based like N01..N09, so namen({1, 4}) sets indexes 0 and 3.
    for (int p : positionen)
        n[size_t(p - 1)] = true;
    return n;
}

struct OrderFall {
    const char *name;
    TKontakte k;
    std::array<bool, 9> namen;
    double strom;
    int sp, sm;
    bool begrenzen;
    double maximum;
};

// Each row holds counts, the nine names, the entered current, then the expected sums, whether the
// current is pulled back, and the maximum the editor then allows.
TEST(ContactRules, WholeOrderAndCurrentLimit)
{
    // In this table only sums of seven or more with more than 100 mA are pulled back to a maximum
    // of 100: "seven names, exactly 100 mA" keeps 150. "2/2 in groups 1 and 2" lights two lamps in
    // each of two groups, 2×2 + 2×2 = 8 per side.
    const OrderFall faelle[] = {
        {"two full groups", {1, 1}, namen({1, 2, 3, 4, 5, 6}), 140, 6, 6, false, 150},
        {"seven names, 120 mA", {1, 1}, namen({1, 2, 3, 4, 5, 6, 7}), 120, 7, 7, true, 100},
        {"seven names, 80 mA", {1, 1}, namen({1, 2, 3, 4, 5, 6, 7}), 80, 7, 7, false, 150},
        {"seven names, exactly 100 mA", {1, 1}, namen({1, 2, 3, 4, 5, 6, 7}), 100, 7, 7, false, 150},
        {"2/2 in groups 1 and 2", {2, 2}, namen({1, 4}), 150, 8, 8, true, 100},
        {"3/3 group 1 only", {3, 3}, namen({1}), 101, 9, 9, true, 100},
        {"2/1 in groups 1 and 2", {2, 1}, namen({1, 4}), 110, 8, 2, true, 100},
        {"all nine free", {1, 1}, namen({1, 2, 3, 4, 5, 6, 7, 8, 9}), 1000, 9, 9, true, 100},
        {"none", {1, 1}, namen({}), 1000, 0, 0, false, 150},
    };
    for (const OrderFall &f : faelle) {
        const TKontaktAuswertung a = KontakteAuswerten(f.k, f.namen, true, f.strom);
        EXPECT_EQ(a.SummePlus, f.sp) << f.name;
        EXPECT_EQ(a.SummeMinus, f.sm) << f.name;
        EXPECT_EQ(a.begrenzen, f.begrenzen) << f.name;
        EXPECT_EQ(a.maximum, f.maximum) << f.name;
    }
    // The flags of the 2/2 case follow its lamps: positions 1, 2, 4, 5 on both sides.
    const TKontaktAuswertung a = KontakteAuswerten({2, 2}, namen({1, 2, 3, 4, 6}), true, 150);
    // With 2/2 and names 1, 2, 3, 4, 6 while editing, groups 1 and 2 light their first two
    // positions; group 3 has no names and stays dark.
    const std::array<bool, 9> erwartet = namen({1, 2, 4, 5});
    EXPECT_EQ(a.plus, erwartet);
    EXPECT_EQ(a.minus, erwartet);
    EXPECT_EQ(a.nameLeeren, namen({2, 3, 5, 6, 8, 9}));
    EXPECT_EQ(a.nameAktiv, namen({1, 4, 7}));
}

// The "Bauform" text is matched against the combo items, and the matching type supplies the
// contact counts.
TEST(ContactRules, ModuleTypeOfTheBauformText)
{
    QList<TModultyp> typen;
    auto typ = [&](const QString &text, int p, int m) {
        TModultyp t;
        t.Text = text;
        t.Def.Name = text.trimmed();
        t.Def.KontaktePlus = p;
        t.Def.KontakteMinus = m;
        typen << t;
    };
    typ("62 mm", 2, 1);
    typ("Econopack+", 3, 3);
    typ("IHM 140x72", 2, 2);
    const QStringList items{kFreieEingabe, "62 mm", "Econopack+", "IHM 140x72"};

    // In these cases letter case is ignored, while the free entry, an unknown text and an empty
    // text all give one contact per side.
    struct Fall {
        const char *text;
        int p, m;
    } faelle[] = {
        {"IHM 140x72", 2, 2},
        {"ihm 140X72", 2, 2},      // letter case is ignored
        {"ECONOPACK+", 3, 3},
        {"62 mm", 2, 1},
        {"freie Eingabe", 1, 1},   // the first item is the free entry
        {"FREIE EINGABE", 1, 1},
        {"IHM 140x72 neu", 1, 1},  // not among the items
        {"", 1, 1},
    };
    for (const Fall &f : faelle) {
        const TKontakte k = ModulKontakte(QString::fromUtf8(f.text), items, typen);
        EXPECT_EQ(k.Plus, f.p) << f.text;
        EXPECT_EQ(k.Minus, f.m) << f.text;
    }
}

}  // namespace
