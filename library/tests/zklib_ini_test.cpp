// The shared settings file, the named variables with their path macros and the standard
// settings, on real files in a temporary application folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QHelpEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "messagerecorder.h"
#include "testrun.h"
#include "zklib_ini.h"
#include "zklib_str.h"

using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

// Counts how often the update-file hook runs. SetUp resets it to zero, so each case counts only
// its own calls.
int g_hookCalls = 0;

// Gives each case its own application folder with the path globals pointed at it. It also resets
// the shared settings object, the hooks and the globals that the readers and InitSettings change,
// so nothing carries over from an earlier case in the same process.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops any settings object an earlier case opened. Without this, reads would go to that
        // case's file in another folder.
        ReleaseSettingsObject();
        // Some cases install hooks that throw; clearing both keeps them from firing in later
        // cases.
        SetUpdateFileHook(nullptr);
        SetKeyboardResetHook(nullptr);
        // With Localized_Boolean false, ReadIniBool stores its defaults as the English text.
        // InitSettings can leave it true.
        Localized_Boolean = false;
        Hintdauer = -1;
        DecimalSeparator = u',';
        ListSeparator = u';';
        g_hookCalls = 0;
        app.enter();
        Programmname = "TESTPROG";
        AppPath = app.appPath();
        ZKSOFTPath = app.softPath();
        Configpath = app.configPath();
        IniFilename = app.iniPath();
        // The settings file is created in Configpath on first access, so the folder must exist.
        // Cases that need a failing save remove it.
        QDir().mkpath(Configpath);
        // Registers the path variables so that $APPPATH and the other path macros expand to this
        // case's folder rather than a folder left by an earlier case.
        SetVariable("PATH.Configpath", Configpath, true, 0);
        SetVariable("PATH.AppPath", AppPath, true, 0);
        SetVariable("PATH.ZKSOFTPath", ZKSOFTPath, true, 0);
    }
    void TearDown() override { ReleaseSettingsObject(); }

    // ASSERT_TRUE inside a void helper ends only the helper. The calling case goes on with
    // whatever file was there before.
    void writeIni(const QByteArray &bytes)
    {
        QFile f(IniFilename);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Gives an empty array when the file cannot be opened, for example when a folder has taken its
    // name.
    QByteArray iniBytes() const
    {
        QFile f(IniFilename);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A fresh copy of the file on disk, as another program would see it.
    QString onDisk(const QString &section, const QString &key) const
    {
        return platform::MemIniFile(IniFilename).readString(section, key, "<missing>");
    }

    TempAppFolder app;
    // Collects the message boxes shown during the case, so a case can require exactly the expected
    // texts or none.
    MessageRecorder msgs;
};

}  // namespace

// The fixtures use LF line ends: a file that still has them was not saved.
TEST_F(Settings, ReadIniStringWritesBackOnlyTheDefault)
{
    // Only the third read saves the file. The LF ends turn into CRLF there while Upper keeps ABC,
    // so an existing value is never replaced by the default. A missing key with an empty default
    // is not stored.
    writeIni("[Programm]\nUpper=ABC\nOther=xyz\n");
    EXPECT_EQ(ReadIniString("PROGRAMM", "Other", "abc", 7), "xyz");
    EXPECT_EQ(ReadIniString("programm", "Missing", "", 0), "");
    EXPECT_FALSE(iniBytes().contains('\r')) << "nothing may be written";

    EXPECT_EQ(ReadIniString("programm", "Upper", "abc"), "ABC");
    EXPECT_EQ(iniBytes(), QByteArray("[Programm]\r\nUpper=ABC\r\nOther=xyz\r\n"));

    // A missing section is appended under its upper-case name with the default as the value.
    EXPECT_EQ(ReadIniString("neu", "Key", "abc"), "abc");
    EXPECT_TRUE(iniBytes().endsWith("\r\n[NEU]\r\nKey=abc\r\n"));

    // Each read registers the key as "SECTION.Key", with the section in upper case, the Builtin
    // flag set and the Tag passed to the read (7 here).
    const TVarObject *v = FindVariable("PROGRAMM.Other");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Value.toString(), "xyz");
    EXPECT_TRUE(v->Builtin);
    EXPECT_EQ(v->Tag, 7);
    ASSERT_NE(FindVariable("NEU.Key"), nullptr);
}

