// The language window and the translation of the library's texts through language files, in a
// temporary application folder with real language files in its resource folder.
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "messagerecorder.h"
#include "platform/textcodec.h"
#include "zkinit.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "zklib_str.h"
#include "zklib_translator.h"

using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.useAsProgramFolder("PERIVANE");
        Resourcepath = folder.appPath() + "/Resource";
        QDir().mkpath(Resourcepath);
    }
    void TearDown() override
    {
        SetTranslateFunction(nullptr);
        delete ZkTranslator;
        ZkTranslator = nullptr;
    }
    void writeLanguageFile(const QString &name, const QString &text)
    {
        folder.writeFile("Resource/" + name, platform::toCp1252(text));
    }
    QString languageFile(const QString &name) const
    {
        QString text;
        platform::readCp1252File(Resourcepath + "/" + name, &text);
        return text;
    }
    void create(int languageId = 1031) { ApplyConfiguredLanguage(languageId); }

    TempAppFolder folder;
    MessageRecorder messages;
};

}  // namespace

TEST_F(TranslatorTest, TranslateAddsAMissingTextOnceAndReadsTranslations)
{
    const QString ja = MakeTextKey("&Ja");
    writeLanguageFile("1031.lng", "[Global]\r\n" + ja + "=&Oui\r\n");
    create();
    ASSERT_EQ(ZkTranslator->LangManager.currentLanguage(), "1031");

    // Through the library's Translate, as the prompt dialogs call it.
    EXPECT_EQ(Translate("&Ja", true), "&Oui");
    EXPECT_EQ(Translate("Frage", true), "Frage");
    EXPECT_TRUE(languageFile("1031.lng").contains("[Global]\r\n" + ja + "=&Oui\r\n" + MakeTextKey("Frage") + "=Frage\r\n"));
    const QString afterFirst = languageFile("1031.lng");
    EXPECT_EQ(Translate("Frage", true), "Frage");
    EXPECT_EQ(languageFile("1031.lng"), afterFirst);

    // Not to be added: the text itself, and the file stays as it is.
    EXPECT_EQ(Translate("Achtung"), "Achtung");
    EXPECT_EQ(languageFile("1031.lng"), afterFirst);

    // The empty text touches nothing.
    EXPECT_EQ(Translate("", true), "");
    EXPECT_EQ(languageFile("1031.lng"), afterFirst);
}

