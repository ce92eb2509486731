// The controller window: the plant identifier and what is derived from it, the line's settings
// with their write-back, the caption, the status and order display, the error panel, and
// closing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "controllerfixture.h"
#include "platform/memini.h"
#include "platform/threadedtimer.h"
#include "ui_ufoanlagenstatus.h"
#include "zahlanzeige.h"
#include "zklib_msg.h"

using testing_support::ControllerFixture;
using testing_support::ControllerStart;
using testing_support::waitFor;

namespace {

QString shownMessage()
{
    return FoMsg && FoMsg->MsgLabel ? FoMsg->MsgLabel->text() : QString();
}

class WindowTest : public ControllerFixture {};

}  // namespace

TEST(AnlagenkennungTest, OnlyLettersDigitsAndUnderscoreUpTo23)
{
    const struct {
        const char *kennung;
        bool gueltig;
    } cases[] = {
        {"RERI22_2", true},
        {"A", true},
        {"ABCDEFGHIJKLMNOPQRSTUVW", true},    // 23
        {"ABCDEFGHIJKLMNOPQRSTUVWX", false},  // 24
        {"", false},
        {"RERI22-2", false},
        {"RERI 22", false},
        {"RERI'22", false},
        {"../RERI", false},
        {"reri22_2", false},  // the window upper-cases before it checks
        {"RERIÄ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnlagenkennungGueltig(QString::fromUtf8(c.kennung)), c.gueltig) << c.kennung;
}

TEST_F(WindowTest, UnusableIdentifierEndsTheStartBeforeAnythingIsNamedAfterIt)
{
    const QString before = AuftraegeSQL;
    ControllerStart s;
    s.kennung = QStringLiteral("RERI22_2' OR '1'='1");
    start(s);
    EXPECT_TRUE(window->startRefused());
    EXPECT_TRUE(shownMessage().contains(QStringLiteral("Programm wird beendet"))) << shownMessage().toStdString();
    EXPECT_EQ(AuftraegeSQL, before);
    EXPECT_FALSE(window->MpSocket->connected());
    window->close();
    // Nothing of a line was read or written: no section beyond the one the test wrote.
    platform::MemIniFile ini(folder.iniPath());
    EXPECT_FALSE(ini.valueExists(s.kennung.toUpper(), QStringLiteral("StatusFrequenz")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("KVTStatus_Texte")));
}

TEST_F(WindowTest, MissingArgumentEndsTheStart)
{
    ControllerStart s;
    s.arguments = false;
    start(s);
    EXPECT_TRUE(window->startRefused());
    EXPECT_TRUE(shownMessage().contains(QStringLiteral("Startparamter fehlt."))) << shownMessage().toStdString();
}

TEST_F(WindowTest, MissingArgumentInDebugModeRunsAsLineRERI22_1)
{
    ControllerStart s;
    s.arguments = false;
    s.kennung = QStringLiteral("RERI22_1");  // the fixture points this section at the stand-in
    s.otherSettings = QStringLiteral("[PROGRAMM]\r\nDebugModus=1\r\n");
    start(s);
    ASSERT_FALSE(window->startRefused());
    EXPECT_EQ(window->Anlagenkennung, QStringLiteral("RERI22_1"));
    // The message line shows "<br>" as a line break.
    EXPECT_EQ(shownMessage().toStdString(), "Startparamter fehlt. \nSetze Anlagenkennung auf RERI22_1");
    EXPECT_EQ(window->MpSocket->HostName, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(waitOnline());
}

TEST_F(WindowTest, IdentifierGivesSectionQueryAndLineFlags)
{
    const struct {
        const char *kennung;
        const char *programm;  // settings of section Programm
        bool grenzwerttexte;
        bool runterfahren;
    } cases[] = {
        {"RERI22_2", "", false, false},
        {"RERI19_1", "", true, false},
        {"RERI15_1", "", false, true},
        {"RERI160_1", "", false, true},
        {"RERI16_2", "Runterfahren_bei_Fehler=0\r\n", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kennung);
        ControllerStart s;
        s.kennung = QString::fromLatin1(c.kennung);
        s.otherSettings = QStringLiteral("[Programm]\r\n") + QString::fromLatin1(c.programm);
        start(s);
        EXPECT_EQ(window->Anlagenkennung, s.kennung);
        EXPECT_EQ(AuftraegeSQL, QStringLiteral("Select * from AUFTRAEGE where STRANG = :STRANG order by Messnr"));
        EXPECT_EQ(AuftraegeSQLParams.value(QStringLiteral("STRANG")).toText(), s.kennung);
        EXPECT_EQ(window->Grenzwerttexte, c.grenzwerttexte);
        EXPECT_EQ(window->RunterfahrenBeiFehler, c.runterfahren);
        TearDown();
    }
}

TEST_F(WindowTest, LongestIdentifierGoesIntoTheQueryAsAParameter)
{
    ControllerStart s;
    s.kennung = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU_9");
    start(s);
    ASSERT_FALSE(window->startRefused());
    EXPECT_LE(AuftraegeSQL.size(), 80);
    EXPECT_FALSE(AuftraegeSQL.contains(s.kennung));
    EXPECT_EQ(AuftraegeSQLParams.value(QStringLiteral("STRANG")).toText(), s.kennung);
}

TEST_F(WindowTest, NewSettingsFileGetsEveryKeyOfTheLineAndThePositionOnClosing)
{
    start();
    ASSERT_FALSE(window->startRefused());
    {
        platform::MemIniFile ini(folder.iniPath());
        const QString sec = QStringLiteral("RERI22_2");
        const struct {
            const char *key;
            const char *value;
        } keys[] = {
            {"left", "1"},          {"top", "268"},       {"StatusFrequenz", "5000"}, {"GenKonfig", "0"},
            {"Timeout", "5000"},    {"Ruhetemp", "20"},   {"U_max_Prozent", "110"},   {"DAC_Min", "50"},
            {"DAC_Max", "3000"},    {"Port", nullptr},    {"IPAdresse", "127.0.0.1"},
        };
        for (const auto &k : keys) {
            EXPECT_TRUE(ini.valueExists(sec, QString::fromLatin1(k.key))) << k.key;
            if (k.value) {
                EXPECT_EQ(ini.readString(sec, QString::fromLatin1(k.key), {}), QString::fromLatin1(k.value)) << k.key;
            }
        }
        const struct {
            const char *key;
            double value;
        } floats[] = {{"Solltemp", 20.0}, {"Sollspannung", 0}, {"Maxstrom", 0}, {"MaxstromGesamt", 0}, {"DAC_Faktor", 1.5}};
        for (const auto &f : floats) {
            const QString text = ini.readString(sec, QString::fromLatin1(f.key), QStringLiteral("fehlt"));
            EXPECT_DOUBLE_EQ(QString(text).replace(',', '.').toDouble(), f.value) << f.key << " " << text.toStdString();
        }
        EXPECT_EQ(ini.readString(sec, QStringLiteral("KVT_Filename"), {}),
                  folder.softPath() + QStringLiteral("/userdata/KVT/KVTSTAT_RERI22_2.txt"));
        const QStringList kvt = ini.readSection(QStringLiteral("KVTStatus_Texte"));
        EXPECT_EQ(kvt.size(), 10) << kvt.join(',').toStdString();
        EXPECT_EQ(ini.readString(QStringLiteral("KVTStatus_Texte"), QStringLiteral("Working"), {}), QStringLiteral("PR"));
    }
    // The window reads what it wrote back, and the status file's folder exists.
    EXPECT_EQ(window->StatusFrequenz, 5000);
    EXPECT_EQ(window->Link.Timeout, 5000);
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 20.0);
    EXPECT_DOUBLE_EQ(window->ui->EdSollSpannung->value(), 1.0);  // the edit's lower bound
    EXPECT_TRUE(window->Statusdatei.Gebunden);
    EXPECT_TRUE(QDir(folder.softPath() + QStringLiteral("/userdata/KVT")).exists());

    window->move(33, 44);
    // The window is the program's main window: closing it ends the program.
    window->show();
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the program did not end";
    platform::MemIniFile after(folder.iniPath());
    EXPECT_EQ(after.readString(QStringLiteral("RERI22_2"), QStringLiteral("left"), {}), QStringLiteral("33"));
    EXPECT_EQ(after.readString(QStringLiteral("RERI22_2"), QStringLiteral("top"), {}), QStringLiteral("44"));
}

TEST_F(WindowTest, ClosingWithUnreadableSettingsShowsNoBox)
{
    start();
    ASSERT_FALSE(window->startRefused());
    ReleaseSettingsObject();
    ASSERT_TRUE(QFile::remove(folder.iniPath()));
    QDir().mkpath(folder.iniPath() + "/inner");  // a folder where the settings file was
    messages.expect({});  // the start showed none
    window->close();
    messages.expect({});
}

TEST_F(WindowTest, SettingsOfTheLineAreUsed)
{
    ControllerStart s;
    s.lineSettings = QStringLiteral("StatusFrequenz=700\r\nTimeout=300\r\nSolltemp=150,5\r\nMaxstrom=500\r\n"
                                    "GenKonfig=2\r\nleft=17\r\ntop=23\r\nKVT_Filename=bloss.txt\r\n");
    start(s);
    EXPECT_EQ(window->StatusFrequenz, 700);
    EXPECT_EQ(window->Link.Timeout, 300);
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 150.5);
    EXPECT_DOUBLE_EQ(window->ui->EdmaxStrom->value(), 150.0);  // the edit's upper bound
    EXPECT_EQ(window->ui->EdGenkonfig->currentText(), GenKonfig_Texte[2]);
    EXPECT_EQ(window->pos(), QPoint(17, 23));
    EXPECT_FALSE(window->Statusdatei.Gebunden);  // a name without a folder is never written
}

TEST_F(WindowTest, CaptionNamesLineAndAddressAndLaterThePlcVersion)
{
    start();
    const QString base = Produkinfo + QStringLiteral(" RERI22_2 IP: 127.0.0.1 SPS: ");
    EXPECT_EQ(window->windowTitle(), base);
    window->SpsVersion.clear();
    window->StatusAnzeigen();
    EXPECT_EQ(window->windowTitle(), base);  // an empty version keeps the creation caption
    window->SpsVersion = QStringLiteral("3.2");
    window->StatusAnzeigen();
    EXPECT_EQ(window->windowTitle(), base + QStringLiteral("V3.2"));
}

TEST_F(WindowTest, StatusLabelFollowsPlantAndOrderStatus)
{
    start();
    ASSERT_TRUE(waitOnline());
    const struct {
        int anlage, auftrag, gen;
        const char *text;
        QColor colour;
    } cases[] = {
        {0, 0, 0, "Standby", QColor(192, 192, 192)},
        {0, 2, 0, "Standby", QColor(128, 128, 0)},
        {1, 3, 2, "Halbwelle 100 Hz", QColor(0, 255, 0)},
        {1, 4, 2, "Nachlauf (Abschalkriterien)", QColor(255, 255, 0)},
        {2, 3, 0, "Stop nach Abschaltkriterien", QColor(255, 255, 0)},
        {3, 3, 0, "Störung", QColor(255, 0, 0)},
        {4, 3, 0, "Tempoptimierung", QColor(128, 0, 128)},
    };
    QLabel *label = window->ui->AnlagenstatusLabel;
    for (const auto &c : cases) {
        window->Anlagenstatus = uint8_t(c.anlage);
        window->Auftragsstatus = uint8_t(c.auftrag);
        window->SpsGenKonfig = uint8_t(c.gen);
        window->StatusAnzeigen();
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.anlage << "/" << c.auftrag;
        EXPECT_EQ(label->palette().color(QPalette::Window), c.colour) << c.anlage << "/" << c.auftrag;
        EXPECT_EQ(window->ui->AnzVersuchsstatus->text(), AuftragsStatus_Texte[size_t(c.auftrag)]);
    }

    window->Link.Stoertext = QStringLiteral("Timeout");
    window->StatusAnzeigen();
    EXPECT_FALSE(window->ui->Stoerlabel->isHidden());
    EXPECT_EQ(window->ui->Stoerlabel->text(), QStringLiteral("Timeout"));
    EXPECT_EQ(label->height(), 20);
    window->Link.Stoertext = QStringLiteral("   ");
    window->StatusAnzeigen();
    EXPECT_TRUE(window->ui->Stoerlabel->isHidden());
    EXPECT_EQ(label->height(), 40);
}

// The status label shows its colour as drawn, to its edges and beside its text.
TEST_F(WindowTest, StatusLabelIsDrawnInItsColour)
{
    start();
    ASSERT_TRUE(waitOnline());
    QLabel *label = window->ui->AnlagenstatusLabel;
    window->Auftragsstatus = 3;
    const struct {
        int anlage;
        QColor colour;
    } cases[] = {{3, QColor(255, 0, 0)}, {4, QColor(128, 0, 128)}, {0, QColor(192, 192, 192)}};
    for (const auto &c : cases) {
        window->Anlagenstatus = uint8_t(c.anlage);
        window->StatusAnzeigen();
        const QImage bild = label->grab().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(3, bild.height() / 2), QPoint(bild.width() - 1, bild.height() - 1)})
            EXPECT_EQ(bild.pixelColor(p), c.colour) << c.anlage << " at " << p.x() << "," << p.y();
    }
}