TEST_F(Settings, ReadIniIntegerReplacesInvalidText)
{
    // Blanks around the number and leading zeros are accepted, so " 5" gives 5 and "  -7  " gives
    // -7. "12a" and empty text are rejected.
    writeIni("[PROGRAMM]\nBad=12a\nZeros=0012\nEmpty=\nBlank= 5\nTrailing=3000 \nBoth=  -7  \n");
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Zeros", 4), 12);
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Blank", 4), 5);
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Trailing", 4), 3000);
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Both", 4), -7);
    // Accepted text is never rewritten: after four valid reads the file still has LF ends, and
    // "0012" stays on disk.
    EXPECT_FALSE(iniBytes().contains('\r'));
    // Rejected or missing text is replaced on disk by the default. The registered variable holds
    // the default, not the bad text.
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Bad", 4), 4);
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Empty", 4), 4);
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Missing", -3), -3);
    EXPECT_EQ(onDisk("PROGRAMM", "Bad"), "4");
    EXPECT_EQ(onDisk("PROGRAMM", "Empty"), "4");
    EXPECT_EQ(onDisk("PROGRAMM", "Zeros"), "0012");
    EXPECT_EQ(onDisk("PROGRAMM", "Missing"), "-3");
    EXPECT_EQ(FindVariable("PROGRAMM.Bad")->Value.toInt(), 4);
}

TEST_F(Settings, TheOpenErrorIsShownOncePerRunAndNeverWhileTheProgramCloses)
{
    // The open error is shown once per process run, so the case runs only in a process of its own.
    // Anywhere else it returns without checking anything.
    if (!testing_support::inProcessOfItsOwn())
        return;
    // A folder with content at the file's path makes every open fail.
    QDir().mkpath(IniFilename + "/inner");  // a folder where the settings file should be
    // While either closing flag is set, the failing write shows no box. Each flag is cleared again
    // before the next step.
    for (bool *closing : {&AppClosing, &ProgramEnding}) {
        *closing = true;
        WriteIniString("PROGRAMM", "x", "1");
        *closing = false;
    }
    EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join(" | ").toStdString();
    // Once neither flag is set, the failing write and the failing read together produce exactly
    // one box, and the read throws to its caller.
    WriteIniString("PROGRAMM", "x", "1");
    EXPECT_ANY_THROW(ReadIniString("PROGRAMM", "x", ""));
    msgs.expect({"Fehler beim Öffnen von " + IniFilename});
}

TEST_F(Settings, ReadIniBoolDefaultTextFollowsLocalizedBoolean)
{
    // A stored "ja" reads as true and is not rewritten. A missing key gets the English default
    // text while Localized_Boolean is false.
    writeIni("[PROGRAMM]\nJa=ja\nTrue=true\n");
    EXPECT_TRUE(ReadIniBool("PROGRAMM", "Ja", true));
    EXPECT_FALSE(iniBytes().contains('\r')) << "a stored ja is not rewritten during start-up";
    EXPECT_TRUE(ReadIniBool("PROGRAMM", "Early", true));
    EXPECT_EQ(onDisk("PROGRAMM", "Early"), "true");

    // From here on, defaults are stored as "ja"/"nein". An existing "true" stays as it is, and the
    // variable holds a bool rather than text.
    Localized_Boolean = true;
    EXPECT_TRUE(ReadIniBool("PROGRAMM", "Late", true));
    EXPECT_FALSE(ReadIniBool("PROGRAMM", "LateOff", false));
    EXPECT_EQ(onDisk("PROGRAMM", "Late"), "ja");
    EXPECT_EQ(onDisk("PROGRAMM", "LateOff"), "nein");
    EXPECT_TRUE(ReadIniBool("PROGRAMM", "True", true));
    EXPECT_EQ(onDisk("PROGRAMM", "True"), "true");
    EXPECT_EQ(FindVariable("PROGRAMM.LateOff")->Value, QVariant(false));
}

