// The settings update file, the stubborn delete and the file copy, on real files in a
// temporary application folder.
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "filesizelimit.h"
#include "messagerecorder.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "promptanswerer.h"
#include "testrun.h"
#include "zklib_fil.h"
#include "zklib_ini.h"
#include "zklib_logging.h"

using testing_support::FileSizeLimit;
using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseSettingsObject();
        InstallSettingsUpdate();
        app.enter();
        Programmname = "PROG";
        AppPath = app.appPath();
        ZKSOFTPath = app.softPath();
        Configpath = app.configPath();
        IniFilename = app.iniPath();
        COM_Logging = false;
        AppClosing = false;
        app.writeIni("[PROGRAMM]\r\nCOM_Logging=ja\r\nTestmodus=1\r\n\r\n"
                     "[PATH]\r\nTemppath=/tmp/x\r\n\r\n"
                     "[Foo]\r\na=1\r\n\r\n"
                     "[KEEP]\r\nk=v\r\n");
    }
    void TearDown() override { ReleaseSettingsObject(); }

    QString patchName() const { return Configpath + "/UPDATE.INI"; }
    QString archive(int n) const { return Configpath + QString("/UPDATES/Update_%1.INI").arg(n, 3, 10, QChar('0')); }
    void writePatch(const QString &text) const { app.writeFile("Config/UPDATE.INI", platform::toCp1252(text)); }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QString onDisk(const QString &section, const QString &key) const
    {
        return platform::MemIniFile(IniFilename).readString(section, key, "<missing>");
    }

    TempAppFolder app;
};

TEST_F(Update, PatchLinesChangeTheSettings)
{
    platform::MemIniFile ini(IniFilename);
    ApplyPatchLines(ini, {
                             "COM_Logging=vorher",  // no section yet: ignored
                             "  [Programm]  ",
                             "COM_Logging=nein",
                             "a=b // Kommentar",
                             "=nope",
                             "; comment",
                             "// comment",
                             "DEL_KEY PROGRAMM,Testmodus",
                             "[KEEP]",
                             "REN_KEY PATH , Temppath , Tempfolder",
                             "del_section Foo",
                             "DEL_KEYS=1",
                             "DEL_KEY KEEP ,k",  // the section name ends in the blank: no such section
                             "DEL_KEY nocomma",
                             "DEL_KEY ,k",
                             "REN_KEY KEEP,k",
                             "REN_KEY ,k,l",
                             "UNKNOWN command here",
                             "[",
                             "x=y",  // the section line without "]" names no section
                             "[KEEP]",
                             "url=http://host/x",
                             "",
                         });
    EXPECT_EQ(ini.readString("PROGRAMM", "COM_Logging", "-"), "nein");
    EXPECT_EQ(ini.readString("PROGRAMM", "a", "-"), "b ");
    EXPECT_FALSE(ini.valueExists("PROGRAMM", "Testmodus"));
    EXPECT_FALSE(ini.valueExists("PATH", "Temppath"));
    EXPECT_EQ(ini.readString("PATH", "Tempfolder", "-"), "/tmp/x");
    EXPECT_FALSE(ini.sectionExists("Foo"));
    EXPECT_FALSE(ini.valueExists("KEEP", "DEL_KEYS"));
    EXPECT_EQ(ini.readString("KEEP", "k", "-"), "v");
    EXPECT_FALSE(ini.valueExists("KEEP", "l"));
    EXPECT_FALSE(ini.valueExists("KEEP", "x"));
    EXPECT_FALSE(ini.valueExists("", "x"));
    EXPECT_EQ(ini.readString("KEEP", "url", "-"), "http:");
    EXPECT_EQ(ini.readSections(), QStringList({"PROGRAMM", "PATH", "KEEP"}));
}

TEST_F(Update, TheNextSettingsAccessAppliesArchivesAndDeletesThePatch)
{
    const QString patch = "[PROGRAMM]\r\nCOM_Logging=nein\r\nNeu=1\r\n";
    writePatch(patch);
    EXPECT_EQ(ReadIniString("PROGRAMM", "COM_Logging", ""), "nein");
    EXPECT_FALSE(QFileInfo::exists(patchName()));
    EXPECT_EQ(bytes(archive(1)), platform::toCp1252(patch));
    EXPECT_EQ(onDisk("PROGRAMM", "Neu"), "1");  // saved to the file

    // A second patch gets the next number; a later access without a patch changes nothing.
    writePatch("[PROGRAMM]\r\nNeu=2\r\n");
    EXPECT_EQ(ReadIniString("PROGRAMM", "Neu", ""), "2");
    EXPECT_TRUE(QFileInfo::exists(archive(2)));
    EXPECT_EQ(ReadIniString("PROGRAMM", "Neu", ""), "2");
    EXPECT_FALSE(QFileInfo::exists(archive(3)));
}