TEST_F(WindowTest, LinkDownDisablesEveryActionAndShowsOffline)
{
    start();
    ASSERT_TRUE(waitOnline());
    auto *ui = window->ui;
    Auftragskopf.AUFTRAGKEY = 57;  // the header holds the PLC's order
    window->SpsAuftragKey = 57;
    window->Auftragsstatus = 3;
    window->StatusAnzeigen();
    EXPECT_TRUE(ui->StopBtn->isEnabled());
    EXPECT_TRUE(ui->FortsetzenBtn->isEnabled());
    EXPECT_FALSE(ui->EinstellenBtn->isEnabled());
    EXPECT_FALSE(ui->EdSolltemp->isEnabled());  // the set points follow the PLC's order alone

    ui->AnzRestlaufzeit->setValue(12.5);
    window->MpSocketInfo(PlcSocket::Info::Close, {});
    EXPECT_EQ(ui->AnlagenstatusLabel->text(), QStringLiteral("Offline"));
    EXPECT_EQ(ui->AnlagenstatusLabel->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_TRUE(ui->AnzRestlaufzeit->text().isEmpty());
    EXPECT_EQ(ui->AnzVersuchsstatus->text(), AuftragsStatus_Texte[3]);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->LookupAuftrag, ui->StartAuftragBtn, ui->usestartzeitpunkt,
                                                       ui->FortsetzenBtn, ui->AbmeldenBtn, ui->EinstellenBtn,
                                                       ui->StopBtn, ui->MBtn, ui->AbschaltenBtn, ui->idrmsum})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(ui->EdSolltemp->isEnabled());
    // The red stop buttons must not look usable while they are not.
    for (QPushButton *b : {ui->StopBtn, ui->AbschaltenBtn}) {
        const auto fill = [b] { return b->grab().toImage().pixelColor(6, b->height() / 2); };
        const QColor disabled = fill();
        b->setEnabled(true);
        EXPECT_NE(fill(), disabled) << b->objectName().toStdString();
        b->setEnabled(false);
    }
    window->SpsAuftragKey = 0;
    window->StatusAnzeigen();
    EXPECT_TRUE(ui->EdSolltemp->isEnabled());

    // A delayed start that is pending keeps its box usable while the list holds an order.
    window->AutostartTelegramm = QStringLiteral("S1;");
    ui->LookupAuftrag->setEditText(QStringLiteral("M-1"));
    window->ButtonsAktualisieren();
    EXPECT_TRUE(ui->usestartzeitpunkt->isEnabled());
    ui->LookupAuftrag->setEditText(QString());
    window->ButtonsAktualisieren();
    EXPECT_FALSE(ui->usestartzeitpunkt->isEnabled());
}