TEST_F(TranslatorTest, AnEmptyValueCountsAsMissingAndTextsKeepBlanksAndUmlauts)
{
    writeLanguageFile("1031.lng", "[Global]\r\nHINWEIS=\r\n");
    create();
    EXPECT_EQ(TranslateByLanguageFile("Hinweis", true), "Hinweis");
    EXPECT_TRUE(languageFile("1031.lng").contains("HINWEIS=Hinweis\r\n"));
    EXPECT_EQ(languageFile("1031.lng").count("HINWEIS="), 1);

    // Texts with blanks at their ends, quotes and line breaks come back as they were written.
    for (const QString &text : {QStringLiteral(" F e h l e r "), QStringLiteral("\"Prüfung\" läuft"),
                               QStringLiteral("Zeile 1\r\nZeile 2\\n")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(TranslateByLanguageFile(text, true), text);
        ZkTranslator->LangManager.setFolder(Resourcepath);  // loaded again from the file
        EXPECT_EQ(ZkTranslator->LangManager.read("Global", MakeTextKey(text), "?"), text);
    }
    EXPECT_TRUE(languageFile("1031.lng").contains("=\" F e h l e r \"\r\n"));
}

TEST_F(TranslatorTest, WithoutALanguageFileTextsStayAndNothingIsWritten)
{
    create();
    EXPECT_FALSE(ZkTranslator->LangManager.loaded());
    EXPECT_EQ(Translate("Frage", true), "Frage");
    EXPECT_TRUE(QDir(Resourcepath).entryList(QDir::Files).isEmpty());

    // Without the language window Translate is the identity too.
    delete ZkTranslator;
    EXPECT_EQ(ZkTranslator, nullptr);
    EXPECT_EQ(TranslateByLanguageFile("Frage", true), "Frage");
}

TEST_F(TranslatorTest, CurrentLanguageFileFollowsTheIdWhenItsFileExists)
{
    struct Case {
        QStringList files;
        int id;
        const char *current;
    } const cases[] = {
        {{"1031.lng", "1033.lng"}, 1033, "1033"},
        {{"1031.lng", "1033.lng"}, 1036, "1031"},  // no file: 1031 stays
        {{"1025.lng", "1031.lng"}, 1036, "1031"},  // also where another file sorts first
        {{"1033.lng", "2057.lng"}, 1036, "1033"},  // no 1031 either: the first one listed
        {{}, 1031, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QDir(Resourcepath).removeRecursively();
        QDir().mkpath(Resourcepath);
        for (const QString &f : c.files)
            writeLanguageFile(f, "[Global]\r\n");
        TearDown();
        create(c.id);
        EXPECT_EQ(LanguageId, c.id);
        EXPECT_EQ(ZkTranslator->LangManager.currentLanguage(), c.current);
    }
}

TEST_F(TranslatorTest, SetLanguageSetsCharsetsAndChartTexts)
{
    struct Case {
        int id;
        int charset;
        const char *chartLanguage;
        const char *diagramLanguage;
    } const cases[] = {
        {1031, 0, "German", ""},
        {2057, 0, "English", "English"},     // primary 9
        {1032, 161, "German", ""},           // Greek ends with the German chart texts
        {1049, 204, "Russian", ""},
        {1045, 238, "Polish", "Polish"},
        {3082, 0, "Spanish", "Spanish"},     // primary 10
        {9999, 0, "German", ""},             // no locale
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ChartTexts = TChartTexts{};
        QWidget window;
        QWidget child(&window);
        QWidget grandChild(&child);
        create(c.id);
        EXPECT_EQ(LanguageId, c.id);
        EXPECT_EQ(window.property(kFontCharsetProperty).toInt(), c.charset);
        EXPECT_EQ(child.property(kFontCharsetProperty).toInt(), c.charset);
        EXPECT_FALSE(grandChild.property(kFontCharsetProperty).isValid());  // direct children only
        EXPECT_EQ(ZkTranslator->property(kFontCharsetProperty).toInt(), c.charset);
        EXPECT_EQ(ChartTexts.EditorLanguage, c.id % 1024);
        EXPECT_EQ(ChartTexts.Language, c.chartLanguage);
        EXPECT_EQ(ChartTexts.DiagramLanguage, c.diagramLanguage);
    }
}

TEST_F(TranslatorTest, LocaleInformationAndTheLanguageGrid)
{
    EXPECT_EQ(TZkTranslator::LanguageName(1031), "Deutsch (Deutschland)");
    EXPECT_EQ(TZkTranslator::LanguageAbbreviation(1031), "DEU");
    EXPECT_EQ(TZkTranslator::LanguageCharset(1031), 0);
    EXPECT_EQ(TZkTranslator::LanguageCurrency(1031), "€");
    EXPECT_EQ(TZkTranslator::LanguageCodePage(1031), 1252);
    EXPECT_EQ(TZkTranslator::LanguageCurrency(2057), "£");
    EXPECT_EQ(TZkTranslator::LanguageCharset(1041), 128);
    EXPECT_EQ(TZkTranslator::LanguageCharset(1081), 0);  // no ANSI code page: the system's
    EXPECT_EQ(TZkTranslator::LanguageCodePage(1081), 0);
    EXPECT_EQ(TZkTranslator::LanguageName(4711), "");
    EXPECT_EQ(TZkTranslator::LanguageCharset(4711), 0);
    EXPECT_EQ(TZkTranslator::LanguageCodePage(4711), 0);

    for (const char *f : {"1031.lng", "abc.lng", "NATIVE.lng", "1049.txt"})
        writeLanguageFile(f, "[Global]\r\n");
    create();
    QTableWidget *grid = ZkTranslator->Localesview;
    ASSERT_EQ(grid, ZkTranslator->findChild<QTableWidget *>("Localesview"));
    ASSERT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Sprache(Land)");
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "Währung");
    ASSERT_EQ(grid->rowCount(), 3);
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return cells.join('|');
    };
    EXPECT_EQ(row(0), "Deutsch (Deutschland)|1031|DEU|0|€|1252");
    // Listed by file name: 1031, NATIVE, abc.
    EXPECT_EQ(row(1), "Native|0||||");
    EXPECT_EQ(row(2), "|||||");  // abc: no locale

    // A double click on the grid ends the dialog with OK, Escape with abort.
    ZkTranslator->open();
    ZkTranslator->LocalesviewDblClick();
    EXPECT_EQ(ZkTranslator->result(), 1);
    ZkTranslator->open();
    ZkTranslator->reject();
    EXPECT_EQ(ZkTranslator->result(), 3);
}

// The start-up of the administration program applies the configured language through the
// translator and the library's texts are translated from then on.
TEST_F(TranslatorTest, StartUpAppliesTheConfiguredLanguage)
{
    folder.writeIni("[PROGRAMM]\r\nLanguage=1033\r\n");
    folder.writeFile("Resource/1033.lng", "[Global]\r\nFRAGE=Question\r\n");
    folder.enter();
    ZKInitOptions o;
    o.programFile = "/opt/reri/bin/perivane";
    o.arguments = QStringList{"x"};
    o.configuredLanguage = true;
    o.applyLanguage = ApplyConfiguredLanguage;
    ASSERT_TRUE(ZKInit(o));
    ASSERT_NE(ZkTranslator, nullptr);
    EXPECT_EQ(LanguageId, 1033);
    EXPECT_EQ(ZkTranslator->LangManager.folder(), Resourcepath + "/");
    EXPECT_EQ(Translate("Frage", true), "Question");
    ZKFinalize();
}
