// The PLC dialogue character for character: every telegram the controller sends and sample
// replies of the PLC, written out by hand as a PLC programmer would read them off the line, so
// that the controller cannot drift away from the PLC together with the stand-in.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "controllerfixture.h"
#include "platform/datetime.h"
#include "platform/threadedtimer.h"
#include "plclink.h"
#include "plcreplies.h"
#include "udmhtrb_types.h"
#include "ui_ufoanlagenstatus.h"
#include "zahlanzeige.h"
#include "zklib_str.h"
#include "startbeispiel.h"

using testing_support::waitFor;

namespace {

std::string u8(const QString &s)
{
    return s.toStdString();
}

TDateTime stamp(int y, int mo, int d, int h, int mi, int s)
{
    return platform::encodeDate(y, mo, d) + (h * 3600 + mi * 60 + s) / 86400.0;
}


TEST(TelegramConformance, EveryCommandTelegramAsItGoesOnTheLine)
{
    // An interrupted order resumed with 200 h left and 480 records stored.
    TAuftragskopf unterbrochen = startBeispielKopf();
    unterbrochen.RESTLAUFZEIT = 200;
    unterbrochen.ANZAHLDATENSAETZE = 480;
    // Every optional part switched on, the last position alone, halves in the temperatures.
    TAuftragskopf voll = startBeispielKopf();
    voll.WARTENBISTEMP = true;
    voll.VORLAUFTEMP = 60.25;     // 602.5 -> 602
    voll.NACHLAUFMESSEN = true;
    voll.NACHLAUFTEMP = 40.75;    // 407.5 -> 408
    voll.KUEHLENBEIENDE = true;
    voll.T_C = 22.5;              // 225
    voll.U_S = 1200.5;            // 1200
    voll.I_RM_MAX = 2.5;
    voll.I_RM_SUM_MAX = 0.0625;   // 62.5 µA -> 62
    voll.GENERATORKONFIG = 3;
    voll.DAUER_1_STD = 1001;      // longer than the whole test: 0
    voll.RESTLAUFZEIT = 0.5;
    voll.P01 = voll.P02 = voll.P03 = voll.M01 = voll.M02 = voll.M03 = false;
    voll.P09 = voll.M09 = true;

    InitWerte kalt;
    kalt.Ruhetemp = -5;
    kalt.U_max_Prozent = 100;
    kalt.DAC_Min = 0;
    kalt.DAC_Max = 4095;
    kalt.DAC_Faktor = 1.0625;     // 1062.5 -> 1062
    InitWerte ungerade;
    ungerade.DAC_Faktor = 1.1875; // 1187.5 -> 1188

    struct Case {
        const char *what;
        QString got;
        const char *want;
    };
    const Case cases[] = {
        {"status poll", Statusabfrage(), "Z;"},
        {"next record", Datensatzabfrage(), "D;"},
        {"record by number", Datensatzabfrage(481), "D481;"},
        {"clock, single digits padded", Uhrzeittelegramm(stamp(2026, 1, 2, 3, 4, 5)), "T260102030405;"},
        {"clock, end of year", Uhrzeittelegramm(stamp(2099, 12, 31, 23, 59, 58)), "T991231235958;"},
        {"continue", Fortsetztelegramm(), "F;"},
        {"log off", Abmeldetelegramm(), "M;"},
        {"stop now", Stoptelegramm(false), "A0;"},
        {"stop after criteria", Stoptelegramm(true), "A1;"},
        {"init, defaults", Inittelegramm(InitWerte{}), "I200,110,50,3000,1500;"},
        {"init, negative and half", Inittelegramm(kalt), "I-50,100,0,4095,1062;"},
        {"init, half to even upwards", Inittelegramm(ungerade), "I200,110,50,3000,1188;"},
        {"set points of the example", Einstelltelegramm(20.5, 600, 2.5, 3, 1), "C205,600,2500,3000,1;"},
        {"set points, halves", Einstelltelegramm(20.25, 600.5, 0.0625, 1.5, 0), "C202,600,62,1500,0;"},
        {"start example", Starttelegramm(startBeispielKopf(), 20),
         "S412,0,1500,0,0,600,500,3000,1,2995200,600,3600000,3600,0,111000000111000000;"},
        {"start resumed", Starttelegramm(unterbrochen, 20),
         "S412,0,1500,0,0,600,500,3000,1,2995200,600,720000,3600,480,111000000111000000;"},
        {"start with every option", Starttelegramm(voll, 25),
         "S412,602,225,408,250,1200,2500,62,3,0,600,1800,3600,0,000000001000000001;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(u8(c.got), c.want) << c.what;
}

// ---- Replies through the link ----

class Wire : public PlcTransport {
public:
    void sendText(const QString &text) override { sent << text; }
    QString receiveAll() override
    {
        const QString t = incoming;
        incoming.clear();
        return t;
    }
    bool hasPendingInput() const override { return !incoming.isEmpty(); }

    QStringList sent;
    QString incoming;
};

class ReplyConformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ListSeparator = u';';  // the link switches to "," itself before it reads a field
        link.FehlerTexte = &Fehler_Texte;
        link.Online = true;
        link.OnAntwort = [this](QChar l, const QString &t, bool e) {
            handed << QString(l) + u'|' + t + (e ? QStringLiteral("|E") : QString());
        };
        link.LogSchreiben = [](const QString &, const QString &) {};
    }
    void receive(const QString &text)
    {
        wire.incoming = text;
        link.MpSocketRead();
    }

    Wire wire;
    PlcLink link{&wire};
    QStringList handed;  // letter|text[|E] of every reply handed on
};

TEST_F(ReplyConformance, CuttingReplyByReply)
{
    struct Case {
        const char *telegram;        // sent first; its letter is the one expected
        std::vector<const char *> chunks;  // received text, one receive event each
        QStringList handed;
        const char *stoertext;
        const char *rest;            // the buffer afterwards
        bool waiting;
    };
    const Case cases[] = {
        {"Z;", {"Z1,2#"}, {"Z|1,2"}, "", "", false},
        {"Z;", {"#Z1#"}, {"Z|1"}, "", "", false},
        {"Z;", {"xxZ1#"}, {"Z|1"}, "", "", false},
        {"Z;", {"D5#Z1#"}, {"Z|1"}, "", "", false},
        {"Z;", {"D5#Z1"}, {}, "", "Z1", true},
        {"Z;", {"D5#Z1", "#"}, {"Z|1"}, "", "", false},
        {"Z;", {"Z1", ",2", "#"}, {"Z|1,2"}, "", "", false},
        {"Z;", {"Z1#Z2#"}, {"Z|1"}, "", "Z2#", false},
        {"Z;", {"Z#"}, {}, "", "", false},
        {"A0;", {"A#"}, {}, "", "", false},
        {"A1;", {"A0#"}, {"A|0"}, "", "", false},
        {"M;", {"M0#"}, {"M|0"}, "", "", false},
        {"C205,600,2500,3000,1;", {"C?#"}, {"C|?|E"}, "Befehl C unbekannt", "", false},
        {"S412;", {"SE45#"}, {"S|45|E"}, "Fehler 45", "", false},
        {"D481;", {"DF2,7#"}, {"D|2,7|E"}, "Haube offen", "", false},
        // The letter of a free text in front of the awaited reply is taken for it.
        {"D;", {"zD1,x#"}, {"D|1,x"}, "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.telegram + std::string(" <- ") + c.chunks.front());
        link = PlcLink(&wire);
        SetUp();
        handed.clear();
        wire.sent.clear();
        ASSERT_TRUE(link.BefehlSenden(QString::fromLatin1(c.telegram)));
        EXPECT_EQ(wire.sent, QStringList{QString::fromLatin1(c.telegram)});
        for (const char *chunk : c.chunks)
            receive(QString::fromLatin1(chunk));
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(u8(link.Stoertext), c.stoertext);
        EXPECT_EQ(u8(link.Empfangspuffer), c.rest);
        EXPECT_EQ(link.WarteAufAntwort, c.waiting);
        EXPECT_EQ(link.ErwarteteAntwort, c.waiting ? QChar(QLatin1Char(c.telegram[0])) : QChar());
    }
}

TEST_F(ReplyConformance, NothingIsCutWhileNothingIsExpected)
{
    receive(QStringLiteral("Z1#"));
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(u8(link.Empfangspuffer), "Z1#");
    // The next "Z;" takes the late reply for its own.
    link.BefehlSenden(QStringLiteral("Z;"));
    receive(QString());
    EXPECT_EQ(handed, QStringList{QStringLiteral("Z|1")});
}

// Positions 1 to 9 differ in every group, so a field read one place off shows.
const char *const kStatusantwort =
    "Z20261212142530,1,2,205,3,4,412,17,9000,1505,200,"
    "211,212,213,214,215,216,217,218,219,"
    "1001,1002,1003,1004,1005,1006,1007,1008,1009,"
    "2001,2002,2003,2004,2005,2006,2007,2008,2009,"
    "15,-25,6005,5995,V2.13,Versuch l\xE4uft#";

TEST_F(ReplyConformance, StatusReplyFieldByField)
{
    link.BefehlSenden(QStringLiteral("Z;"));
    receive(QString::fromLatin1(kStatusantwort));
    ASSERT_EQ(handed.size(), 1);
    const QString text = handed[0].mid(2);
    ASSERT_EQ(text.split(u',').size(), 44);

    const TStatusAntwort a = StatusAntwortLesen(text, Fehler_Texte);
    EXPECT_EQ(u8(a.Uhrzeit), "14:25");
    EXPECT_DOUBLE_EQ(a.SpsZeit, stamp(2026, 12, 12, 14, 25, 30));
    EXPECT_EQ(a.Anlagenstatus, 1);
    EXPECT_EQ(u8(a.Stoertext), "Haube offen  NEG. 5");
    EXPECT_EQ(a.SpsGenKonfig, 3);
    EXPECT_EQ(a.Auftragsstatus, 4);
    EXPECT_EQ(a.SpsAuftragKey, 412);
    EXPECT_EQ(a.SpsDatensaetze, 17);
    EXPECT_DOUBLE_EQ(a.RestlaufzeitStd, 2.5);
    EXPECT_DOUBLE_EQ(a.TSoll, 150.5);
    EXPECT_DOUBLE_EQ(a.TRuhe, 20.0);
    const double t[9] = {21.1, 21.2, 21.3, 21.4, 21.5, 21.6, 21.7, 21.8, 21.9};
    const double idrm[9] = {1.001, 1.002, 1.003, 1.004, 1.005, 1.006, 1.007, 1.008, 1.009};
    const double irrm[9] = {2.001, 2.002, 2.003, 2.004, 2.005, 2.006, 2.007, 2.008, 2.009};
    for (int k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(a.T[k], t[k]) << "position " << k + 1;
        EXPECT_DOUBLE_EQ(a.IDrm[k], idrm[k]) << "position " << k + 1;
        EXPECT_DOUBLE_EQ(a.IRrm[k], irrm[k]) << "position " << k + 1;
    }
    EXPECT_DOUBLE_EQ(a.IDrmSumme, 1.5);
    EXPECT_DOUBLE_EQ(a.IRrmSumme, -2.5);
    EXPECT_DOUBLE_EQ(a.UDrm, 600.5);
    EXPECT_DOUBLE_EQ(a.URrm, 599.5);
    EXPECT_EQ(u8(a.SpsVersion), "V2.13");
    EXPECT_EQ(u8(a.SpsStatustext), u8(QStringLiteral("Versuch l\u00e4uft")));
}

TEST_F(ReplyConformance, StatusNumbersOutOfRangeReadAsZero)
{
    struct Case {
        const char *reply;
        int anlage, gen, auftrag;
    };
    const Case cases[] = {
        {"Z20261212142530,-1,0,0,4,12#", 0, 0, 0},
        {"Z20261212142530,5,0,0,-1,10#", 0, 0, 0},
        {"Z20261212142530,4,0,0,3,9#", 4, 3, 9},
        {"Z20261212142530,0,0,0,0,0#", 0, 0, 0},
    };
    for (const Case &c : cases) {
        handed.clear();
        link.BefehlSenden(QStringLiteral("Z;"));
        receive(QString::fromLatin1(c.reply));
        ASSERT_EQ(handed.size(), 1) << c.reply;
        const TStatusAntwort a = StatusAntwortLesen(handed[0].mid(2), Fehler_Texte);
        EXPECT_EQ(a.Anlagenstatus, c.anlage) << c.reply;
        EXPECT_EQ(a.SpsGenKonfig, c.gen) << c.reply;
        EXPECT_EQ(a.Auftragsstatus, c.auftrag) << c.reply;
        EXPECT_TRUE(a.Stoertext.isEmpty()) << c.reply;  // fault code 0
    }
}

TEST_F(ReplyConformance, RecordReplyFieldByField)
{
    const char *const satz =
        "D481,20261212142530,1,150,720000,"
        "211,212,213,214,215,216,217,218,219,"
        "1001,1002,1003,1004,1005,1006,1007,1008,1009,"
        "2001,2002,2003,2004,2005,2006,2007,2008,2009,"
        "15,25,6005,5995,11#";
    link.BefehlSenden(QStringLiteral("D481;"));
    receive(QString::fromLatin1(satz));
    ASSERT_EQ(handed.size(), 1);
    const QString text = handed[0].mid(2);
    ASSERT_EQ(text.split(u',').size(), 37);

    QString grund;
    EXPECT_TRUE(AntwortVollstaendig(Antwortart::Datensatz, text, &grund)) << u8(grund);
    TAuftragskopf kopf = startBeispielKopf();
    kopf.ANZAHLDATENSAETZE = 480;
    const TMessdaten m = DatensatzLesen(text, kopf, false, Event_Texte);
    EXPECT_EQ(m.AUFTRAGKEY, 412);
    EXPECT_EQ(m.SATZNR, 481);
    EXPECT_DOUBLE_EQ(m.ZEITPUNKT, stamp(2026, 12, 12, 14, 25, 30));
    EXPECT_EQ(u8(m.EREIGNIS), "Versuchsstart");  // code 1; the detail is not used
    EXPECT_DOUBLE_EQ(m.ZEIT_STD, 800.0);          // 1000 h in all, 200 h left
    const double t[9] = {21.1, 21.2, 21.3, 21.4, 21.5, 21.6, 21.7, 21.8, 21.9};
    const double idrm[9] = {1.001, 1.002, 1.003, 1.004, 1.005, 1.006, 1.007, 1.008, 1.009};
    const double irrm[9] = {2.001, 2.002, 2.003, 2.004, 2.005, 2.006, 2.007, 2.008, 2.009};
    for (int k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(m.*MessT[k], t[k]) << "position " << k + 1;
        EXPECT_DOUBLE_EQ(m.*MessIDRM[k], idrm[k]) << "position " << k + 1;
        EXPECT_DOUBLE_EQ(m.*MessIRRM[k], irrm[k]) << "position " << k + 1;
    }
    EXPECT_DOUBLE_EQ(m.I_DRM_SUM, 1.5);
    EXPECT_DOUBLE_EQ(m.I_RRM_SUM, 2.5);
    EXPECT_DOUBLE_EQ(m.U_DRM, 600.5);
    EXPECT_DOUBLE_EQ(m.U_RRM, 599.5);
    EXPECT_EQ(u8(m.STATUS), "11");
}

// ---- The manual set points as the window sends them ----

// A value set into an edit (an order's) is held within the range and at the resolution the
// telegram carries of it, rounded as the telegram rounds; the edit shows the decimals it needs.
TEST(SetPointEdit, HoldsAValueAtTheTelegramsResolutionAndShowsTheDecimalsItNeeds)
{
    struct Case {
        int decimals, mindestens;
        double min, max, set, want;
        const char *text;
    };
    const Case cases[] = {
        {1, 1, 0, 200, 20.25, 20.2, "20,2"},  // a half lands on the even neighbour, as in the telegram
        {1, 1, 0, 200, 85, 85, "85,0"},
        {0, 0, 1, 2000, 600.5, 600, "600"},
        {3, 1, 0, 150, 0.25, 0.25, "0,25"},
        {3, 1, 0, 150, 0.125, 0.125, "0,125"},
        {3, 1, 0, 150, 2, 2, "2,0"},
        {3, 1, 0, 150, 0.1234, 0.123, "0,123"},
        {3, 0, 0, 1000, 2.75, 2.75, "2,75"},
        {3, 0, 0, 1000, 3, 3, "3"},
        {0, 0, 1, 2000, 0, 1, "1"},  // outside the range: the nearest bound
        {1, 1, 0, 200, 250.04, 200, "200,0"},
    };
    // The program's start-up gives every edit the decimal comma; a test of the edit alone sets it.
    QLocale deutsch(QLocale::German, QLocale::Germany);
    deutsch.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        TSollwertEdit e;
        e.setLocale(deutsch);
        e.setDecimals(c.decimals);
        e.setMindestStellen(c.mindestens);
        e.setRange(c.min, c.max);
        e.setValue(c.set);
        EXPECT_DOUBLE_EQ(e.value(), c.want);
        EXPECT_EQ(u8(e.text()), c.text);
    }
    // A value the operator steps replaces it.
    TSollwertEdit e;
    e.setLocale(deutsch);
    e.setDecimals(3);
    e.setMindestStellen(1);
    e.setRange(0, 150);
    e.setValue(0.25);
    e.stepUp();
    EXPECT_DOUBLE_EQ(e.value(), 1.25);
    EXPECT_EQ(u8(e.text()), "1,25");
}

class SetPointTelegram : public testing_support::ControllerFixture {};

TEST_F(SetPointTelegram, WindowSendsWhatTheEditsShow)
{
    start();
    ASSERT_FALSE(window->startRefused());
    QStringList telegrams;
    QObject::connect(&sim, &PlcSim::telegramReceived, &sim,
                     [&](const QByteArray &t) { telegrams << QString::fromLatin1(t); });
    ASSERT_TRUE(waitOnline());
    window->ConnTimer->setEnabled(false);
    waitFor([&] { return !window->Link.WarteAufAntwort; });
    telegrams.clear();

    // Halves land on the even neighbour, in the edit as in the telegram.
    window->ui->EdSolltemp->setValue(20.25);
    window->ui->EdSollSpannung->setValue(600.5);
    window->ui->EdmaxStrom->setValue(0.25);
    window->ui->EdmaxStromgesamt->setValue(0.5);
    window->ui->EdGenkonfig->setCurrentIndex(2);
    EXPECT_EQ(u8(window->ui->EdSolltemp->text()), "20,2 °C");
    EXPECT_EQ(u8(window->ui->EdSollSpannung->text()), "600 V");
    EXPECT_EQ(u8(window->ui->EdmaxStrom->text()), "0,25 mA");
    EXPECT_EQ(u8(window->ui->EdmaxStromgesamt->text()), "0,5 mA");
    window->EinstellenBtnClick();
    waitFor([&] { return !window->Link.WarteAufAntwort; });
    ASSERT_EQ(telegrams.size(), 2) << u8(telegrams.join(u' '));
    EXPECT_EQ(u8(telegrams[0]), "I200,110,50,3000,1500");  // the stand-in shows them without ";"
    EXPECT_EQ(u8(telegrams[1]), "C202,600,250,500,2");
}

// What the operator types into the four set-point edits, as the value taken when the input ends:
// "." is the decimal point (in the program's format it would group thousands), and a number the
// edit cannot hold (beyond the range, more decimals than the telegram carries) is refused with
// its reason: the edit keeps the value it had. A keystroke that makes no number is not taken.
TEST_F(SetPointTelegram, TypedValuesGoOutAsTheOperatorMeantThem)
{
    start();
    ASSERT_FALSE(window->startRefused());
    QStringList telegrams;
    QObject::connect(&sim, &PlcSim::telegramReceived, &sim,
                     [&](const QByteArray &t) { telegrams << QString::fromLatin1(t); });
    ASSERT_TRUE(waitOnline());
    window->ConnTimer->setEnabled(false);
    const auto settle = [&] {
        waitFor([&] { return !window->Link.WarteAufAntwort; });
    };
    settle();
    Ui::TFoAnlagenstatus *ui = window->ui;
    QStringList refusals;
    for (TSollwertEdit *e : window->findChildren<TSollwertEdit *>())
        QObject::connect(e, &TSollwertEdit::eingabeAbgelehnt, e,
                         [&refusals](const QString &eingabe, const QString &) { refusals << eingabe; });
    const auto type = [](TSollwertEdit *e, const QString &text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    };

    constexpr double kAbgelehnt = -1;
    const struct {
        TSollwertEdit *edit;
        const char *typed;
        double taken;  // kAbgelehnt: refused, the value from before stays
        const char *shown;
    } cases[] = {
        {ui->EdSolltemp, "20.5", 20.5, "20,5 °C"},
        {ui->EdSolltemp, "20,5", 20.5, "20,5 °C"},
        {ui->EdSolltemp, ".5", 0.5, "0,5 °C"},
        {ui->EdSolltemp, "20.55", kAbgelehnt, "0,5 °C"},
        {ui->EdSolltemp, "250", kAbgelehnt, "0,5 °C"},
        {ui->EdSolltemp, "-5", kAbgelehnt, "0,5 °C"},
        {ui->EdSolltemp, "20x", 20, "20,0 °C"},
        {ui->EdmaxStrom, "2.5", 2.5, "2,5 mA"},
        {ui->EdmaxStrom, "0,125", 0.125, "0,125 mA"},
        {ui->EdmaxStrom, "500", kAbgelehnt, "0,125 mA"},
        {ui->EdSollSpannung, "600.", 600, "600 V"},
        {ui->EdSollSpannung, "-100", kAbgelehnt, "600 V"},
        {ui->EdSollSpannung, "0", kAbgelehnt, "600 V"},
        {ui->EdSollSpannung, "2500", kAbgelehnt, "600 V"},
        {ui->EdmaxStromgesamt, "2.5", 2.5, "2,5 mA"},
        {ui->EdmaxStromgesamt, "5000", kAbgelehnt, "2,5 mA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString() + " typed " + c.typed);
        refusals.clear();
        const double before = c.edit->value();
        type(c.edit, QString::fromUtf8(c.typed));
        QTest::keyClick(c.edit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(c.edit->value(), c.taken == kAbgelehnt ? before : c.taken);
        EXPECT_EQ(u8(c.edit->text()), c.shown);
        if (c.taken == kAbgelehnt) {
            ASSERT_TRUE(waitFor([&] { return !refusals.isEmpty(); })) << "refused without a word";
            EXPECT_EQ(refusals.size(), 1) << u8(refusals.join(u' '));
            EXPECT_TRUE(refusals.value(0).startsWith(QString::fromUtf8(c.typed).replace(u'.', u','))) << u8(refusals.value(0));
        }
    }

    // The operator types each value and presses the button with the last edit still focused:
    // the input ends, and what cannot be held is refused and not sent.
    const struct {
        const char *temp, *spannung, *strom, *gesamt;
        const char *telegram;
        int refused;
    } sends[] = {
        {"20.5", "600", "2.5", "3", "C205,600,2500,3000,1", 0},
        {"250", "-100", "500", "5000", "C205,600,2500,3000,1", 4},
    };
    for (const auto &c : sends) {
        SCOPED_TRACE(c.telegram);
        refusals.clear();
        type(ui->EdSolltemp, QString::fromLatin1(c.temp));
        type(ui->EdSollSpannung, QString::fromLatin1(c.spannung));
        type(ui->EdmaxStrom, QString::fromLatin1(c.strom));
        type(ui->EdmaxStromgesamt, QString::fromLatin1(c.gesamt));
        ui->EdGenkonfig->setCurrentIndex(1);
        telegrams.clear();
        ui->EinstellenBtn->click();
        settle();
        ASSERT_EQ(telegrams.size(), 2) << u8(telegrams.join(u' '));
        EXPECT_EQ(u8(telegrams[1]), c.telegram);
        ASSERT_TRUE(waitFor([&] { return refusals.size() >= c.refused; }));
        EXPECT_EQ(refusals.size(), c.refused) << u8(refusals.join(u' '));
    }
}

}  // namespace
