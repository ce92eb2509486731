/*
 * Chooses the user-interface language from language files and translates texts through them.
 * TLanguageFiles lists the .lng files of a folder, each named by a Windows locale id, and keeps
 * the current one in memory for keyed reads and writes. TZkTranslator is the selection dialog that
 * lists those files with data from the built-in locale table, and its SetLanguage switches the
 * file, a font character set property and the chart texts. ApplyConfiguredLanguage creates the
 * single global ZkTranslator and registers TranslateByLanguageFile, which returns texts unchanged
 * while ZkTranslator is null.
 */
#include "zklib_translator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

#include "platform/memini.h"
#include "zkinit.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "zklib_str.h"

// Set by ApplyConfiguredLanguage and cleared by the destructor of the instance it points to.
TZkTranslator *ZkTranslator = nullptr;
// Filled by SetChartLanguage and SetChartToolsLanguage from the primary language of LanguageId.
TChartTexts ChartTexts;

namespace {

// The only section TranslateByLanguageFile reads and writes.
const QString kGlobal = QStringLiteral("Global");

// ---- The system's locale list ----
// The locales the system knows by their Windows locale id: the name in the user's language
// (German), the abbreviated language name, the default ANSI code page, and the locale whose
// currency symbol applies.
struct LocaleInfo {
    // Matched both against the language ids passed in and against the .lng file names in decimal
    // form.
    uint32_t id;
    const char *name;  // UTF-8
    const char *abbreviation;
    int codePage;      // 0: the language has no ANSI code page (Unicode only)
    QLocale::Language language;
    QLocale::Territory territory;
};

// Ids missing here give empty texts or zero from every TZkTranslator::Language function.
const std::array kLocales = {
    LocaleInfo{1025, "Arabisch (Saudi-Arabien)", "ARA", 1256, QLocale::Arabic, QLocale::SaudiArabia},
    LocaleInfo{1026, "Bulgarisch (Bulgarien)", "BGR", 1251, QLocale::Bulgarian, QLocale::Bulgaria},
    LocaleInfo{1027, "Katalanisch (Katalanisch)", "CAT", 1252, QLocale::Catalan, QLocale::Spain},
    LocaleInfo{1028, "Chinesisch (Taiwan)", "CHT", 950, QLocale::Chinese, QLocale::Taiwan},
    LocaleInfo{1029, "Tschechisch (Tschechische Republik)", "CSY", 1250, QLocale::Czech, QLocale::CzechRepublic},
    LocaleInfo{1030, "Dänisch (Dänemark)", "DAN", 1252, QLocale::Danish, QLocale::Denmark},
    LocaleInfo{1031, "Deutsch (Deutschland)", "DEU", 1252, QLocale::German, QLocale::Germany},
    LocaleInfo{1032, "Griechisch (Griechenland)", "ELL", 1253, QLocale::Greek, QLocale::Greece},
    LocaleInfo{1033, "Englisch (USA)", "ENU", 1252, QLocale::English, QLocale::UnitedStates},
    LocaleInfo{1035, "Finnisch (Finnland)", "FIN", 1252, QLocale::Finnish, QLocale::Finland},
    LocaleInfo{1036, "Französisch (Frankreich)", "FRA", 1252, QLocale::French, QLocale::France},
    LocaleInfo{1037, "Hebräisch (Israel)", "HEB", 1255, QLocale::Hebrew, QLocale::Israel},
    LocaleInfo{1038, "Ungarisch (Ungarn)", "HUN", 1250, QLocale::Hungarian, QLocale::Hungary},
    LocaleInfo{1040, "Italienisch (Italien)", "ITA", 1252, QLocale::Italian, QLocale::Italy},
    LocaleInfo{1041, "Japanisch (Japan)", "JPN", 932, QLocale::Japanese, QLocale::Japan},
    LocaleInfo{1042, "Koreanisch (Korea)", "KOR", 949, QLocale::Korean, QLocale::SouthKorea},
    LocaleInfo{1043, "Niederländisch (Niederlande)", "NLD", 1252, QLocale::Dutch, QLocale::Netherlands},
    LocaleInfo{1044, "Norwegisch, Bokmål (Norwegen)", "NOR", 1252, QLocale::NorwegianBokmal, QLocale::Norway},
    LocaleInfo{1045, "Polnisch (Polen)", "PLK", 1250, QLocale::Polish, QLocale::Poland},
    LocaleInfo{1046, "Portugiesisch (Brasilien)", "PTB", 1252, QLocale::Portuguese, QLocale::Brazil},
    LocaleInfo{1048, "Rumänisch (Rumänien)", "ROM", 1250, QLocale::Romanian, QLocale::Romania},
    LocaleInfo{1049, "Russisch (Russland)", "RUS", 1251, QLocale::Russian, QLocale::Russia},
    LocaleInfo{1050, "Kroatisch (Kroatien)", "HRV", 1250, QLocale::Croatian, QLocale::Croatia},
    LocaleInfo{1051, "Slowakisch (Slowakei)", "SKY", 1250, QLocale::Slovak, QLocale::Slovakia},
    LocaleInfo{1053, "Schwedisch (Schweden)", "SVE", 1252, QLocale::Swedish, QLocale::Sweden},
    LocaleInfo{1054, "Thai (Thailand)", "THA", 874, QLocale::Thai, QLocale::Thailand},
    LocaleInfo{1055, "Türkisch (Türkei)", "TRK", 1254, QLocale::Turkish, QLocale::Turkey},
    LocaleInfo{1057, "Indonesisch (Indonesien)", "IND", 1252, QLocale::Indonesian, QLocale::Indonesia},
    LocaleInfo{1058, "Ukrainisch (Ukraine)", "UKR", 1251, QLocale::Ukrainian, QLocale::Ukraine},
    LocaleInfo{1060, "Slowenisch (Slowenien)", "SLV", 1250, QLocale::Slovenian, QLocale::Slovenia},
    LocaleInfo{1061, "Estnisch (Estland)", "ETI", 1257, QLocale::Estonian, QLocale::Estonia},
    LocaleInfo{1062, "Lettisch (Lettland)", "LVI", 1257, QLocale::Latvian, QLocale::Latvia},
    LocaleInfo{1063, "Litauisch (Litauen)", "LTH", 1257, QLocale::Lithuanian, QLocale::Lithuania},
    LocaleInfo{1065, "Persisch (Iran)", "FAR", 1256, QLocale::Persian, QLocale::Iran},
    LocaleInfo{1066, "Vietnamesisch (Vietnam)", "VIT", 1258, QLocale::Vietnamese, QLocale::Vietnam},
    LocaleInfo{1081, "Hindi (Indien)", "HIN", 0, QLocale::Hindi, QLocale::India},
    LocaleInfo{2052, "Chinesisch (Volksrepublik China)", "CHS", 936, QLocale::Chinese, QLocale::China},
    LocaleInfo{2055, "Deutsch (Schweiz)", "DES", 1252, QLocale::German, QLocale::Switzerland},
    LocaleInfo{2057, "Englisch (Großbritannien)", "ENG", 1252, QLocale::English, QLocale::UnitedKingdom},
    LocaleInfo{2070, "Portugiesisch (Portugal)", "PTG", 1252, QLocale::Portuguese, QLocale::Portugal},
    LocaleInfo{2074, "Serbisch (Lateinisch, Serbien)", "SRL", 1250, QLocale::Serbian, QLocale::Serbia},
    LocaleInfo{3079, "Deutsch (Österreich)", "DEA", 1252, QLocale::German, QLocale::Austria},
    LocaleInfo{3082, "Spanisch (Spanien)", "ESN", 1252, QLocale::Spanish, QLocale::Spain},
    LocaleInfo{3098, "Serbisch (Kyrillisch, Serbien)", "SRB", 1251, QLocale::Serbian, QLocale::Serbia},
};

// The code page of the system's ANSI texts (the stand's German systems).
constexpr int kSystemCodePage = 1252;

// Linear search; the 16-bit id widens for the compare with the 32-bit field, and nullptr means
// unknown.
const LocaleInfo *findLocale(uint16_t id)
{
    for (const LocaleInfo &l : kLocales)
        if (l.id == id)
            return &l;
    return nullptr;
}

// The font character set that belongs to an ANSI code page; -1 for none.
int charsetOfCodePage(int codePage)
{
    switch (codePage) {
    case 1252: return 0;    // ANSI
    case 1250: return 238;  // Eastern Europe
    case 1251: return 204;  // Russian
    case 1253: return 161;  // Greek
    case 1254: return 162;  // Turkish
    case 1255: return 177;  // Hebrew
    case 1256: return 178;  // Arabic
    case 1257: return 186;  // Baltic
    case 1258: return 163;  // Vietnamese
    case 874: return 222;   // Thai
    case 932: return 128;   // Shift-JIS
    case 936: return 134;   // GB2312
    case 949: return 129;   // Hangul
    case 950: return 136;   // Big5
    case 1361: return 130;  // Johab
    default: return -1;
    }
}

// ---- Chart texts by primary language ----
struct ChartEntry {
    // The locale id modulo 1024, e.g. 3082 gives 10.
    int primary;
    const char *language;
    // The name SetChartToolsLanguage uses; many entries fall back to German here.
    const char *toolsLanguage;
    // When true, SetChartToolsLanguage also copies its language into DiagramLanguage.
    bool diagramTexts;
};

const std::array kChartLanguages = {
    ChartEntry{1, "Arabic", "German", false},        ChartEntry{3, "Catalan", "Catalan", false},
    ChartEntry{4, "Chinese", "Chinese", false},      ChartEntry{6, "Danish", "Danish", false},
    ChartEntry{8, "Greek", "German", false},         ChartEntry{9, "English", "English", true},
    ChartEntry{10, "Spanish", "Spanish", true},      ChartEntry{11, "Finnish", "German", false},
    ChartEntry{12, "French", "French", false},       ChartEntry{13, "Hebrew", "German", false},
    ChartEntry{14, "Hungarian", "Hungarian", false}, ChartEntry{16, "Italian", "Italian", false},
    ChartEntry{17, "Japanese", "Japanese", false},   ChartEntry{18, "Korean", "German", false},
    ChartEntry{19, "Dutch", "Dutch", false},         ChartEntry{20, "Norwegian", "Norwegian", false},
    ChartEntry{21, "Polish", "Polish", true},        ChartEntry{22, "Portuguese", "Portuguese", false},
    ChartEntry{24, "Romanian", "German", false},     ChartEntry{25, "Russian", "Russian", false},
    ChartEntry{26, "Serbian", "German", false},      ChartEntry{27, "Slovak", "German", false},
    ChartEntry{29, "Swedish", "Swedish", true},      ChartEntry{31, "Turkish", "Turkish", false},
    ChartEntry{33, "Indonesian", "German", false},   ChartEntry{34, "Ukrainian", "German", false},
    ChartEntry{36, "Slovenian", "Slovenian", false}, ChartEntry{41, "Farsi", "German", false},
};

// nullptr for primaries not listed, such as 7 from 1031 or 2055; the callers then use "German".
const ChartEntry *chartEntry(int primary)
{
    for (const ChartEntry &e : kChartLanguages)
        if (e.primary == primary)
            return &e;
    return nullptr;
}

}  // namespace