TEST_F(Update, ThePatchAppliesToTheFileOnDiskNotToTheMemoryCopy)
{
    EXPECT_EQ(ReadIniString("PROGRAMM", "Testmodus", ""), "1");  // memory copy loaded
    // Another program changed the file meanwhile.
    platform::MemIniFile other(IniFilename);
    other.writeString("PROGRAMM", "Anderes", "x");
    ASSERT_TRUE(other.save());
    writePatch("[PROGRAMM]\r\nNeu=1\r\n");
    EXPECT_EQ(ReadIniString("PROGRAMM", "Anderes", ""), "x");
    EXPECT_EQ(onDisk("PROGRAMM", "Anderes"), "x");
    EXPECT_EQ(onDisk("PROGRAMM", "Neu"), "1");
}

TEST_F(Update, APatchThatCannotBeAppliedStaysUntilItCanBe)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    MessageRecorder boxes;
    PromptAnswerer notes(QRegularExpression(".*<BR>konnte nicht gelöscht werden.*"));
    const QString patch = "[PROGRAMM]\r\nCOM_Logging=nein\r\nREN_KEY PATH,Temppath,Tempfolder\r\n";
    const QByteArray settings = bytes(IniFilename);
    const QString openError = "Fehler beim Öffnen von " + IniFilename;

    // The settings file cannot be read (a folder has taken its name).
    ASSERT_TRUE(QFile::rename(IniFilename, IniFilename + ".away"));
    QDir().mkpath(IniFilename + "/inner");
    writePatch(patch);
    EXPECT_ANY_THROW(ReadIniString("PROGRAMM", "COM_Logging", ""));
    boxes.expect({openError});
    EXPECT_EQ(bytes(patchName()), platform::toCp1252(patch));
    EXPECT_FALSE(QFileInfo::exists(Configpath + "/UPDATES"));

    // The patched settings cannot be saved (the disk is full): nothing of the patch is taken
    // over, not even into the memory copy, where the next write would save it.
    QDir(IniFilename).removeRecursively();
    ASSERT_TRUE(QFile::rename(IniFilename + ".away", IniFilename));
    {
        FileSizeLimit full(settings.size() / 2);
        EXPECT_EQ(ReadIniString("PROGRAMM", "COM_Logging", ""), "ja");
        EXPECT_EQ(ReadIniString("PATH", "Temppath", ""), "/tmp/x");
    }
    boxes.expect({});  // shown once in a program run: no second box
    EXPECT_EQ(bytes(IniFilename), settings);
    EXPECT_EQ(bytes(patchName()), platform::toCp1252(patch));
    EXPECT_FALSE(QFileInfo::exists(archive(1)));
    EXPECT_TRUE(notes.texts.isEmpty());

    // Once it can be saved, the patch is applied once, archived and deleted.
    EXPECT_EQ(ReadIniString("PROGRAMM", "COM_Logging", ""), "nein");
    EXPECT_EQ(onDisk("PATH", "Tempfolder"), "/tmp/x");
    EXPECT_FALSE(QFileInfo::exists(patchName()));
    EXPECT_EQ(bytes(archive(1)), platform::toCp1252(patch));
    EXPECT_FALSE(QFileInfo::exists(archive(2)));
}

TEST_F(Update, APatchWithAByteOrderMarkIsReadAsUtf8)
{
    app.writeFile("Config/UPDATE.INI",
                  QByteArray("\xEF\xBB\xBF[PROGRAMM]\r\nCOM_Logging=nein\r\nProjekt=Pr\xC3\xBC" "fstand\r\n"));
    EXPECT_EQ(ReadIniString("PROGRAMM", "COM_Logging", ""), "nein");
    EXPECT_EQ(onDisk("PROGRAMM", "Projekt"), QString::fromUtf8("Prüfstand"));
    EXPECT_FALSE(QFileInfo::exists(patchName()));
}

TEST_F(Update, ArchiveNumbering)
{
    const QString folder = Configpath + "/UPDATES";
    QDir().mkpath(folder);
    auto touch = [&](int n) { app.writeFile(QString("Config/UPDATES/Update_%1.INI").arg(n, 3, 10, QChar('0')), "x"); };

    EXPECT_EQ(NextUpdateArchiveName(folder), archive(1));
    touch(2);
    EXPECT_EQ(NextUpdateArchiveName(folder), archive(1));
    for (int n : {1, 3, 4})
        touch(n);
    EXPECT_EQ(NextUpdateArchiveName(folder), archive(5));
    for (int n = 5; n <= 999; ++n)
        touch(n);
    EXPECT_EQ(NextUpdateArchiveName(folder), QString());

    // A full archive: the patch is still applied once and removed, nothing is overwritten.
    writePatch("[PROGRAMM]\r\nNeu=voll\r\n");
    EXPECT_EQ(ReadIniString("PROGRAMM", "Neu", ""), "voll");
    EXPECT_FALSE(QFileInfo::exists(patchName()));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 999);
    EXPECT_EQ(bytes(archive(999)), QByteArray("x"));
}

