// Reading the event and error texts, operators, module types and test lines from the settings.
#include <gtest/gtest.h>

#include "appfolder.h"
#include "platform/memini.h"
#include "udmhtrb_types.h"
#include "zklib_ini.h"

namespace {

// SetUp points the global Configpath and IniFilename at a temporary folder before each test. The
// results land in globals such as Event_Texte, Modultypen and Straenge, which every reading
// overwrites. lesen reads the file back only after CloseIni.
class IniLesenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Configpath = folder.configPath();
        IniFilename = folder.iniPath();
    }
    // Runs the reading on a settings file of this text and returns the file as saved.
    platform::MemIniFile lesen(const QString &ini)
    {
        folder.writeIni(ini);
        IniLesen();
        CloseIni();
        return platform::MemIniFile(folder.iniPath());
    }
    testing_support::TempAppFolder folder;
};

// The texts are stored in the orders and compared with what other programs wrote: every
// character counts, including the odd spellings and the trailing blanks.
TEST(TextTabellen, PresetTextsAreExactlyTheStoredOnes)
{
    // This copies any table that has begin and end into a QStringList so whole tables compare in
    // one check.
    auto liste = [](const auto &tabelle) { return QStringList(tabelle.begin(), tabelle.end()); };
    EXPECT_EQ(liste(AuftragsStatus_Texte),
              QStringList({"Angelegt", "Freigegeben", "Vorlauf aktiv", "Versuch aktiv", "Nachlauf (Abschalkriterien)",
                           "Versuch gestoppt Anlage", "Versuch gestoppt PC-User", "Versuch unterbrochen",
                           "Versuch gestoppt Fehler", "Versuch beendet"}));
    EXPECT_EQ(liste(GenKonfig_Texte),
              QStringList({"aus", "Halbwelle 50 Hz", "Halbwelle 100 Hz", "Halbwelle 100 Hz geglättet"}));
    EXPECT_EQ(liste(AnlagenStatus_Texte), QStringList({"Standby", "in Betrieb", "Stop nach Abschaltkriterien",
                                                       "Störung", "Tempoptimierung"}));

    // Both tables hold index 0 plus entries 1 to 40. Index 0 and the error entries 6 to 9 are
    // empty.
    QStringList events{"", "Versuchsstart", "Vorlaufende", "Unterbrechung (Haube)", "Unterbrechung (PC)",
                       "Fortsetzung (Haube)", "Fortsetzung (PC)", "Speicherzyklus", "Fortgesetzt nach Kanalabschaltung",
                       "Fortgesetzt nach Stromausfall", "Versuchsende", "TRDX Kommunikationsproblem",
                       "Trafo links nicht erreicht", "SummenStrom überschritten", "MaximalSpannung überschritten",
                       "Bauteilanzahl falsch", "Spannung unsymetrisch", "Kondensator ", "HV-Schalter-Fehler",
                       "Stromabschaltung TRDX", "Gatestrom überschritten", "Temp-Regler "};
    QStringList fehler{"", "Fehler beim Speichern", "Haube offen", "CANBus ", "Not Ready", "Datensatz nicht vorhanden",
                       "", "", "", "", "Temperaturbereich", "Kommunikation TRDX", "Trafo <0> nicht erreichbar",
                       "Summenstromüberschreitung", "Spannung zu groß", "Strom passt nicht zu Bauteilanzahl",
                       "Spannung unsymetrisch", "Kondensator falsch geschaltet", "HV-Schalter-Fehler",
                       "Stromabschaltung TRDX", "Gatestrom zu groß", "Temp-Regler defekt"};
    // The remaining entries up to 40 are empty in both tables.
    while (events.size() < 41) {
        events << QString();
        fehler << QString();
    }
    EXPECT_EQ(liste(Event_Texte), events);
    EXPECT_EQ(liste(Fehler_Texte), fehler);
}

// Starting from an empty file, only presets with a text are written back. That means E01 to E21,
// and F01 to F05 and F10 to F21; the empty error entries 6 to 9 stay absent.
TEST_F(IniLesenTest, FreshFileGetsEveryDefaultWithAValue)
{
    platform::MemIniFile ini = lesen(QString());

    for (int i = 1; i <= 40; ++i) {
        // The number is zero-padded to two digits, so 5 gives E05.
        const QString e = QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString f = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(ini.valueExists("Events", e), i <= 21) << e.toStdString();
        EXPECT_EQ(ini.valueExists("Fehler", f), i <= 5 || (i >= 10 && i <= 21)) << f.toStdString();
    }
    // Trailing blanks are part of the preset texts.
    EXPECT_EQ(ini.readString("Events", "E17", "?"), "Kondensator ");
    EXPECT_EQ(ini.readString("Fehler", "F03", "?"), "CANBus ");
    // The same text is checked in memory and in the saved file, so the umlaut must survive the
    // round trip.
    EXPECT_EQ(Event_Texte[13], "SummenStrom überschritten");
    EXPECT_EQ(ini.readString("Events", "E13", "?"), "SummenStrom überschritten");

    EXPECT_EQ(Bedienerliste.size(), 2);
    EXPECT_TRUE(ini.valueExists("PROGRAMM", "User"));

    // Seven module types by default, each with one contact on either side, also written to its own
    // Modul. section. The list of types is written quoted and comma-separated.
    ASSERT_EQ(Modultypen.size(), 7);
    for (const TModultyp &t : std::as_const(Modultypen)) {
        EXPECT_EQ(t.Def.KontaktePlus, 1);
        EXPECT_EQ(ini.readString("Modul." + t.Def.Name, "KontaktePlus", "?"), "1") << t.Text.toStdString();
        EXPECT_EQ(ini.readString("Modul." + t.Def.Name, "KontakteMinus", "?"), "1");
    }
    EXPECT_EQ(ini.readString("MODULTYPEN", "Typen", "?"),
              "\"IHM 190x140\",\"IHM 140x130\",\"IHM 140x72\",\"Econopack+\",\"Econopack 2a/2b\","
              "\"Econopack 3a/3b\",\"62 mm\"");

    // The default line name gives the identifier FALSCHERSTRANG, upper-cased with its blanks
    // dropped. All three default lines therefore share one section, and it gets an Aktiv key.
    EXPECT_EQ(AnzahlStraenge, 3);
    EXPECT_EQ(ini.readString("Programm", "AnzahlStraenge", "?"), "3");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Straenge[size_t(i)].Name, " falscher Strang ");
        EXPECT_EQ(Straenge[size_t(i)].Kennung, "FALSCHERSTRANG");
        EXPECT_TRUE(Straenge[size_t(i)].Aktiv);
        EXPECT_TRUE(ini.valueExists("Programm", QStringLiteral("Strang%1").arg(i)));
    }
    EXPECT_FALSE(ini.valueExists("Programm", "Strang4"));
    EXPECT_TRUE(ini.valueExists("FALSCHERSTRANG", "Aktiv"));
}

