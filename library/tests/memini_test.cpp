// The in-memory settings file: layout kept, names without letter case, duplicates, bad input.
#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "appfolder.h"
#include "filesizelimit.h"
#include "platform/memini.h"

using platform::MemIniFile;
using testing_support::TempAppFolder;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file with everything a hand-edited settings file may hold: a key before any section,
// comments, garbage, blanks around "=", bytes above 0x7F, a section and a key twice, a very
// long line, LF-only line ends and no line end after the last line.
const QByteArray kMessy =
    "orphan=1\r\n"
    "; comment = not a key\r\n"
    "[Programm]\r\n"
    "  Name  =  Wert mit Blanks  \r\n"
    "garbage line without equals\n"
    "=no key\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Euro=\x80 \xE4\xF6\xFC\xDF\r\n"
    "\r\n"
    "[PATH]\r\n"
    "Long=" + QByteArray(100000, 'x') + "\r\n"
    "[programm]\r\n"
    "Later=in second piece\r\n"
    "\r\n"
    "\r\n"
    "[Last]\r\n"
    "tail=no line end";

}  // namespace

TEST(MemIniFile, ReadsMessyFileIgnoringLetterCase)
{
    TempAppFolder app;
    const QString path = app.root() + "/messy.ini";
    writeBytes(path, kMessy);
    MemIniFile ini(path);
    EXPECT_FALSE(ini.loadFailed());

    EXPECT_EQ(ini.readString("", "ORPHAN", "d"), "1");
    EXPECT_EQ(ini.readString("PROGRAMM", "name", "d"), "  Wert mit Blanks  ");
    EXPECT_EQ(ini.readString("programm", "DUP", "d"), "first");
    EXPECT_EQ(ini.readString("Programm", "Later", "d"), "in second piece");
    EXPECT_EQ(ini.readString("Programm", "Euro", "d"), QString::fromUtf8("€ äöüß"));
    EXPECT_EQ(ini.readString("path", "long", "d").size(), 100000);
    EXPECT_EQ(ini.readString("LAST", "Tail", "d"), "no line end");
    // Comments and garbage are no keys.
    EXPECT_EQ(ini.readString("", "; comment", "d"), "d");
    EXPECT_EQ(ini.readString("Programm", "", "d"), "d");
    EXPECT_EQ(ini.readString("Programm", "garbage line without equals", "d"), "d");
    EXPECT_EQ(ini.readString("Nowhere", "Name", "d"), "d");

    EXPECT_TRUE(ini.sectionExists("PROGRAMM"));
    EXPECT_TRUE(ini.valueExists("PROGRAMM", "DUP"));
    EXPECT_FALSE(ini.sectionExists("Nowhere"));
    EXPECT_EQ(ini.readSections(), QStringList({"Programm", "PATH", "Last"}));
    EXPECT_EQ(ini.readSection("PROGRAMM"), QStringList({"Name", "Dup", "Euro", "Later"}));
}

TEST(MemIniFile, SaveKeepsLayoutAndWritesCrLf1252)
{
    TempAppFolder app;
    const QString path = app.root() + "/messy.ini";
    writeBytes(path, kMessy);
    MemIniFile ini(path);
    ini.writeString("PROGRAMM", "dup", "changed");       // first of two keys changes
    ini.writeString("PROGRAMM", "Neu", "\u20AC");       // new key at the end of the first piece
    ini.writeString("Last", "tail", "x");
    ini.writeString("STRING_CONSTANTS", "a", "b");      // new section at the end
    ASSERT_TRUE(ini.save());

    const QByteArray expected =
        "orphan=1\r\n"
        "; comment = not a key\r\n"
        "[Programm]\r\n"
        "  Name  =  Wert mit Blanks  \r\n"
        "garbage line without equals\r\n"
        "=no key\r\n"
        "Dup=changed\r\n"
        "Dup=second\r\n"
        "Euro=\x80 \xE4\xF6\xFC\xDF\r\n"
        "Neu=\x80\r\n"
        "\r\n"
        "[PATH]\r\n"
        "Long=" + QByteArray(100000, 'x') + "\r\n"
        "[programm]\r\n"
        "Later=in second piece\r\n"
        "\r\n"
        "\r\n"
        "[Last]\r\n"
        "tail=x\r\n"
        "\r\n"
        "[STRING_CONSTANTS]\r\n"
        "a=b\r\n";
    EXPECT_EQ(fileBytes(path), expected);

    // What was written reads back the same from the file.
    MemIniFile again(path);
    EXPECT_EQ(again.readString("programm", "NEU", ""), QString::fromUtf8("€"));
    EXPECT_EQ(again.readString("string_constants", "A", ""), "b");
    EXPECT_EQ(again.text(), ini.text());
}