TEST_F(Settings, ReadIniFloatKeepsUnparsableText)
{
    // "1.5" parses with a point even though DecimalSeparator is ','. Unparsable text gives the
    // default but stays on disk, unlike in ReadIniInteger.
    writeIni("[MESS]\nPoint=1.5\nBad=abc\n");
    EXPECT_DOUBLE_EQ(ReadIniFloat("Mess", "Point", 2.5), 1.5);
    EXPECT_DOUBLE_EQ(ReadIniFloat("Mess", "Bad", 1.5), 1.5);
    EXPECT_FALSE(iniBytes().contains('\r'));
    // Defaults are stored with the decimal comma: 1.5 becomes "1,5" and 0.00001 becomes "1E-5".
    EXPECT_DOUBLE_EQ(ReadIniFloat("Mess", "Missing", 1.5), 1.5);
    EXPECT_EQ(onDisk("MESS", "Missing"), "1,5");
    EXPECT_EQ(onDisk("MESS", "Bad"), "abc");
    EXPECT_DOUBLE_EQ(ReadIniFloat("Mess", "Small", 0.00001), 0.00001);
    EXPECT_EQ(onDisk("MESS", "Small"), "1E-5");
}

TEST_F(Settings, ExpandedReadWritesBackTheExpansionAndKeepsLetterCase)
{
    // XData's expansion replaces its macro text on disk. XOwn keeps its lower-case macro on disk
    // while its variable holds the expansion. An unknown macro such as $FOO stays literal.
    writeIni("[Path]\nXData=$APPPATH/Data\nXOwn=$apppath/Daten\nXUnknown=$FOO/x\n");
    EXPECT_EQ(ReadIniExpanded("PATH", "XData", AppPath + "/Data"), AppPath + "/Data");
    EXPECT_EQ(onDisk("PATH", "XData"), AppPath + "/Data");  // macro form gone

    EXPECT_EQ(ReadIniExpanded("PATH", "XOwn", "x"), AppPath + "/Daten");
    EXPECT_EQ(onDisk("PATH", "XOwn"), "$apppath/Daten");
    EXPECT_EQ(FindVariable("PATH.XOwn")->Value.toString(), AppPath + "/Daten");

    EXPECT_EQ(ReadIniExpanded("PATH", "XUnknown", ""), "$FOO/x");

    const QString made = AppPath + "/made/deep";
    // With the last argument true, the expanded folder is created together with the missing "made"
    // level above "deep".
    EXPECT_EQ(ReadIniPath("PATH", "XMade", "$APPPATH/made/deep", true), made);
    EXPECT_TRUE(QFileInfo(made).isDir());
}

TEST_F(Settings, WritesSaveAtOnceAndRegisterNothing)
{
    // Writes save at once: the bytes show CRLF ends and the new values. Text is stored in CP1252
    // (ü is FC, ß is DF, € is 80), and 3.14159 with 2 digits becomes "3,14". Variables are not
    // touched: Count keeps the 1 from the read, and Text is never registered.
    writeIni("[Programm]\nCount=1\n");
    EXPECT_EQ(ReadIniInteger("Programm", "Count", 0), 1);
    EXPECT_TRUE(WriteIniInteger("programm", "Count", 42));
    EXPECT_TRUE(WriteIniString("programm", "Text", QString::fromUtf8("Grüße €")));
    EXPECT_TRUE(WriteIniFloat("programm", "F", 2, 3.14159));
    EXPECT_EQ(iniBytes(), QByteArray("[Programm]\r\nCount=42\r\nText=Gr\xFC\xDF" "e \x80\r\nF=3,14\r\n"));
    EXPECT_EQ(FindVariable("PROGRAMM.Count")->Value.toInt(), 1);
    EXPECT_EQ(FindVariable("PROGRAMM.Text"), nullptr);
}