TEST_F(IniLesenTest, SettingsReplaceTextsListsAndLines)
{
    const QString lang = QString(50, QLatin1Char('x'));
    lesen(QStringLiteral("[Events]\r\nE05=%1\r\nE30=Eigenes Ereignis µ €\r\n"
                         "[Fehler]\r\nF06=Neuer Fehler\r\n"
                         "[PROGRAMM]\r\nUser=\"Anna\",\"Bernd Ö\",\"Carla\"\r\n"
                         "AnzahlStraenge=2\r\nStrang1=Linie 1\r\nStrang2=Linie <x>Zwei\r\n"
                         "Strang3=Linie 3\r\n"
                         "[Modultypen]\r\nTypen=B, a ,C\r\n"
                         "[Modul.a]\r\nKontaktePlus=2\r\nKontakteMinus=3\r\n"
                         "[LINIE1]\r\nAktiv=nein\r\n[LINIE3]\r\nAktiv=ja\r\n")
              .arg(lang));

    EXPECT_EQ(Event_Texte[5], QString(40, QLatin1Char('x')));
    EXPECT_EQ(Event_Texte[30], "Eigenes Ereignis µ €");
    EXPECT_EQ(Event_Texte[1], "Versuchsstart");
    EXPECT_EQ(Fehler_Texte[6], "Neuer Fehler");
    EXPECT_TRUE(Event_Texte[0].isEmpty());

    EXPECT_EQ(Bedienerliste, QStringList({"Anna", "Bernd Ö", "Carla"}));

    // Sorted without letter case; names trimmed; the section follows the trimmed name.
    ASSERT_EQ(Modultypen.size(), 3);
    EXPECT_EQ(Modultypen[0].Def.Name, "a");
    EXPECT_EQ(Modultypen[0].Def.KontaktePlus, 2);
    EXPECT_EQ(Modultypen[0].Def.KontakteMinus, 3);
    EXPECT_EQ(Modultypen[1].Def.Name, "B");
    EXPECT_EQ(Modultypen[1].Def.KontaktePlus, 1);
    EXPECT_EQ(Modultypen[2].Def.Name, "C");

    EXPECT_EQ(AnzahlStraenge, 2);
    EXPECT_EQ(Straenge[1].Name, "Linie 1");
    EXPECT_EQ(Straenge[1].Kennung, "LINIE1");
    EXPECT_FALSE(Straenge[1].Aktiv);
    EXPECT_EQ(Straenge[2].Kennung, "LINIEZWEI");
    EXPECT_TRUE(Straenge[2].Aktiv);
    // Lines beyond the configured number are empty and inactive whatever their sections say.
    for (int i = 3; i <= 6; ++i) {
        EXPECT_TRUE(Straenge[size_t(i)].Name.isEmpty());
        EXPECT_FALSE(Straenge[size_t(i)].Aktiv);
    }
}

// An empty name, and "<>" (which is empty once bracketed text is dropped), give no identifier and
// an inactive line. No section without a name is written: the file starts with a section header
// and has no Aktiv key outside one.
TEST_F(IniLesenTest, ALineWithoutANameIsInactiveAndHasNoSection)
{
    const platform::MemIniFile ini =
        lesen(QStringLiteral("[Programm]\r\nAnzahlStraenge=3\r\nStrang1=Eins\r\nStrang2=\r\nStrang3=<>\r\n"));
    EXPECT_EQ(Straenge[1].Kennung, "EINS");
    EXPECT_TRUE(Straenge[1].Aktiv);
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Straenge[size_t(i)].Kennung.isEmpty());
        EXPECT_FALSE(Straenge[size_t(i)].Aktiv);
    }
    EXPECT_TRUE(folder.readIni().startsWith("[")) << folder.readIni().toStdString();
    EXPECT_FALSE(ini.valueExists("", "Aktiv"));
}

// A count above the table's six lines is kept as it is. Only lines up to 6 are read, and Strang5,
// which is absent, gets the default name.
TEST_F(IniLesenTest, MoreLinesThanTheTableReadsSixAndKeepsTheNumber)
{
    lesen(QStringLiteral("[Programm]\r\nAnzahlStraenge=8\r\nStrang6=Sechs\r\n"));
    EXPECT_EQ(AnzahlStraenge, 8);
    EXPECT_EQ(Straenge[6].Name, "Sechs");
    EXPECT_EQ(Straenge[5].Name, " falscher Strang ");
}

}  // namespace