// ---- Language files ----

TLanguageFiles::TLanguageFiles() = default;
TLanguageFiles::~TLanguageFiles() = default;

void TLanguageFiles::setFolder(const QString &folder)
{
    folder_ = folder;
    languages_.clear();
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
    for (const QFileInfo &f : files)
        if (f.suffix() == QLatin1String("lng"))
            languages_ << f.completeBaseName();
    // The current language survives a rescan when its file is still there; otherwise the first
    // listed file is taken, or none when the folder has no language files.
    if (!languages_.contains(current_))
        current_ = languages_.isEmpty() ? QString() : languages_.first();
    // Loads even when the language did not change, so the file is read again from disk.
    load();
}

void TLanguageFiles::setCurrentLanguage(const QString &name)
{
    // Names without a listed file are ignored and leave the current file loaded.
    if (!languages_.contains(name))
        return;
    current_ = name;
    load();
}

void TLanguageFiles::load()
{
    file_.reset();
    // With no current language no file is loaded, and read then gives the default for every key.
    if (current_.isEmpty())
        return;
    file_ = std::make_unique<platform::MemIniFile>(QDir(folder_).filePath(current_ + QStringLiteral(".lng")));
}

QString TLanguageFiles::read(const QString &section, const QString &key, const QString &def) const
{
    // valueExists separates a missing key from an empty value, so only missing keys give def.
    if (!file_ || !file_->valueExists(section, key))
        return def;
    return unquoteValue(file_->readString(section, key, QString()));
}