TEST_F(Settings, ASectionWithoutANameIsNeitherReadNorWritten)
{
    // A key above every section header, as an older version left it, is no setting of anything.
    const QByteArray before("Aktiv=nein\r\n[Programm]\r\nX=1\r\n");
    // The CRLF fixture lets an untouched file compare equal byte for byte. Empty-section reads
    // give their defaults (Aktiv=nein above all headers is not seen), and the writes report
    // success yet change nothing.
    writeIni(before);
    EXPECT_TRUE(ReadIniBool("", "Aktiv", true));
    EXPECT_EQ(ReadIniString("", "Name", "abc"), "abc");
    EXPECT_EQ(ReadIniExpanded("", "Pfad", "$APPPATH/x"), AppPath + "/x");
    EXPECT_EQ(ReadIniInteger("", "N", 5), 5);
    EXPECT_EQ(ReadIniFloat("", "F", 1.5), 1.5);
    EXPECT_TRUE(WriteIniString("", "Text", "v"));
    EXPECT_TRUE(WriteIniInteger("", "Zahl", 3));
    CloseIni();
    EXPECT_EQ(iniBytes(), before);
}

TEST_F(Settings, StoreReadsWorkOnTheGivenObject)
{
    // The store readers use the MemIniFile they are given and save it. Name's blanks are trimmed
    // and the trimmed "com1" is written back, Other is returned trimmed but stays " x " on disk,
    // and missing or bad values are stored as their defaults. The shared settings file is never
    // opened.
    const QString path = app.root() + "/serial.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Com]\nName=  com1  \nOther= x \nBad=zz\n");
    f.close();
    platform::MemIniFile ini(path);
    EXPECT_EQ(ReadStoreString(ini, "com", "Other", "y"), "x");
    EXPECT_EQ(ReadStoreInteger(ini, "com", "Port", 0), 0);  // missing section case: found as [Com]
    EXPECT_EQ(ReadStoreString(ini, "com", "Name", "  COM1  "), "com1");
    EXPECT_EQ(ReadStoreInteger(ini, "Com", "Bad", 9), 9);
    platform::MemIniFile back(path);
    EXPECT_EQ(back.readString("COM", "Name", ""), "com1");
    EXPECT_EQ(back.readString("COM", "Other", ""), " x ");
    EXPECT_EQ(back.readString("COM", "Port", ""), "0");
    EXPECT_EQ(back.readString("COM", "Bad", ""), "9");
    EXPECT_EQ(FindVariable("COM.Name"), nullptr);
    EXPECT_EQ(SettingsObject(), nullptr) << "the shared settings file is not opened";
}

TEST_F(Settings, OpenIniRunsUpdateHookOnlyForAPendingUpdateFile)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    // The hook runs only when UPDATE.INI exists in Configpath, even if it is empty. The first read
    // finds none, so the count stays 0.
    SetUpdateFileHook([] { ++g_hookCalls; });
    ReadIniString("A", "b", "c");
    EXPECT_EQ(g_hookCalls, 0);
    QFile u(Configpath + "/UPDATE.INI");
    ASSERT_TRUE(u.open(QIODevice::WriteOnly));
    u.close();
    ReadIniString("A", "b", "c");
    EXPECT_EQ(g_hookCalls, 1);

    // A throwing hook gives one Information box. Reads still answer from the copy that is already
    // open, so "c" stored earlier wins over the new default.
    SetUpdateFileHook([] { throw std::runtime_error("broken patch"); });
    EXPECT_EQ(ReadIniString("A", "b", "x"), "c") << "the open copy is still used";
    ASSERT_EQ(msgs.messages().size(), 1);
    msgs.expect({"Fehler beim Öffnen von " + IniFilename});
    EXPECT_EQ(msgs.messages()[0].icon, platform::MsgIcon::Information);
}

