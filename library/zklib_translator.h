#pragma once
// The user-interface language of the administration program: the language selection window
// (which also holds the language files), the language switch at start-up and the translation
// of the library's fixed texts through language files.
//
// Language files lie in Resourcepath, one per language, named by the decimal language id and
// ".lng" (German: 1031.lng); "native.lng" stands for the untranslated texts. They are
// Windows-1252 INI files; section "Global" maps MakeTextKey(text) to the translated text. A value
// is written in double quotes when it begins or ends with a blank, begins with a quote or holds
// control characters; inside quotes "\\", "\"", "\n", "\r" and "\t" are escapes.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QPushButton;
class QTableWidget;

namespace platform {
class MemIniFile;
}

// The language files of one folder and the current one among them.
class TLanguageFiles {
public:
    TLanguageFiles();
    ~TLanguageFiles();

    // Lists the ".lng" files of the folder (names without extension, sorted). The current
    // language stays when it is listed there; otherwise the first listed one, or none.
    void setFolder(const QString &folder);
    QString folder() const { return folder_; }
    const QStringList &languages() const { return languages_; }
    // Makes a listed language the current one; a name that is not listed is ignored.
    void setCurrentLanguage(const QString &name);
    QString currentLanguage() const { return current_; }
    bool loaded() const { return file_ != nullptr; }

    // A key of a section of the current language file; def when there is none or no file.
    QString read(const QString &section, const QString &key, const QString &def) const;
    // Writes the key and saves the file; nothing when no file is loaded.
    void write(const QString &section, const QString &key, const QString &value);

    // The file's form of a value and back.
    static QString quoteValue(const QString &value);
    static QString unquoteValue(const QString &stored);

private:
    void load();

    QString folder_;
    QStringList languages_;
    QString current_;
    std::unique_ptr<platform::MemIniFile> file_;
};

// The language selection window. The program creates it at start-up and keeps it for the
// language files; it is never shown.
class TZkTranslator : public QDialog {
    Q_OBJECT
public:
    explicit TZkTranslator(QWidget *parent = nullptr);
    ~TZkTranslator() override;

    QPushButton *OKBtn = nullptr;
    QPushButton *ESCBtn = nullptr;
    QTableWidget *Localesview = nullptr;
    TLanguageFiles LangManager;

    // Activates the language: language files, the windows' character set, chart texts.
    void SetLanguage(int languageId);

    // Information on a language id from the system's locale list; 0 or empty when the id is
    // no supported locale.
    static uint8_t LanguageCharset(uint16_t languageId);
    static int LanguageCodePage(uint16_t languageId);
    static QString LanguageCurrency(uint16_t languageId);
    static QString LanguageAbbreviation(uint16_t languageId);
    static QString LanguageName(uint16_t languageId);

    // Lists the language files of Resourcepath in the grid.
    void FormCreate();
    void LocalesviewDblClick();

public slots:
    void reject() override;  // Escape: the cancel button's result (abort)
};

// The language window, absent until the start-up of the administration program creates it.
extern TZkTranslator *ZkTranslator;

// The windows' character set is kept as this dynamic property of every window and of its
// direct child widgets (the text rendering itself is Unicode throughout).
inline constexpr const char *kFontCharsetProperty = "fontCharset";

// The chart library's texts: its editor language (primary language id) and the languages of
// its texts and of its diagram and tree editor texts (English language names).
struct TChartTexts {
    int EditorLanguage = 7;
    QString Language = QStringLiteral("German");
    QString DiagramLanguage;  // empty: left as they were
};
extern TChartTexts ChartTexts;
void SetChartLanguage();
void SetChartToolsLanguage();

// The translating form of Translate (installed with SetTranslateFunction): the text in the
// current language file, else the text itself; a missing or empty entry is added with the text
// when add is true.
QString TranslateByLanguageFile(const QString &text, bool add);

// The start-up's language step for the administration program: creates ZkTranslator when
// absent, applies the language and installs the translating Translate.
void ApplyConfiguredLanguage(int languageId);