TEST(MemIniFile, NewKeysAndSectionsInEmptyAndMissingFiles)
{
    TempAppFolder app;
    const QString path = app.root() + "/new.ini";
    MemIniFile ini(path);  // missing file: empty copy, no failure
    EXPECT_FALSE(ini.loadFailed());
    EXPECT_TRUE(ini.readSections().isEmpty());
    ini.writeString("A", "k1", "v1");
    ini.writeString("B", "k", "v");
    ini.writeString("a", "K2", "v2");
    ini.writeString("a", "k1", "v1b");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(fileBytes(path), QByteArray("[A]\r\nk1=v1b\r\nK2=v2\r\n\r\n[B]\r\nk=v\r\n"));
}

TEST(MemIniFile, EraseSectionAndDeleteKeyRemoveEveryOccurrence)
{
    TempAppFolder app;
    const QString path = app.root() + "/messy.ini";
    writeBytes(path, kMessy);
    MemIniFile ini(path);
    ini.deleteKey("programm", "DUP");
    EXPECT_FALSE(ini.valueExists("PROGRAMM", "Dup"));
    ini.eraseSection("PROGRAMM");
    EXPECT_FALSE(ini.sectionExists("Programm"));
    EXPECT_FALSE(ini.valueExists("Programm", "Later"));
    EXPECT_EQ(ini.readString("PATH", "Long", "").size(), 100000);
    EXPECT_EQ(ini.readSections(), QStringList({"PATH", "Last"}));
    EXPECT_EQ(ini.readString("", "orphan", ""), "1");
}

TEST(MemIniFile, UnreadableFileStartsEmptyAndIsNotOverwritten)
{
    TempAppFolder app;
    const QString path = app.root() + "/dir.ini";
    QDir().mkpath(path + "/inside");  // a folder in the file's place cannot be read as a file
    MemIniFile ini(path);
    EXPECT_TRUE(ini.loadFailed());
    EXPECT_EQ(ini.readString("A", "b", "def"), "def");
    ini.writeString("A", "b", "c");
    EXPECT_EQ(ini.readString("A", "b", "def"), "c");
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
}

TEST(MemIniFile, SaveIntoMissingFolderFails)
{
    TempAppFolder app;
    MemIniFile ini(app.root() + "/no/such/folder/x.ini");
    ini.writeString("A", "b", "c");
    EXPECT_FALSE(ini.save());
}

TEST(MemIniFile, SaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    TempAppFolder app;
    const QString path = app.root() + "/full.ini";
    const QByteArray old("[A]\r\nb=c\r\n");
    writeBytes(path, old);
    MemIniFile ini(path);
    ini.writeString("A", "long", QString(200, u'x'));
    {
        testing_support::FileSizeLimit full(64);
        EXPECT_FALSE(ini.save());
    }
    EXPECT_EQ(fileBytes(path), old);
    EXPECT_EQ(QDir(app.root()).entryList(QDir::Files), QStringList{"full.ini"});  // no leftover
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(MemIniFile(path).readString("A", "long", ""), QString(200, u'x'));
}

// Another program saves its copy (a new file renamed over the old one) again and again while
// this one loads: every load must find one of the whole files, never an empty copy, or the next
// save would replace the whole file by that copy's few keys.
TEST(MemIniFile, LoadWhileAnotherProgramReplacesTheFileFindsAWholeFile)
{
    TempAppFolder app;
    const QString path = app.root() + "/Config/KELBRAND.INI";
    const QByteArray content = "[PROGRAMM]\r\nStrang1=RERI 15\r\n[RERI_DB]\r\nserver name=/db/RERI.FDB\r\n";
    writeBytes(path, content);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        MemIniFile copy(path);
        while (!stop)
            copy.save();
    });
    int empty = 0, loads = 0;
    for (; loads < 4000; ++loads) {
        MemIniFile ini(path);
        if (ini.loadFailed() || ini.readString("RERI_DB", "server name", "") != "/db/RERI.FDB")
            ++empty;
    }
    stop = true;
    other.join();
    EXPECT_EQ(empty, 0) << "of " << loads << " loads";
    EXPECT_EQ(fileBytes(path), content);
}