TEST_F(WindowTest, ControlsFollowOrderStatusAndPendingStartWhileOnline)
{
    start();
    ASSERT_TRUE(waitOnline());
    auto *ui = window->ui;
    const struct {
        int auftrag;
        int32_t key;
        bool pending;     // a delayed start waits for its moment
        const char *pick; // text of the pick list
        // LookupAuftrag, StartAuftragBtn, usestartzeitpunkt, FortsetzenBtn, AbmeldenBtn, EinstellenBtn
        bool lookup, start, box, weiter, abmelden, einstellen;
    } cases[] = {
        {0, 0, false, "M-1", true, true, true, false, false, true},
        {1, 0, false, "M-1", true, true, true, false, false, true},
        {1, 5, false, "M-1", true, true, true, true, true, false},
        {2, 5, false, "M-1", false, true, true, true, true, false},
        {3, 5, false, "M-1", false, false, false, true, true, false},
        {9, 5, false, "M-1", false, false, false, true, true, false},
        {0, 0, true, "M-1", false, false, true, false, false, true},
        {0, 0, false, "", true, true, false, false, false, true},
        {0, 0, true, "", false, false, false, false, false, true},
    };
    for (const auto &c : cases) {
        window->Auftragsstatus = uint8_t(c.auftrag);
        window->SpsAuftragKey = c.key;
        window->AutostartTelegramm = c.pending ? QStringLiteral("S1;") : QString();
        ui->LookupAuftrag->setEditText(QString::fromLatin1(c.pick));
        window->ButtonsAktualisieren();
        SCOPED_TRACE(testing::Message() << "status " << c.auftrag << " key " << c.key << " pending " << c.pending
                                        << " pick '" << c.pick << "'");
        EXPECT_EQ(ui->LookupAuftrag->isEnabled(), c.lookup);
        EXPECT_EQ(ui->StartAuftragBtn->isEnabled(), c.start);
        EXPECT_EQ(ui->usestartzeitpunkt->isEnabled(), c.box);
        EXPECT_EQ(ui->FortsetzenBtn->isEnabled(), c.weiter);
        EXPECT_EQ(ui->AbmeldenBtn->isEnabled(), c.abmelden);
        EXPECT_EQ(ui->EinstellenBtn->isEnabled(), c.einstellen);
        for (QWidget *w : std::initializer_list<QWidget *>{ui->StopBtn, ui->MBtn, ui->AbschaltenBtn})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
}

TEST_F(WindowTest, MeasuredValueDisplay)
{
    start();
    TZahlAnzeige *e = window->ui->idrm4;
    window->MesswertAnzeigen(e, 3, -1);
    EXPECT_FALSE(e->isEnabled());
    EXPECT_EQ(e->text(), QStringLiteral("-,-"));
    window->MesswertAnzeigen(e, 3, 1234.5);
    EXPECT_TRUE(e->isEnabled());
    EXPECT_EQ(e->text(), QStringLiteral("1234,500"));
    window->MesswertAnzeigen(e, 2, 0.126);
    EXPECT_EQ(e->text(), QStringLiteral("0,13"));
    window->MesswertAnzeigen(window->ui->t1, 1, 150);
    EXPECT_EQ(window->ui->t1->text(), QStringLiteral("150,0"));
    // Formats with a unit and a form of their own for negative values.
    EXPECT_EQ(ZahlFormatieren(QStringLiteral(",0.00 h;-,0.00 h"), -1234.567), QStringLiteral("-1234,57 h"));
    EXPECT_EQ(ZahlFormatieren(QStringLiteral(",0 V"), -5), QStringLiteral("-5 V"));
}

// The program runs without a thousands separator: the "," of a display format groups nothing,
// in every number the window shows.
TEST_F(WindowTest, NumbersShowWithoutThousandsSeparator)
{
    start();
    ASSERT_TRUE(waitOnline());
    Ui::TFoAnlagenstatus *ui = window->ui;

    // A status reply with four-digit values, handled as the link hands it on.
    testing_support::StatusFields z;
    QStringList f = z.fields();
    f[9] = QStringLiteral("12345");   // set temperature, tenths of °C
    f[11] = QStringLiteral("12345");  // temperature of position 1
    f[20] = QStringLiteral("1234567");  // forward current of position 1, µA
    f[38] = QStringLiteral("12345");  // sum of the forward currents, tenths of mA
    f[40] = QStringLiteral("10000");  // U_DRM, tenths of V
    f[41] = QStringLiteral("12345");  // U_RRM
    window->Link.ErwarteteAntwort = u'Z';
    window->Link.WarteAufAntwort = true;
    window->Link.Empfangspuffer = QStringLiteral("Z") + f.join(u',') + QLatin1Char('#');
    window->Link.AntwortAuswerten();
    const struct {
        TZahlAnzeige *edit;
        const char *text;
    } status[] = {
        {ui->AnzTSoll, "1234,5"}, {ui->t1, "1234,5"},        {ui->idrm1, "1234,567"},
        {ui->idrmsum, "1234,50 mA"}, {ui->udrm, "1000 V"}, {ui->urrm, "1235 V"},
    };
    for (const auto &c : status)
        EXPECT_EQ(c.edit->text().toStdString(), c.text) << c.edit->objectName().toStdString();

    // Every number field and set-point edit of the window, whatever it holds.
    for (TZahlAnzeige *e : window->findChildren<TZahlAnzeige *>()) {
        e->setValue(12345.678);
        EXPECT_TRUE(e->text().startsWith(QStringLiteral("12346")) || e->text().startsWith(QStringLiteral("12345,")))
            << e->objectName().toStdString() << " shows " << e->text().toStdString();
    }
    for (TSollwertEdit *e : window->findChildren<TSollwertEdit *>()) {
        e->setValue(e->maximum());  // 2000 V, 1000 mA
        EXPECT_TRUE(e->text().startsWith(QString::number(e->maximum())) && !e->text().contains(u'.'))
            << e->objectName().toStdString() << " shows " << e->text().toStdString();
    }
}

TEST_F(WindowTest, SecondErrorTextReplacesTheFirstAndGoesWithIt)
{
    start();
    QElapsedTimer t;
    qint64 weg = -1;  // when the display time ran out
    QObject::connect(window->Fehlertimer, &platform::ThreadedTimer::tick, window.get(), [&] { weg = t.elapsed(); });
    // The test sleeps without handling events, so the display time cannot run out while it
    // sleeps, however slow the machine: the second text comes 1.5 s after the first, and the
    // test looks at 2.5 s, after the first text's 2 s and before a count-down started again by
    // the second could end. A sleep that overran its moment is tried again.
    const auto schlafenBis = [&](qint64 ms) {
        while (t.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms - t.elapsed()));
    };
    qint64 zweiter = -1;
    for (int versuch = 0; versuch < 5 && zweiter < 0; ++versuch) {
        window->Fehlertimer->setEnabled(false);
        window->ui->Fehlerpanel->hide();
        weg = -1;
        t.start();
        window->FehlerpanelAnzeigen(QStringLiteral("Erster<BR>Fehler"));
        EXPECT_FALSE(window->ui->Fehlerpanel->isHidden());
        schlafenBis(1500);
        const qint64 jetzt = t.elapsed();
        if (jetzt >= 1900)
            continue;
        window->FehlerpanelAnzeigen(QStringLiteral("Zweiter"));
        EXPECT_TRUE(window->ui->FehlerpanelText->text().contains(QStringLiteral("Zweiter")));
        EXPECT_TRUE(window->ui->FehlerpanelText->text().startsWith(QStringLiteral("<FONT size=\"16\"><P align=\"center\">")));
        schlafenBis(2500);
        if (weg < 0 && t.elapsed() < jetzt + 2000)
            zweiter = jetzt;
    }
    ASSERT_GE(zweiter, 0) << "the test did not get its moments in 5 tries";
    ASSERT_TRUE(waitFor([&] { return window->ui->Fehlerpanel->isHidden(); }));
    // 2 s after the first, not after the second: a timer started again by the second could not
    // run out before 2 s after it.
    EXPECT_LT(weg, zweiter + 2000);
}