void TLanguageFiles::write(const QString &section, const QString &key, const QString &value)
{
    if (!file_)
        return;
    file_->writeString(section, key, quoteValue(value));
    // Every single write saves the whole file.
    file_->save();
}

QString TLanguageFiles::quoteValue(const QString &value)
{
    // Quotes only when plain storage would lose data: a leading quote, blanks at either end, or
    // control characters. Example: " a" is kept in quotes with its blank, and a line break inside
    // a value is stored as backslash and n.
    bool needsQuotes = value.startsWith(u'"') || value.startsWith(u' ') || value.endsWith(u' ');
    for (const QChar c : value)
        if (c.unicode() < 0x20)
            needsQuotes = true;
    if (!needsQuotes)
        return value;
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out + u'"';
}

QString TLanguageFiles::unquoteValue(const QString &stored)
{
    // Texts without surrounding quotes come back unchanged, so values quoteValue left plain, like
    // x"y, round-trip as well.
    if (stored.size() < 2 || !stored.startsWith(u'"') || !stored.endsWith(u'"'))
        return stored;
    QString out;
    const QString inner = stored.mid(1, stored.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const QChar e = inner.at(++i);
        switch (e.unicode()) {
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        default: out += e;  // "\\", "\"" and any other escaped character stand for themselves
        }
    }
    return out;
}