TEST_F(Settings, UnreadableSettingsFileFailsReadsButNotWrites)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    // Reads throw IniError after the box. The write still reports true but leaves no settings
    // object, and the folder is left in place.
    QDir().mkpath(IniFilename + "/folder");  // a folder where the file should be
    EXPECT_THROW(ReadIniString("A", "b", "c"), IniError);
    msgs.expect({"Fehler beim Öffnen von " + IniFilename});
    EXPECT_TRUE(WriteIniString("A", "b", "c"));
    EXPECT_EQ(SettingsObject(), nullptr);
    EXPECT_TRUE(QFileInfo(IniFilename + "/folder").isDir());
    EXPECT_THROW(CreateSettingsObject(), IniError);
}

TEST_F(Settings, CloseIniSavesReleasesAndReportsFailure)
{
    // A successful CloseIni saves, releases the object and shows nothing.
    ReadIniString("A", "b", "c");
    ASSERT_NE(SettingsObject(), nullptr);
    CloseIni();
    EXPECT_EQ(SettingsObject(), nullptr);
    EXPECT_TRUE(msgs.messages().isEmpty());

    ReadIniString("A", "b", "c");
    // The change is only in memory. With Configpath removed the save fails, giving one Question
    // box, and the object stays open. Once the folder is back, the next CloseIni saves the change.
    SettingsObject()->writeString("A", "unsaved", "1");
    QDir(Configpath).removeRecursively();
    CloseIni();
    ASSERT_EQ(msgs.messages().size(), 1);
    msgs.expect({"Fehler beim Schliessen von " + IniFilename});
    EXPECT_EQ(msgs.messages()[0].icon, platform::MsgIcon::Question);
    EXPECT_NE(SettingsObject(), nullptr) << "the copy stays open after a failed save";
    QDir().mkpath(Configpath);
    CloseIni();
    EXPECT_EQ(onDisk("A", "unsaved"), "1");
}

// While the program ends nobody may be there to answer a box: a failed save of the copy it
// still holds open (the controller saves its window position as its window closes) shows none.
TEST_F(Settings, AFailedCloseShowsNoBoxWhileTheProgramEnds)
{
    // Same failure as above but with a closing flag set: no box. The object still stays open until
    // a later CloseIni can save it.
    for (bool *closing : {&AppClosing, &ProgramEnding}) {
        ReadIniString("A", "b", "c");
        QDir(Configpath).removeRecursively();
        *closing = true;
        CloseIni();
        *closing = false;
        EXPECT_TRUE(msgs.messages().isEmpty()) << msgs.texts().join(" | ").toStdString();
        EXPECT_NE(SettingsObject(), nullptr) << "the copy stays open after a failed save";
        QDir().mkpath(Configpath);
        CloseIni();
        EXPECT_EQ(SettingsObject(), nullptr);
    }
}

TEST_F(Settings, SetVariableKeepsNameCaseAndFlag)
{
    // USER.Profil is present from the start. Lookup ignores letter case.
    EXPECT_NE(FindVariable("user.profil"), nullptr);
    EXPECT_EQ(FindVariable("USER.Profil")->Value.toString(), "STANDARD");

    // A second SetVariable in other letter case updates the value, the Builtin flag and the Tag,
    // but keeps the first spelling of the name.
    SetVariable("Report.Wert", 1, false, 3);
    SetVariable("REPORT.WERT", "zwei", true, 5);
    const auto it = std::find_if(Variables().begin(), Variables().end(),
                                 [](const NamedVariable &v) { return SameText(v.name, "report.wert"); });
    ASSERT_NE(it, Variables().end());
    EXPECT_EQ(it->name, "Report.Wert");
    EXPECT_EQ(it->var.Value.toString(), "zwei");
    EXPECT_FALSE(it->var.Builtin);
    EXPECT_EQ(it->var.Tag, 5);

    SetIniVariable("REPORT", "wert", 3, 0);
    EXPECT_TRUE(FindVariable("Report.Wert")->Builtin);
    EXPECT_EQ(it->name, "Report.Wert");

    // The store stays sorted by upper-case name. Strictly ascending also means no name appears
    // twice.
    for (size_t i = 1; i < Variables().size(); ++i)
        EXPECT_LT(UpperAscii(Variables()[i - 1].name), UpperAscii(Variables()[i].name));
}