TEST_F(WindowTest, OrderDisplayShowsThePlcsOrderOrThePickedOne)
{
    ControllerStart s;
    s.database = true;
    s.orders.push_back({QStringLiteral("M-57"), 1000, 3, 900});
    start(s);
    ASSERT_NE(DMHTRB, nullptr);
    const int32_t key = orderKeys.at(0);
    Auftragskopf.AUFTRAGKEY = 12;
    Auftragskopf.MESSNR = QStringLiteral("M-12");
    window->ui->LookupAuftrag->setEditText(QStringLiteral("M-12"));
    window->SpsAuftragKey = key;
    window->Auftragsstatus = 3;
    window->AuftragAnzeigen();
    EXPECT_EQ(Auftragskopf.AUFTRAGKEY, key);
    EXPECT_EQ(window->ui->LookupAuftrag->currentText(), QStringLiteral("M-57"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-57"));
    EXPECT_EQ(window->ui->Anztyp->text(), QStringLiteral("Diode"));
    EXPECT_EQ(window->ui->AnzAnzDatensaetze->value(), 3);
    EXPECT_EQ(Auftragskopf.STRANG, QStringLiteral("RERI22_2"));
    EXPECT_FALSE(window->ui->Groupbox_Versuch->property("titelRot").toBool());

    // Picked but not started while the PLC holds none: red caption, the PLC's status text.
    window->SpsAuftragKey = 0;
    window->Auftragsstatus = 1;
    window->AuftragAnzeigen();
    EXPECT_TRUE(window->ui->Groupbox_Versuch->property("titelRot").toBool());
    EXPECT_EQ(window->ui->AnzVersuchsstatus->text(), AuftragsStatus_Texte[1]);

    // Neither: the display is emptied.
    window->ui->LookupAuftrag->setEditText(QString());
    window->AuftragAnzeigen();
    EXPECT_TRUE(window->ui->AnzVersuchsnr->text().isEmpty());
    EXPECT_FALSE(window->ui->AnzKuehlenbeiende->isChecked());
}

TEST_F(WindowTest, PickListHasTheFirstFocusAndALaterActivationLeavesTheLinkTimerRunning)
{
    start();
    ASSERT_FALSE(window->startRefused());
    QElapsedTimer clock;
    qint64 firstPoll = -1;
    QObject::connect(&sim, &PlcSim::telegramReceived, &sim, [&](const QByteArray &t) {
        if (firstPoll < 0 && t.startsWith('Z'))
            firstPoll = clock.elapsed();
    });
    // The window shows before the link is up, while the pick list is still disabled.
    window->show();
    clock.start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const qint64 erste = clock.elapsed();  // the first activation came before
    ASSERT_TRUE(waitOnline());
    QWidget *focus = window->focusWidget();
    EXPECT_TRUE(focus == window->ui->LookupAuftrag || focus == window->ui->LookupAuftrag->lineEdit())
        << (focus ? focus->objectName().toStdString() : "none");

    // The first activation starts the one-second cycle; another one 600 ms later leaves its
    // count-down as it runs, so the first tick (it polls at once) still comes 1 s after the first
    // activation: before a count-down started by the second one could run out.
    ASSERT_TRUE(window->ConnTimer->isEnabled());
    QTest::qWait(int(erste + 600 - clock.elapsed()));
    const qint64 zweite = clock.elapsed();
    window->FormActivate();
    ASSERT_TRUE(waitFor([&] { return firstPoll >= 0; }));
    EXPECT_LT(firstPoll, zweite + 1000);
    EXPECT_GE(firstPoll, 950);
}