// ---- The language window ----

TZkTranslator::TZkTranslator(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZkTranslator"));
    setWindowTitle(QStringLiteral("Sprachauswahl"));
    // A tool window with a title bar only, without close or size buttons, so it is left through
    // its buttons or Esc.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(504, 242);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    Localesview = new QTableWidget(0, 6, this);
    Localesview->setObjectName(QStringLiteral("Localesview"));
    Localesview->setHorizontalHeaderLabels({QStringLiteral("Sprache(Land)"), QStringLiteral("LCID"),
                                            QStringLiteral("Lng"), QStringLiteral("Charset"),
                                            QStringLiteral("Währung"), QStringLiteral("Codepage")});
    const int widths[] = {95, 38, 32, 56, 63, 207};
    for (int c = 0; c < 6; ++c)
        Localesview->setColumnWidth(c, widths[c]);
    Localesview->verticalHeader()->hide();
    Localesview->verticalHeader()->setDefaultSectionSize(21);
    Localesview->setSelectionBehavior(QAbstractItemView::SelectRows);
    Localesview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont gridFont(QStringLiteral("Tahoma"));
    gridFont.setPixelSize(11);
    Localesview->setFont(gridFont);
    // A double-click on any cell acts as a click on OK.
    connect(Localesview, &QTableWidget::cellDoubleClicked, this, [this] { LocalesviewDblClick(); });

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // OK ends the dialog with 1 and Abbrechen with 3; reject also gives 3, so Esc reports the same
    // code as the cancel button.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    ESCBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    connect(ESCBtn, &QPushButton::clicked, this, [this] { done(3); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(ESCBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Localesview);
    layout->addLayout(buttons);

    // The language files as the window was designed: the resource folder, German (1031).
    LangManager.setFolder(Resourcepath + u'/');
    // Takes effect only when 1031.lng is in the folder.
    LangManager.setCurrentLanguage(QStringLiteral("1031"));
    // FormCreate scans the folder again; the language set just before is kept because it is still
    // listed.
    FormCreate();
}

TZkTranslator::~TZkTranslator()
{
    // Clears the global only when it points at this instance.
    if (ZkTranslator == this)
        ZkTranslator = nullptr;
}

void TZkTranslator::reject()
{
    done(3);
}

void TZkTranslator::FormCreate()
{
    LangManager.setFolder(Resourcepath + u'/');
    const QStringList &languages = LangManager.languages();
    // One row per language file in name order; a file named neither "native" nor a listed id gets
    // a row with no items.
    Localesview->setRowCount(int(languages.size()));
    for (int row = 0; row < languages.size(); ++row) {
        const QString &name = languages.at(row);
        auto set = [&](int column, const QString &text) {
            Localesview->setItem(row, column, new QTableWidgetItem(text));
        };
        // "native", in any letter case, gets id 0 and no locale data.
        if (name.compare(QLatin1String("native"), Qt::CaseInsensitive) == 0) {
            set(1, QStringLiteral("0"));
            set(0, QStringLiteral("Native"));
            continue;
        }
        for (const LocaleInfo &l : kLocales) {
            // File names are compared with the id in decimal, so "01031" would not match.
            if (QString::number(l.id) != name)
                continue;
            const uint16_t id = uint16_t(l.id);
            set(1, QString::number(id));
            set(0, LanguageName(id));
            set(2, LanguageAbbreviation(id));
            set(3, QString::number(LanguageCharset(id)));
            set(4, LanguageCurrency(id));
            set(5, QString::number(LanguageCodePage(id)));
            break;
        }
    }
}