TEST(Macros, ExpandInStoreOrderKeepingLetterCase)
{
    // Has no fixture, so it runs on the store as earlier cases left it. Matching ignores case,
    // while the text around a match keeps its own.
    SetVariable("SystemPath.Windows", "/Win", true, 0);
    SetVariable("SystemPath.WindowsSystem", "/Win/System32", true, 0);
    SetVariable("PATH.Datapath", "/Stand/Data", true, 0);
    // $WINDOWSSYSTEM matches the shorter $WINDOWS first, leaving "SYSTEM" literal. A '$' with no
    // known name after it is kept, and the call then reports false.
    struct Case {
        QString in, out;
        bool changed;
    } cases[] = {
        {"no macro", "no macro", false},
        {"$DATAPATH/Sub", "/Stand/Data/Sub", true},
        {"x=$datapath;y=$DataPath", "x=/Stand/Data;y=/Stand/Data", true},
        {"$WINDOWSSYSTEM", "/WinSYSTEM", true},  // the shorter macro sorts first
        {"cost 5$ at $FOO", "cost 5$ at $FOO", false},
        {"$Foo/$DATAPATH", "$Foo//Stand/Data", true},
    };
    for (const Case &c : cases) {
        QString t = c.in;
        EXPECT_EQ(ReplaceMacros(t), c.changed) << c.in.toStdString();
        EXPECT_EQ(t, c.out) << c.in.toStdString();
        EXPECT_EQ(ExpandMacros(c.in), c.out);
    }
}

TEST(Macros, SelfAndMutualReferencesTerminate)
{
    // A macro already being expanded is left literal where it reappears. $DOUBLE1 gives 2 copies
    // of $DOUBLE2, then 4 of $DOUBLE3, then 8 of "$DOUBLE1" at 8 characters each, so 64
    // characters.
    SetVariable("PATH.Self", "$SELF/x", true, 0);
    SetVariable("PATH.Aa", "<$BB>", true, 0);
    SetVariable("PATH.Bb", "[$AA]", true, 0);
    SetVariable("PATH.Double1", "$DOUBLE2$DOUBLE2", true, 0);
    SetVariable("PATH.Double2", "$DOUBLE3$DOUBLE3", true, 0);
    SetVariable("PATH.Double3", "$DOUBLE1$DOUBLE1", true, 0);
    EXPECT_EQ(ExpandMacros("$SELF"), "$SELF/x");
    EXPECT_EQ(ExpandMacros("$AA"), "<[$AA]>");
    EXPECT_EQ(ExpandMacros("$BB"), "[$AA]");  // $AA was visited before $BB was inserted
    EXPECT_EQ(ExpandMacros("$DOUBLE1").size(), 8 * 8);
}

TEST_F(Settings, InitPathSettingCreatesLocalFoldersOnly)
{
    // The stored value wins over the default and is expanded. Only the expanded local folder is
    // created: neither the network path nor "plain" under AppPath.
    writeIni("[PATH]\nDatapath=$APPPATH/Daten\nNet=//server/share/x\nName=plain\n");
    QString g;
    InitPathSetting(g, "Datapath", "unused");
    EXPECT_EQ(g, AppPath + "/Daten");
    EXPECT_TRUE(QFileInfo(g).isDir());
    InitPathSetting(g, "Net", "");
    EXPECT_EQ(g, "//server/share/x");
    EXPECT_FALSE(QFileInfo::exists("//server"));
    InitPathSetting(g, "Name", "");
    EXPECT_FALSE(QFileInfo::exists(AppPath + "/plain"));
    EXPECT_TRUE(msgs.messages().isEmpty());
}

TEST_F(Settings, InitPathSettingHaltsWhenTheSettingsCannotBeRead)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    // A folder in place of the settings file: InitPathSetting shows the open error and the folder
    // error, halts start-up and leaves g unchanged.
    QDir().mkpath(IniFilename);
    QString g = "before";
    EXPECT_THROW(InitPathSetting(g, "Datapath", AppPath + "/Data"), StartupHalt);
    msgs.expect({"Fehler beim Öffnen von " + IniFilename,
                                         "Fehler Verzeichnis kann nicht erstellt werden"});
    EXPECT_EQ(g, "before");
}