TEST_F(Update, AnUnreadablePatchEndsWithTheSettingsMessage)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    MessageRecorder boxes;
    PromptAnswerer notes(QRegularExpression(".*<BR>konnte nicht gelöscht werden.*"));
    // A patch "file" that is a folder with content: it can be neither read nor deleted.
    QDir().mkpath(patchName() + "/inner");
    // The settings were not loaded: the read fails to its caller after the message.
    EXPECT_ANY_THROW(ReadIniString("PROGRAMM", "COM_Logging", ""));
    ASSERT_FALSE(boxes.texts().isEmpty());
    boxes.expect({"Fehler beim Öffnen von " + IniFilename});
}

TEST_F(Update, ForceDeleteFile)
{
    PromptAnswerer notes(QRegularExpression(".*<BR>konnte nicht gelöscht werden.*"));

    // A plain file goes at the first attempt, without a note.
    app.writeFile("a.txt", "a");
    EXPECT_TRUE(ForceDeleteFile(AppPath + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(AppPath + "/a.txt"));
    app.writeFile("ro.txt", "r");
    QFile::setPermissions(AppPath + "/ro.txt", QFile::ReadOwner);
    EXPECT_TRUE(ForceDeleteFile(AppPath + "/ro.txt"));
    EXPECT_TRUE(notes.texts.isEmpty());

    // A file that does not exist: three notes, the first with all attribute bits set.
    const QString missing = AppPath + "/missing.txt";
    EXPECT_FALSE(ForceDeleteFile(missing));
    ASSERT_EQ(notes.texts.size(), 3);
    EXPECT_EQ(notes.texts[0], missing + "<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: 1111111111111111");
    EXPECT_EQ(notes.texts[1], missing + "<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: 0001111111111111");
    EXPECT_EQ(notes.texts[2], missing + "<BR>konnte nicht gelöscht werden(V3)");
    EXPECT_EQ(notes.captions, QStringList({"Hinweis", "Hinweis", "Hinweis"}));

    // Something that cannot be deleted as a file: a folder with content.
    notes.texts.clear();
    QDir().mkpath(AppPath + "/dir/inner");
    EXPECT_FALSE(ForceDeleteFile(AppPath + "/dir"));
    ASSERT_EQ(notes.texts.size(), 3);
    EXPECT_TRUE(notes.texts[0].endsWith("Attributs: 0000100000000000"));  // directory bit
    EXPECT_TRUE(QFileInfo::exists(AppPath + "/dir/inner"));
}

TEST_F(Update, ExpandCopyFileCopiesAsItIs)
{
    QByteArray content("line 1\r\nline 2\x00\xFF\x80", 17);
    content += QByteArray(200000, 'z');
    app.writeFile("src.bin", content);
    EXPECT_TRUE(ExpandCopyFile(AppPath + "/src.bin", AppPath + "/dst.bin"));
    EXPECT_EQ(bytes(AppPath + "/dst.bin"), content);

    EXPECT_FALSE(ExpandCopyFile(AppPath + "/none.bin", AppPath + "/dst2.bin"));
    EXPECT_FALSE(QFileInfo::exists(AppPath + "/dst2.bin"));
    EXPECT_FALSE(ExpandCopyFile(AppPath + "/src.bin", AppPath + "/no/such/folder/dst.bin"));

    // A full disk: no cut-off copy, and a file of the target's name stays as it was.
    app.writeFile("older.bin", "older");
    for (const char *target : {"cut.bin", "older.bin"}) {
        SCOPED_TRACE(target);
        bool copied = true;
        {
            FileSizeLimit full(50000);
            copied = ExpandCopyFile(AppPath + "/src.bin", AppPath + "/" + target);
        }
        EXPECT_FALSE(copied);
    }
    EXPECT_FALSE(QFileInfo::exists(AppPath + "/cut.bin"));
    EXPECT_EQ(bytes(AppPath + "/older.bin"), QByteArray("older"));
    EXPECT_EQ(QDir(AppPath).entryList(QDir::Files).size(), 3) << qPrintable(QDir(AppPath).entryList(QDir::Files).join(' '));
}

}  // namespace