void TZkTranslator::LocalesviewDblClick()
{
    OKBtn->click();
}

uint8_t TZkTranslator::LanguageCharset(uint16_t languageId)
{
    const LocaleInfo *l = findLocale(languageId);
    if (!l)
        return 0;
    // Example: 1049 has code page 1251 and gives 204; Hindi, 1081, has code page 0, so the system
    // code page 1252 gives 0. Unknown ids give 0.
    int charset = charsetOfCodePage(l->codePage);
    if (charset < 0)
        charset = charsetOfCodePage(kSystemCodePage);
    return uint8_t(charset < 0 ? 1 : charset);
}

int TZkTranslator::LanguageCodePage(uint16_t languageId)
{
    const LocaleInfo *l = findLocale(languageId);
    // 0 both for unknown ids and for locales without an ANSI code page.
    return l ? l->codePage : 0;
}

QString TZkTranslator::LanguageCurrency(uint16_t languageId)
{
    const LocaleInfo *l = findLocale(languageId);
    // The symbol comes from Qt's locale data for the listed language and territory, not from the
    // system's settings.
    return l ? QLocale(l->language, l->territory).currencySymbol() : QString();
}

QString TZkTranslator::LanguageAbbreviation(uint16_t languageId)
{
    const LocaleInfo *l = findLocale(languageId);
    return l ? QString::fromLatin1(l->abbreviation) : QString();
}

QString TZkTranslator::LanguageName(uint16_t languageId)
{
    const LocaleInfo *l = findLocale(languageId);
    return l ? QString::fromUtf8(l->name) : QString();
}

void TZkTranslator::SetLanguage(int languageId)
{
    // When no file exists for the id, the old file stays loaded while LanguageId, the charset
    // property and the chart texts still change.
    const uint8_t charset = LanguageCharset(uint16_t(languageId));
    LanguageId = languageId;
    LangManager.setCurrentLanguage(QString::number(languageId));
    // Only top-level widgets and their direct children get the property; deeper widgets keep their
    // earlier value.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        window->setProperty(kFontCharsetProperty, int(charset));
        for (QObject *child : window->children())
            if (child->isWidgetType())
                child->setProperty(kFontCharsetProperty, int(charset));
    }
    SetChartLanguage();
    // Runs after SetChartLanguage and overwrites its Language, so the tools language is what
    // ChartTexts keeps.
    SetChartToolsLanguage();
}

// ---- Chart texts ----

void SetChartLanguage()
{
    // The low ten bits are the primary language, e.g. 1031 and 2055 both give 7.
    const int primary = LanguageId % 1024;
    ChartTexts.EditorLanguage = primary;
    const ChartEntry *e = chartEntry(primary);
    ChartTexts.Language = QString::fromLatin1(e ? e->language : "German");
}

void SetChartToolsLanguage()
{
    const int primary = LanguageId % 1024;
    ChartTexts.EditorLanguage = primary;
    const ChartEntry *e = chartEntry(primary);
    ChartTexts.Language = QString::fromLatin1(e ? e->toolsLanguage : "German");
    // Only English, Spanish, Polish and Swedish set DiagramLanguage; for the others it keeps its
    // earlier value.
    if (e && e->diagramTexts)
        ChartTexts.DiagramLanguage = ChartTexts.Language;
}

// ---- Translation ----

QString TranslateByLanguageFile(const QString &text, bool add)
{
    QString result = text;
    if (text.isEmpty() || !ZkTranslator)
        return result;
    // Keys come from MakeTextKey, so texts differing only in ASCII case or in dropped characters
    // share one translation.
    const QString key = MakeTextKey(text);
    const QString translated = ZkTranslator->LangManager.read(kGlobal, key, QString());
    // An entry stored empty counts as untranslated, so the text comes back and, with add, is
    // written under its key again.
    if (!translated.isEmpty())
        return translated;
    // No translation: the text itself, also when it is not to be added (an empty caption or
    // title would help nobody).
    if (add)
        ZkTranslator->LangManager.write(kGlobal, key, text);
    return result;
}

void ApplyConfiguredLanguage(int languageId)
{
    // Created only once; later calls reuse the dialog and just switch the language.
    if (!ZkTranslator)
        ZkTranslator = new TZkTranslator();
    ZkTranslator->SetLanguage(languageId);
    SetTranslateFunction(TranslateByLanguageFile);
}