TEST_F(Settings, InitSettingsOnAFreshFile)
{
    // A fresh file receives the three sections in this key order. The separators are stored as
    // their character codes, 44 for ',' and 59 for ';'. The listed folders are created, and 30
    // SystemPath variables are registered.
    InitSettings();
    CloseIni();
    EXPECT_TRUE(msgs.messages().isEmpty()) << msgs.texts().join('|').toStdString();
    platform::MemIniFile ini(IniFilename);
    EXPECT_EQ(ini.readSections(), QStringList({"PATH", "PROGRAMM", "STRING_CONSTANTS"}));
    EXPECT_EQ(ini.readSection("PATH"),
              QStringList({"Datapath", "Exportpath", "CommonfilePath", "CommonAppPath", "Reportspath",
                           "Scriptspath", "Temppath", "Defaultspath", "Resourcepath", "Ramdiskpath",
                           "Archivpath", "Screenshots"}));
    EXPECT_EQ(ini.readSection("PROGRAMM"),
              QStringList({"DebugModus", "DebugSQL", "COM_Logging", "Default_NKStellen", "Fullscreen",
                           "Screen_Height_Max", "Screen_Width_Max", "CSV_Kommazeichen_Wert",
                           "CSV_Trennzeichen_Wert", "CSV_Dateierweiterung", "MyDatetimeFormat", "Testmodus",
                           "UseExterneProgramme", "KundenProgrammHeader", "Projekt", "Hintdauer",
                           "Localized_Boolean"}));
    EXPECT_EQ(ini.readSection("STRING_CONSTANTS").size(), 10);
    EXPECT_EQ(ini.readString("PROGRAMM", "DebugModus", ""), "false");
    EXPECT_EQ(ini.readString("PROGRAMM", "Localized_Boolean", ""), "true");
    EXPECT_EQ(ini.readString("PROGRAMM", "CSV_Kommazeichen_Wert", ""), "44");
    EXPECT_EQ(ini.readString("PROGRAMM", "CSV_Trennzeichen_Wert", ""), "59");
    EXPECT_EQ(ini.readString("PATH", "CommonAppPath", ""), ZKSOFTPath + "/Gemeinsame Dateien/TESTPROG");
    EXPECT_EQ(ini.readString("STRING_CONSTANTS", "Wahr_String", ""), "ja");

    for (const QString &dir : {Datapath, Exportpath, CommonAppPath, Screenshots})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_EQ(CommonfilePath, ZKSOFTPath + "/Gemeinsame Dateien");
    EXPECT_TRUE(COM_Logging);
    EXPECT_FALSE(DebugModus);
    EXPECT_TRUE(Localized_Boolean);
    EXPECT_EQ(BoolToText(true), "ja");
    EXPECT_EQ(KundenInfo, "");
    EXPECT_EQ(Projekt, "");
    EXPECT_EQ(FindVariable("PROGRAMM.KundenProgrammHeader")->Value.toString(), "_");
    EXPECT_EQ(Hintdauer, 5000);
    EXPECT_TRUE(Produkinfo.endsWith(" kelbrand)"));
    EXPECT_TRUE(Produkinfo.startsWith(produkname + " (build "));
    EXPECT_FALSE(TrimText(produkname).isEmpty());
    EXPECT_EQ(Buildinfo.left(6), "build ");
    EXPECT_EQ(FindVariable("PROGRAMM.Produkinfo")->Value.toString(), Produkinfo);
    int systemPaths = 0;
    for (const NamedVariable &v : Variables())
        systemPaths += v.name.startsWith("SystemPath.") ? 1 : 0;
    EXPECT_EQ(systemPaths, 30);
    EXPECT_EQ(FindVariable("SystemPath.Current")->Value.toString(), QDir::currentPath());
    EXPECT_EQ(ExpandMacros("$PROFILEFOLDER"), QDir::homePath());
}

