// The contact and current-limit rules in the order editor: lamps, name editors, stored position
// flags and the current limit, on orders of a real embedded database.
#include "editor_fixture.h"

#include "ufoauftraege_kontakte.h"

namespace {

class KontaktEditorTest : public EditorTest {
protected:
    QString leds(const char *prefix)
    {
        QString s;
        for (int i = 1; i <= 9; ++i)
            s += fo->findChild<TLed *>(QString("%1%2").arg(prefix).arg(i))->lit() ? 'x' : '.';
        return s;
    }
    // The stored flags of an order as "xx.x....." for P01..P09 and M01..M09.
    QString flags(const QString &messnr, const char *seite)
    {
        QString s;
        for (int i = 1; i <= 9; ++i)
            s += spalte(messnr, "B1", QString("%1%2").arg(seite).arg(i, 2, 10, QChar('0'))).toInt64() == 1 ? 'x' : '.';
        return s;
    }
    void bauformWaehlen(const QString &text)
    {
        auto *c = w<QComboBox>("EdModuldef");
        const int i = c->findText(text);
        ASSERT_GE(i, 0);
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
};

TEST_F(KontaktEditorTest, TwoContactTypeWhileEditingEmptiesNamesTwoAndThree)
{
    auftrag("M1", "Angelegt", 80, "Einzel");
    exec("UPDATE AUFTRAEGE SET N04 = 'D4', N06 = 'D6'");
    oeffnen();
    EXPECT_EQ(leds("ledp"), "xxxx.x...");
    EXPECT_EQ(fo->summePlus(), 5);
    EXPECT_TRUE(w<QWidget>("ed_n02")->isEnabled());

    bauformWaehlen("Doppel");   // the user's choice starts editing the open order
    ASSERT_EQ(ds().state(), firebird::DatasetState::Edit);
    EXPECT_EQ(fo->kontaktePlus(), 2);
    for (const char *n : {"ed_n02", "ed_n03", "ed_n05", "ed_n06", "ed_n08", "ed_n09"}) {
        EXPECT_FALSE(w<QWidget>(n)->isEnabled()) << n;
        EXPECT_EQ(w<QLineEdit>(n)->text(), "") << n;
    }
    EXPECT_TRUE(feld("N02").isNull());
    EXPECT_TRUE(feld("N06").isNull());
    EXPECT_EQ(leds("ledp"), "xx.xx....");
    EXPECT_EQ(leds("ledm"), "xx.xx....");
    EXPECT_EQ(fo->summePlus(), 8);
    // 8 contacts, but 80 mA is below the limit: nothing is pulled back.
    EXPECT_EQ(w<TZahlEdit>("EdSperrstromMax")->maximum(), 150);
    klick(TDBNavigator::nbPost);
    EXPECT_EQ(flags("M1", "P"), "xx.xx....");
    EXPECT_EQ(flags("M1", "M"), "xx.xx....");
    EXPECT_TRUE(spalte("M1", "B1", "N03").isNull());
}

TEST_F(KontaktEditorTest, BrowsingAnOrderOnlyDisablesTheEditors)
{
    auftrag("A", "Angelegt", 80, "Einzel");
    auftrag("B", "Versuch aktiv", 80, "doppel");   // letter case of the type does not matter
    exec("UPDATE AUFTRAEGE SET P01 = 0, M01 = 0, P02 = 0, M02 = 0, P03 = 1, M03 = 1 WHERE MESSNR = 'B'");
    oeffnen();
    waehlen("B");
    EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
    EXPECT_FALSE(w<QWidget>("ed_n02")->isEnabled());
    EXPECT_EQ(w<QLineEdit>("ed_n02")->text(), "D2");   // the names stay as stored
    EXPECT_EQ(leds("ledp"), "xx.......");
    EXPECT_EQ(flags("B", "P"), "..x......");            // and so do the flags
    waehlen("A");
    EXPECT_TRUE(w<QWidget>("ed_n02")->isEnabled());
    EXPECT_EQ(leds("ledp"), "xxx......");
}

TEST_F(KontaktEditorTest, TooManyDevicesPullTheCurrentLimitBack)
{
    auftrag("M1", "Freigegeben", 120);
    exec("UPDATE AUFTRAEGE SET N04 = 'D4', N05 = 'D5', N06 = 'D6'");
    oeffnen();
    meldung();
    auto *strom = w<TZahlEdit>("EdSperrstromMax");
    EXPECT_EQ(fo->summePlus(), 6);   // exactly six: no limit
    EXPECT_EQ(strom->maximum(), 150);
    EXPECT_EQ(strom->value(), 120);

    tippen("ed_n07", "X");   // one key: the rule runs once
    EXPECT_EQ(fo->summePlus(), 7);
    EXPECT_EQ(strom->value(), 100);
    EXPECT_EQ(strom->maximum(), 100);
    EXPECT_DOUBLE_EQ(feld("I_RM_MAX").asDouble(), 100);
    EXPECT_EQ(meldung(), kMeldungZuvielePrueflinge);

    // A higher value entered later is pulled back again.
    strom->setMaximum(150);
    strom->eingeben(130);
    EXPECT_EQ(strom->value(), 100);
    EXPECT_EQ(strom->maximum(), 100);
    EXPECT_EQ(meldung(), kMeldungZuvielePrueflinge);

    // At or below 100 the maximum is 150 again, without a message.
    strom->eingeben(90);
    EXPECT_EQ(strom->value(), 90);
    EXPECT_EQ(strom->maximum(), 150);
    EXPECT_EQ(meldung(), "");

    // Every further change finds the value at 100 or below and leaves the maximum at 150.
    strom->eingeben(100);
    tippen("ed_n08", "Y");
    EXPECT_EQ(strom->maximum(), 150);
    EXPECT_EQ(meldung(), "");

    klick(TDBNavigator::nbPost);
    EXPECT_DOUBLE_EQ(spalte("M1", "B1", "I_RM_MAX").toDouble(), 100);
    EXPECT_EQ(flags("M1", "P"), "xxxxxxxx.");
    EXPECT_EQ(flags("M1", "M"), "xxxxxxxx.");
}

TEST_F(KontaktEditorTest, EmptyNewOrderKeepsItsFlagsUntilANameIsTyped)
{
    oeffnen();
    klick(TDBNavigator::nbInsert);
    EXPECT_EQ(leds("ledp"), ".........");
    EXPECT_EQ(fo->summePlus(), 0);
    EXPECT_EQ(w<TZahlEdit>("EdSperrstromMax")->maximum(), 150);
    EXPECT_EQ(feld("P05").asInteger(), 1);   // the new-order defaults
    tippen("Ed_n01", "X");
    EXPECT_EQ(feld("P01").asInteger(), 1);
    EXPECT_EQ(feld("P05").asInteger(), 0);
    EXPECT_EQ(feld("M02").asInteger(), 0);
}

}  // namespace

namespace {

TEST_F(KontaktEditorTest, ShowingAnOrderAboveTheLimit)
{
    auftrag("A", "Angelegt", 120);
    auftrag("B", "Versuch aktiv", 120);
    exec("UPDATE AUFTRAEGE SET N04 = 'D4', N05 = 'D5', N06 = 'D6', N07 = 'D7'");
    oeffnen();
    EXPECT_TRUE(boxes.messages().isEmpty()) << boxes.texts().join("|").toStdString();
    auto *strom = w<TZahlEdit>("EdSperrstromMax");
    EXPECT_EQ(meldung(), kMeldungZuvielePrueflinge);
    EXPECT_EQ(strom->value(), 100);
    EXPECT_EQ(ds().state(), firebird::DatasetState::Edit);   // the open order takes the value as typed
    EXPECT_EQ(strom->maximum(), 150);   // the activation's own run found 100
    klick(TDBNavigator::nbPost);
    EXPECT_DOUBLE_EQ(spalte("A", "B1", "I_RM_MAX").toDouble(), 100);

    // A running order is not changed by showing it, also right after an open one, and no
    // message claims a correction: the editor keeps showing what is stored.
    waehlen("B");
    EXPECT_EQ(meldung(), "");
    EXPECT_FALSE(dm->DSAuftraege.AutoEdit);
    EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
    EXPECT_EQ(strom->value(), 120);
    EXPECT_DOUBLE_EQ(spalte("B", "B1", "I_RM_MAX").toDouble(), 120);
    // Put into edit mode, it is corrected where the message is shown, and stored so.
    klick(TDBNavigator::nbEdit);
    EXPECT_EQ(meldung(), kMeldungZuvielePrueflinge);
    EXPECT_EQ(strom->value(), 100);
    EXPECT_EQ(strom->maximum(), 100);
    EXPECT_DOUBLE_EQ(feld("I_RM_MAX").asDouble(), 100);
    klick(TDBNavigator::nbPost);
    EXPECT_DOUBLE_EQ(spalte("B", "B1", "I_RM_MAX").toDouble(), 100);
    EXPECT_TRUE(boxes.messages().isEmpty()) << boxes.texts().join("|").toStdString();
}

}  // namespace