TEST_F(Settings, InitSettingsTakesStoredValues)
{
    // Code 46 makes the decimal separator '.'. A stored "_" reads as an empty Projekt, 2500 leaves
    // Hintdauer at -1, and True_String "yes" becomes the default text for Localized_Boolean.
    writeIni("[Programm]\nCSV_Kommazeichen_Wert=46\nCSV_Trennzeichen_Wert=59\nDebugModus=ja\n"
             "KundenProgrammHeader=Kunde\nProjekt=_\nHintdauer=2500\nUseExterneProgramme=true\n"
             "[Path]\nDatapath=$EXPORTPATH/d\nExportpath=$DATAPATH/e\nCommonAppPath=$COMMONFILEPATH/app\n"
             "[String_Constants]\nTrue_String=yes\n");
    DecimalSeparator = u',';
    ListSeparator = u',';
    // The store only grows: in a run of all cases in one process an earlier case knows $EXPORTPATH.
    const bool freshStore = FindVariable("PATH.Exportpath") == nullptr;
    InitSettings();
    EXPECT_EQ(DecimalSeparator, u'.');
    EXPECT_EQ(ListSeparator, u';');
    EXPECT_TRUE(DebugModus);
    EXPECT_EQ(KundenInfo, "Kunde");
    EXPECT_EQ(Projekt, "");
    EXPECT_EQ(Hintdauer, -1) << "2500 leaves the platform's duration";
    // A later row's macro is not known to an earlier row.
    if (freshStore) {
        EXPECT_EQ(Datapath, "$EXPORTPATH/d");
        EXPECT_EQ(Exportpath, "$EXPORTPATH/d/e");
    }
    EXPECT_EQ(CommonAppPath, ZKSOFTPath + "/Gemeinsame Dateien/app");
    EXPECT_EQ(onDisk("EXTERNEPROGRAMME", "MS-Word"),
              ZKSOFTPath + "/Programme/Microsoft Office/Office/WINWORD.exe");
    // The Localized_Boolean default is the English true text read before it.
    EXPECT_EQ(onDisk("PROGRAMM", "Localized_Boolean"), "yes");
    EXPECT_EQ(BoolToText(false), "nein");
}

TEST_F(Settings, HintdauerSetsHowLongToolTipsStay)
{
    // Without its own duration, a widget takes Hintdauer when its tooltip event arrives. A widget
    // that sets its own keeps it.
    QWidget plain, own;
    plain.setToolTip("Hinweis");
    own.setToolTip("eigener");
    own.setToolTipDuration(300);
    const auto toolTipOn = [](QWidget &w) {
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), w.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&w, &help);
    };

    // 2500 leaves the platform's duration.
    writeIni("[PROGRAMM]\nHintdauer=2500\n");
    InitSettings();
    toolTipOn(plain);
    EXPECT_EQ(plain.toolTipDuration(), -1);

    // Releasing first makes InitSettings read the rewritten file instead of the copy already in
    // memory.
    ReleaseSettingsObject();
    writeIni("[PROGRAMM]\nHintdauer=1234\n");
    InitSettings();
    toolTipOn(plain);
    toolTipOn(own);
    EXPECT_EQ(plain.toolTipDuration(), 1234);
    EXPECT_EQ(own.toolTipDuration(), 300) << "a widget's own duration stays";
}

TEST_F(Settings, InitSettingsSkipsExistingExternalProgramsAndReportsBlockErrors)
{
    // The throwing keyboard hook gives one "Fehler PathInit" box and the rows after it still run.
    // An existing external programs section is left alone, so no further entries are added.
    writeIni("[Programm]\nUseExterneProgramme=true\nProjekt=P1\n[ExterneProgramme]\nMS-Word=w\n");
    SetKeyboardResetHook([] { throw std::runtime_error("keyboard"); });
    InitSettings();
    msgs.expect({"Fehler PathInit"});
    EXPECT_EQ(Projekt, "P1") << "the rows after the guarded block still run";
    EXPECT_TRUE(Localized_Boolean);
    EXPECT_EQ(onDisk("EXTERNEPROGRAMME", "MS-EXCEL"), "<missing>");
}
