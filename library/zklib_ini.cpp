#include "zklib_ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/msgbox.h"
#include "platform/textcodec.h"
#include "zklib_logging.h"
#include "zklib_str.h"

#ifndef RERI_VERSION_TEXT
#define RERI_VERSION_TEXT ""
#endif
#ifndef RERI_PRODUCT_NAME
#define RERI_PRODUCT_NAME ""
#endif

// ---- Program-wide globals ----
QString Programmname;
QString AppPath;
QString ZKSOFTPath;
QString Configpath;
QString IniFilename;
bool AppClosing = false;
bool ProgramEnding = false;
bool DebugIDE = false;
bool DebugModus = false;
bool DebugSQL = false;
bool COM_Logging = false;
// The performance counter counts nanoseconds; the start-up sets both again from its frequency.
double TicksPerUs = 1000.0;
int64_t TicksPerMs = 1000000;

QString Datapath, Exportpath, CommonfilePath, CommonAppPath, Reportspath, Scriptspath, Temppath,
    Defaultspath, Resourcepath, Ramdiskpath, Archivpath, Screenshots;
QString Produkinfo, Buildinfo, produkname, KundenInfo, Projekt;
int Hintdauer = -1;

TPersonal Personal{QString(), QString(), QStringLiteral("STANDARD")};

namespace {

std::unique_ptr<platform::MemIniFile> g_ini;
UpdateFileHook g_updateHook = nullptr;
KeyboardResetHook g_keyboardResetHook = nullptr;
// The box "Fehler beim Öffnen von" is shown once in a program run.
bool g_openErrorShown = false, g_openErrorLogged = false;

// ---- The variable store ----

// Names are ordered by their ASCII upper-case form, code unit by code unit.
bool lessName(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

std::vector<NamedVariable>::iterator lowerBound(std::vector<NamedVariable> &v, const QString &name)
{
    return std::lower_bound(v.begin(), v.end(), name,
                            [](const NamedVariable &e, const QString &n) { return lessName(e.name, n); });
}

void putVariable(std::vector<NamedVariable> &v, const QString &name, const QVariant &value, bool builtin,
                 bool forceBuiltin, uint16_t tag)
{
    auto it = lowerBound(v, name);
    if (it != v.end() && SameText(it->name, name)) {
        it->var.Value = value;
        it->var.Tag = tag;
        if (forceBuiltin)
            it->var.Builtin = true;
        return;
    }
    v.insert(it, NamedVariable{name, TVarObject{value, builtin, tag}});
}

// The store is created at its first use, and its creation adds the current user's variables
// first, so that they exist before anything else is stored, whichever unit touches the store
// first (the start-up needs no separate call for it).
std::vector<NamedVariable> &store()
{
    static std::vector<NamedVariable> s = [] {
        std::vector<NamedVariable> v;
        putVariable(v, QStringLiteral("USER.Name"), Personal.Name, true, false, 0);
        putVariable(v, QStringLiteral("USER.Fullname"), Personal.Fullname, true, false, 0);
        putVariable(v, QStringLiteral("USER.Profil"), Personal.Profil, true, false, 0);
        return v;
    }();
    return s;
}

// ---- Settings object helpers ----

platform::MemIniFile &openedObject()
{
    OpenIni();
    if (!g_ini)
        throw IniError("settings file not open: " + IniFilename.toStdString());
    return *g_ini;
}

// Keys above every section header belong to no section: a section without a name is never read
// (its reads give the default) nor written.
bool unnamed(const QString &section)
{
    return section.isEmpty();
}

// A save that failed after the last one that succeeded has been logged: while an account may
// not write the file, every write-back would log the same again.
bool g_saveFailureLogged = false;
// The box of a failed close has been shown: once until a save succeeds again.
bool g_closeFailureShown = false;

// Saves the copy; a failure goes into the log (once until a save succeeds again) and is
// otherwise ignored: the program goes on with the settings it holds.
bool saveCopy(platform::MemIniFile &ini)
{
    if (ini.save()) {
        g_saveFailureLogged = false;
        g_closeFailureShown = false;
        return true;
    }
    if (!g_saveFailureLogged) {
        g_saveFailureLogged = true;
        WriteLog(QStringLiteral("ErrInfo"), QStringLiteral("Fehler beim Speichern von ") + ini.fileName() +
                                                QStringLiteral(": ") + SettingsFileProblem(ini.fileName(), true));
    }
    return false;
}

// Writes one key into the copy and saves the whole copy; errors are ignored.
void writeAndSave(platform::MemIniFile &ini, const QString &section, const QString &key, const QString &value)
{
    if (unnamed(section))
        return;
    try {
        ini.writeString(section, key, value);
        saveCopy(ini);
    } catch (...) {
    }
}

// A signed 32-bit decimal integer, blanks in front and behind allowed; false for anything else.
bool parseInt(const QString &text, int *value)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == u' ')
        ++b;
    while (e > b && text.at(e - 1) == u' ')
        --e;
    const QString rest = text.mid(b, e - b);
    if (rest.isEmpty())
        return false;
    for (qsizetype k = 0; k < rest.size(); ++k) {
        const QChar c = rest.at(k);
        const bool sign = k == 0 && (c == u'+' || c == u'-');
        if (!sign && !(c >= u'0' && c <= u'9'))
            return false;
    }
    bool ok = false;
    const int v = rest.toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

int readIntegerOn(platform::MemIniFile &ini, const QString &section, const QString &key, int def)
{
    if (unnamed(section))
        return def;
    const QString defText = QString::number(def);
    QString text = ini.readString(section, key, defText);
    int value = def;
    if (!parseInt(text, &value)) {
        value = def;
        text = defText;
    }
    if (text == defText)
        writeAndSave(ini, section, key, text);
    return value;
}

// The general decimal text of a double: up to 15 significant digits, the current decimal
// separator, an exponent as "E" + number for very small or large values.
QString generalFloatText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0)
        s = s.left(e) + u'E' + QString::number(s.mid(e + 1).toInt());
    s.replace(u'.', DecimalSeparator);
    return s;
}

QString chopSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString userLocation(QStandardPaths::StandardLocation type)
{
    return chopSlash(QStandardPaths::writableLocation(type));
}

// The first of the system-wide places of a kind (the user's own place comes first in the list).
QString systemLocation(QStandardPaths::StandardLocation type, const QString &sub = QString())
{
    const QStringList all = QStandardPaths::standardLocations(type);
    return all.size() > 1 ? chopSlash(all.at(1) + sub) : QString();
}

// The user's templates folder of the XDG user folders, empty when none is configured.
QString xdgTemplatesFolder()
{
    QString text;
    if (!platform::readCp1252File(userLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs", &text))
        return QString();
    for (QString line : platform::splitLines(text)) {
        line = line.trimmed();
        if (!line.startsWith(QLatin1String("XDG_TEMPLATES_DIR=")))
            continue;
        QString v = line.mid(18);
        if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
            v = v.mid(1, v.size() - 2);
        v.replace(QLatin1String("$HOME"), QDir::homePath());
        return chopSlash(v);
    }
    return QString();
}

void setSystemPathVariables()
{
    const QString startMenu = userLocation(QStandardPaths::ApplicationsLocation);
    const QString commonStartMenu = systemLocation(QStandardPaths::ApplicationsLocation);
    // The Windows folders and their counterparts here (empty: none):
    //   CommonFiles, ProgramFiles, Windows, WindowsSystem       -> empty
    //   Current                        -> the current working folder
    //   WindowsTemp                    -> the temporary folder (TMPDIR or /tmp)
    //   DesktopFolder, DesktopDirectoryFolder -> the XDG desktop folder
    //   ProgramsFolder, StartmenuFolder -> the user's applications folder (~/.local/share/applications)
    //   PersonalFolder                 -> the XDG documents folder
    //   StartupFolder                  -> the user's XDG autostart folder (~/.config/autostart)
    //   FontsFolder                    -> the user's fonts folder
    //   CommonStartmenuFolder, CommonProgramsFolder -> the first system applications folder
    //   CommonStartupFolder            -> the first system XDG autostart folder (/etc/xdg/autostart)
    //   CommonAppdataFolder            -> the first system data folder (/usr/local/share)
    //   AppdataFolder                  -> the user's data folder (~/.local/share)
    //   TemplatesFolder                -> the XDG templates folder of user-dirs.dirs
    //   InternetCacheFolder            -> the user's cache folder (~/.cache)
    //   ProfileFolder                  -> the home folder
    //   FavoritesFolder, RecentFolder, SendToFolder, NethoodFolder,
    //   CommonDesktopdirectoryFolder, PrinthoodFolder, CommonFavoritesFolder,
    //   CookiesFolder, HistoryFolder   -> empty
    const std::pair<const char *, QString> folders[] = {
        {"CommonFiles", QString()},
        {"Current", chopSlash(QDir::currentPath())},
        {"ProgramFiles", QString()},
        {"Windows", QString()},
        {"WindowsSystem", QString()},
        {"WindowsTemp", chopSlash(QDir::tempPath())},
        {"DesktopFolder", userLocation(QStandardPaths::DesktopLocation)},
        {"ProgramsFolder", startMenu},
        {"PersonalFolder", userLocation(QStandardPaths::DocumentsLocation)},
        {"FavoritesFolder", QString()},
        {"StartupFolder", userLocation(QStandardPaths::GenericConfigLocation) + "/autostart"},
        {"RecentFolder", QString()},
        {"SendToFolder", QString()},
        {"StartmenuFolder", startMenu},
        {"DesktopDirectoryFolder", userLocation(QStandardPaths::DesktopLocation)},
        {"NethoodFolder", QString()},
        {"FontsFolder", userLocation(QStandardPaths::FontsLocation)},
        {"CommonStartmenuFolder", commonStartMenu},
        {"CommonProgramsFolder", commonStartMenu},
        {"CommonStartupFolder", systemLocation(QStandardPaths::GenericConfigLocation, "/autostart")},
        {"CommonDesktopdirectoryFolder", QString()},
        {"CommonAppdataFolder", systemLocation(QStandardPaths::GenericDataLocation)},
        {"AppdataFolder", userLocation(QStandardPaths::GenericDataLocation)},
        {"PrinthoodFolder", QString()},
        {"CommonFavoritesFolder", QString()},
        {"TemplatesFolder", xdgTemplatesFolder()},
        {"InternetCacheFolder", userLocation(QStandardPaths::GenericCacheLocation)},
        {"CookiesFolder", QString()},
        {"HistoryFolder", QString()},
        {"ProfileFolder", chopSlash(QDir::homePath())},
    };
    for (const auto &[name, path] : folders)
        SetVariable(QStringLiteral("SystemPath.") + QLatin1String(name), path, true, 0);
}

QChar charFromCode(int code)
{
    return platform::fromCp1252(QByteArray(1, static_cast<char>(code & 0xFF))).at(0);
}

int codeOfChar(QChar c)
{
    return static_cast<unsigned char>(platform::toCp1252(QString(c)).at(0));
}

}  // namespace

// ---- Settings object ----

platform::MemIniFile *SettingsObject()
{
    return g_ini.get();
}

namespace {

// The account this process runs as: its name, or its number when it has none.
QString accountName()
{
    const uid_t uid = ::geteuid();
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// The mode as ls -l shows it: the kind, then the owner's, group's and others' rights with the
// set-id and sticky bits (s, S, t, T).
QString lsMode(mode_t m)
{
    QString t = S_ISDIR(m) ? QStringLiteral("d") : S_ISLNK(m) ? QStringLiteral("l") : QStringLiteral("-");
    const auto triple = [&](mode_t r, mode_t w, mode_t x, mode_t special, char on, char off) {
        t += (m & r) ? u'r' : u'-';
        t += (m & w) ? u'w' : u'-';
        if (m & special)
            t += QLatin1Char((m & x) ? on : off);
        else
            t += (m & x) ? u'x' : u'-';
    };
    triple(S_IRUSR, S_IWUSR, S_IXUSR, S_ISUID, 's', 'S');
    triple(S_IRGRP, S_IWGRP, S_IXGRP, S_ISGID, 's', 'S');
    triple(S_IROTH, S_IWOTH, S_IXOTH, S_ISVTX, 't', 'T');
    return t;
}

// "Eigentümer anna, Gruppe firebird, Rechte -rw-r--r--"
QString ownership(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    const QFileInfo info(path);
    const QString owner = info.owner().isEmpty() ? QString::number(st.st_uid) : info.owner();
    const QString group = info.group().isEmpty() ? QString::number(st.st_gid) : info.group();
    return QStringLiteral("Eigentümer %1, Gruppe %2, Rechte %3").arg(owner, group, lsMode(st.st_mode));
}

}  // namespace

QString SettingsFileProblem(const QString &fileName, bool writing)
{
    const QByteArray native = QFile::encodeName(fileName);
    const QString account = accountName();
    if (::access(native.constData(), F_OK) == 0) {
        if (::access(native.constData(), writing ? W_OK : R_OK) != 0)
            return QStringLiteral("Das Konto %1 darf die Datei nicht %2 (%3).")
                .arg(account, writing ? QStringLiteral("schreiben") : QStringLiteral("lesen"), ownership(fileName));
        if (!writing)
            return QStringLiteral("Die Datei kann nicht gelesen werden.");
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("Das Konto %1 darf im Ordner %2 keine Datei anlegen (%3).")
            .arg(account, folder, ownership(folder));
    return QStringLiteral("Die Datei kann nicht geschrieben werden (Datenträger voll?).");
}

void CreateSettingsObject()
{
    auto ini = std::make_unique<platform::MemIniFile>(IniFilename);
    if (ini->loadFailed())
        throw IniError("cannot read " + IniFilename.toStdString());
    g_ini = std::move(ini);
}

void ReleaseSettingsObject()
{
    g_ini.reset();
}

UpdateFileHook SetUpdateFileHook(UpdateFileHook hook)
{
    return std::exchange(g_updateHook, hook);
}

KeyboardResetHook SetKeyboardResetHook(KeyboardResetHook hook)
{
    return std::exchange(g_keyboardResetHook, hook);
}

bool SetOpenErrorShown(bool shown)
{
    g_openErrorLogged = g_saveFailureLogged = g_closeFailureShown = shown;
    return std::exchange(g_openErrorShown, shown);
}

void OpenIni()
{
    try {
        if (g_updateHook && QFileInfo::exists(Configpath + QStringLiteral("/UPDATE.INI")))
            g_updateHook();
        if (!g_ini)
            CreateSettingsObject();
    } catch (...) {
        // Logged and shown once in a program run: while the file cannot be read, every settings
        // access (each log line that needs the day's settings copy) would repeat it. The box
        // holds nothing (the program goes on, and nobody need be there to answer it) and is
        // never shown while the program ends.
        const QString text = QStringLiteral("Fehler beim Öffnen von ") + IniFilename;
        if (!g_openErrorLogged) {
            g_openErrorLogged = true;
            WriteLog(QStringLiteral("ErrInfo"), text + QStringLiteral(": ") + SettingsFileProblem(IniFilename, false));
        }
        if (!g_openErrorShown && !AppClosing && !ProgramEnding) {
            g_openErrorShown = true;
            platform::MessageRequest r;
            r.text = text;
            r.icon = platform::MsgIcon::Information;
            r.buttons = {platform::MsgButton::Ok};
            r.escapeAnswer = platform::MsgButton::Ok;
            platform::showMessageWithoutWaiting(r);
        }
    }
}

void CloseIni()
{
    if (!g_ini)
        return;
    if (!g_ini->save()) {
        // The settings object stays open and the program goes on with the settings it holds. The
        // failure goes into the log; the box holds nothing and nobody need answer it (a program
        // started where nobody attends it, by an account that may not write the file, still
        // does its work). It is shown once until a save succeeds again, never while the program
        // ends.
        const QString reason = SettingsFileProblem(IniFilename, true);
        const QString text = QStringLiteral("Fehler beim Schliessen von ") + IniFilename;
        const bool box = !g_closeFailureShown && !AppClosing && !ProgramEnding;
        g_closeFailureShown = g_closeFailureShown || box;
        g_saveFailureLogged = true;
        WriteLog(QStringLiteral("ErrInfo"), text + QStringLiteral(": ") + reason);
        if (box) {
            platform::MessageRequest r;
            r.text = text;
            r.icon = platform::MsgIcon::Question;
            r.buttons = {platform::MsgButton::Ok};
            r.escapeAnswer = platform::MsgButton::Ok;
            platform::showMessageWithoutWaiting(r);
        }
        return;
    }
    g_saveFailureLogged = false;
    g_closeFailureShown = false;
    g_ini.reset();
}

// ---- Reads and writes ----

QString ReadIniString(const QString &section, const QString &key, const QString &def, uint16_t tag)
{
    const QString sec = UpperAscii(section);
    if (unnamed(sec))
        return def;
    platform::MemIniFile &ini = openedObject();
    const QString text = ini.readString(sec, key, def);
    if (!text.isEmpty() && SameText(text, def))
        writeAndSave(ini, sec, key, text);
    SetIniVariable(sec, key, text, tag);
    return text;
}

QString ReadIniExpanded(const QString &section, const QString &key, const QString &def, uint16_t tag)
{
    const QString sec = UpperAscii(section);
    if (unnamed(sec))
        return ExpandMacros(def);
    platform::MemIniFile &ini = openedObject();
    const QString text = ExpandMacros(ini.readString(sec, key, def));
    if (!text.isEmpty() && SameText(text, def))
        writeAndSave(ini, sec, key, text);
    SetIniVariable(sec, key, text, tag);
    return text;
}

QString ReadIniPath(const QString &section, const QString &key, const QString &def, bool create, uint16_t tag)
{
    const QString text = ReadIniExpanded(section, key, def, tag);
    if (create && !text.isEmpty())
        QDir().mkpath(text);
    return text;
}

int ReadIniInteger(const QString &section, const QString &key, int def, uint16_t tag)
{
    const QString sec = UpperAscii(section);
    if (unnamed(sec))
        return def;
    const int value = readIntegerOn(openedObject(), sec, key, def);
    SetIniVariable(sec, key, value, tag);
    return value;
}

bool ReadIniBool(const QString &section, const QString &key, bool def, uint16_t tag)
{
    const QString sec = UpperAscii(section);
    if (unnamed(sec))
        return def;
    platform::MemIniFile &ini = openedObject();
    const QString defText = BoolToText(def);
    QString text = ini.readString(sec, key, defText);
    bool value = def;
    try {
        value = IsTrueText(text);
    } catch (...) {
        value = def;
        text = defText;
    }
    if (text == defText)
        writeAndSave(ini, sec, key, text);
    SetIniVariable(sec, key, value, tag);
    return value;
}

double ReadIniFloat(const QString &section, const QString &key, double def, uint16_t tag)
{
    const QString sec = UpperAscii(section);
    if (unnamed(sec))
        return def;
    platform::MemIniFile &ini = openedObject();
    const QString defText = generalFloatText(def);
    const QString text = ini.readString(sec, key, defText);
    double value = def;
    try {
        value = static_cast<double>(ParseFloat(text));
    } catch (...) {
        value = def;
    }
    if (text == defText)
        writeAndSave(ini, sec, key, text);
    SetIniVariable(sec, key, value, tag);
    return value;
}

bool WriteIniString(const QString &section, const QString &key, const QString &text)
{
    try {
        OpenIni();
        if (g_ini)
            writeAndSave(*g_ini, UpperAscii(section), key, text);
    } catch (...) {
    }
    return true;
}

bool WriteIniInteger(const QString &section, const QString &key, int value)
{
    return WriteIniString(section, key, QString::number(value));
}

bool WriteIniFloat(const QString &section, const QString &key, int decimals, double value)
{
    QString text;
    try {
        text = FormatFloatDec(decimals, value);
    } catch (...) {
        return true;
    }
    return WriteIniString(section, key, text);
}

int ReadStoreInteger(platform::MemIniFile &ini, const QString &section, const QString &key, int def)
{
    return readIntegerOn(ini, UpperAscii(section), key, def);
}

QString ReadStoreString(platform::MemIniFile &ini, const QString &section, const QString &key, const QString &def)
{
    const QString sec = UpperAscii(section);
    if (unnamed(sec))
        return TrimText(def);
    const QString text = ini.readString(sec, key, def);
    const QString trimmed = TrimText(text);
    if (!text.isEmpty() && SameText(text, def))
        writeAndSave(ini, sec, key, trimmed);
    return trimmed;
}

// ---- Named variables ----

void SetVariable(const QString &name, const QVariant &value, bool builtin, uint16_t tag)
{
    putVariable(store(), name, value, builtin, false, tag);
}

void SetIniVariable(const QString &section, const QString &key, const QVariant &value, uint16_t tag)
{
    putVariable(store(), section + u'.' + key, value, true, true, tag);
}

const std::vector<NamedVariable> &Variables()
{
    return store();
}

void SetVariables(std::vector<NamedVariable> variables)
{
    store() = std::move(variables);
}

const TVarObject *FindVariable(const QString &name)
{
    auto &s = store();
    auto it = lowerBound(s, name);
    return (it != s.end() && SameText(it->name, name)) ? &it->var : nullptr;
}

// Every variable whose name holds "PATH." is the macro "$" + the rest of its name after that
// "PATH." (upper case, at most 256 characters). The store is walked once, in its sorted order;
// each macro is replaced wherever it occurs (found without letter case) by its value, and the
// walk stops as soon as no "$" is left. Letter case of the text and of the values is kept.
//
// Termination: every variable is visited at most once per call, and a value that holds its own
// macro is inserted without being searched again (ReplaceAllText goes on behind it), so a macro
// naming itself, or two naming each other, is expanded one level and its "$" stays in the text.
// Values naming each other in a chain could still multiply the text's length at every visit:
// the walk also stops once the text is longer than kMaxExpandedLength characters.
bool ReplaceMacros(QString &text)
{
    constexpr qsizetype kMaxExpandedLength = 1 << 20;
    if (!text.contains(u'$'))
        return false;
    const QString incoming = text;
    for (const NamedVariable &e : store()) {
        const QString upperName = UpperAscii(e.name);
        const qsizetype p = upperName.indexOf(QLatin1String("PATH."));
        if (p < 0)
            continue;
        const QString rest = upperName.mid(p + 5, 256);
        if (rest.isEmpty())
            continue;
        text = ReplaceAllText(text, u'$' + rest, e.var.Value.toString());
        if (!text.contains(u'$') || text.size() > kMaxExpandedLength)
            break;
    }
    return text != incoming;
}

QString ExpandMacros(const QString &text)
{
    QString t = text;
    ReplaceMacros(t);
    return t;
}

// ---- Standard settings ----

void InitPathSetting(QString &pathGlobal, const QString &key, const QString &def)
{
    try {
        const QString text = ReadIniPath(QStringLiteral("PATH"), key, def, false, 0);
        pathGlobal = text;
        // A network path (beginning with "//") and a bare name get no folder; a folder that
        // cannot be created is accepted silently.
        if (text.contains(u'/') && !text.startsWith(QLatin1String("//")))
            QDir().mkpath(text);
    } catch (...) {
        platform::showMessage(QStringLiteral("Fehler Verzeichnis kann nicht erstellt werden"),
                              platform::MsgIcon::Question);
        throw StartupHalt{};
    }
}

namespace {

// Gives every tool tip of the application the configured display time, unless a widget chose
// its own: Qt keeps the duration per widget, so it is set on a widget before its first tool tip.
class ToolTipDuration : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && Hintdauer >= 0)
            if (auto *w = qobject_cast<QWidget *>(watched); w && w->toolTipDuration() < 0)
                w->setToolTipDuration(Hintdauer);
        return false;
    }
};

void applyToolTipDuration()
{
    static ToolTipDuration *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ToolTipDuration(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace

void InitSettings()
{
    const QString P = QStringLiteral("PROGRAMM");
    InitPathSetting(Datapath, QStringLiteral("Datapath"), AppPath + "/Data");
    InitPathSetting(Exportpath, QStringLiteral("Exportpath"), AppPath + "/Export");
    InitPathSetting(CommonfilePath, QStringLiteral("CommonfilePath"), ZKSOFTPath + "/Gemeinsame Dateien");
    InitPathSetting(CommonAppPath, QStringLiteral("CommonAppPath"), CommonfilePath + "/" + Programmname);
    InitPathSetting(Reportspath, QStringLiteral("Reportspath"), AppPath + "/Reports");
    InitPathSetting(Scriptspath, QStringLiteral("Scriptspath"), AppPath + "/Scripts");
    InitPathSetting(Temppath, QStringLiteral("Temppath"), AppPath + "/Temp");
    InitPathSetting(Defaultspath, QStringLiteral("Defaultspath"), AppPath + "/Defaults");
    InitPathSetting(Resourcepath, QStringLiteral("Resourcepath"), AppPath + "/Resource");
    InitPathSetting(Ramdiskpath, QStringLiteral("Ramdiskpath"), AppPath + "/Data");
    InitPathSetting(Archivpath, QStringLiteral("Archivpath"), AppPath + "/Archiv");
    InitPathSetting(Screenshots, QStringLiteral("Screenshots"), AppPath + "/Screenshots");

    try {
        DebugModus = ReadIniBool(P, QStringLiteral("DebugModus"), false);
        DebugSQL = ReadIniBool(P, QStringLiteral("DebugSQL"), false);
        COM_Logging = ReadIniBool(P, QStringLiteral("COM_Logging"), true);
        ReadIniInteger(P, QStringLiteral("Default_NKStellen"), 4);
        ReadIniBool(P, QStringLiteral("Fullscreen"), true);
        QRect area;
        if (qGuiApp)
            if (QScreen *screen = QGuiApplication::primaryScreen())
                area = screen->availableGeometry();
        ReadIniInteger(P, QStringLiteral("Screen_Height_Max"), area.height());
        ReadIniInteger(P, QStringLiteral("Screen_Width_Max"), area.width());
        DecimalSeparator = charFromCode(ReadIniInteger(P, QStringLiteral("CSV_Kommazeichen_Wert"),
                                                       codeOfChar(DecimalSeparator)));
        ListSeparator = charFromCode(ReadIniInteger(P, QStringLiteral("CSV_Trennzeichen_Wert"),
                                                    codeOfChar(ListSeparator)));
        ReadIniString(P, QStringLiteral("CSV_Dateierweiterung"), QStringLiteral("csv"));
        ReadIniString(P, QStringLiteral("MyDatetimeFormat"), QStringLiteral("DD.MM.YYYY hh:mm:ss"));
        ReadIniBool(P, QStringLiteral("Testmodus"), false);
        if (ReadIniBool(P, QStringLiteral("UseExterneProgramme"), false)
            && !(g_ini && g_ini->sectionExists(QStringLiteral("ExterneProgramme")))) {
            const QString E = QStringLiteral("EXTERNEPROGRAMME");
            const QString office = ZKSOFTPath + "/Programme/Microsoft Office/Office";
            ReadIniExpanded(E, QStringLiteral("MS-Word"), office + "/WINWORD.exe");
            ReadIniExpanded(E, QStringLiteral("MS-Word_PATH"), office);
            ReadIniExpanded(E, QStringLiteral("MS-EXCEL"), office + "/EXCEL.exe");
            ReadIniExpanded(E, QStringLiteral("MS-EXCEL_PATH"), office);
        }
        if (g_keyboardResetHook)
            g_keyboardResetHook();
    } catch (const StartupHalt &) {
        throw;
    } catch (...) {
        platform::showMessage(QStringLiteral("Fehler PathInit"), platform::MsgIcon::Question);
    }

    ReadIniString(P, QStringLiteral("Version"), QString());
    KundenInfo = ReadIniString(P, QStringLiteral("KundenProgrammHeader"), QStringLiteral("_"));
    if (KundenInfo == QLatin1String("_"))
        KundenInfo.clear();

    const QString version = QStringLiteral(RERI_VERSION_TEXT);
    const QString product = QStringLiteral(RERI_PRODUCT_NAME);
    Buildinfo = "build " + version;
    produkname = TrimText(product).isEmpty() ? Programmname : product;
    Produkinfo = produkname + " (build " + version + " kelbrand)";

    Projekt = ReadIniString(P, QStringLiteral("Projekt"), QStringLiteral("_"));
    if (Projekt == QLatin1String("_"))
        Projekt.clear();
    ReadIniExpanded(P, QStringLiteral("OemLogo"), QString());
    const int hint = ReadIniInteger(P, QStringLiteral("Hintdauer"), 5000);
    if (hint != 2500) {
        Hintdauer = hint;
        applyToolTipDuration();
    }

    SetVariable(QStringLiteral("PROGRAMM.Buildinfo"), Buildinfo, true, 0);
    SetVariable(QStringLiteral("PROGRAMM.Produkinfo"), Produkinfo, true, 0);
    SetVariable(QStringLiteral("PROGRAMM.produkname"), produkname, true, 0);
    SetVariable(QStringLiteral("PROGRAMM.KundenInfo"), KundenInfo, true, 0);
    setSystemPathVariables();

    const QString S = QStringLiteral("STRING_CONSTANTS");
    const struct {
        const char *key;
        BoolPair pair;
        bool value;
    } texts[] = {
        {"fail_String", BoolPair::FailPass, false},     {"Pass_String", BoolPair::FailPass, true},
        {"Inaktiv_String", BoolPair::InaktivAktiv, false}, {"Aktiv_String", BoolPair::InaktivAktiv, true},
        {"False_String", BoolPair::English, false},     {"True_String", BoolPair::English, true},
        {"Falsch_String", BoolPair::German, false},     {"Wahr_String", BoolPair::German, true},
        {"aus_String", BoolPair::AusEin, false},        {"ein_String", BoolPair::AusEin, true},
    };
    for (const auto &t : texts)
        SetBoolPairText(t.pair, t.value,
                        ReadIniString(S, QLatin1String(t.key), BoolPairText(t.pair, t.value)));
    Localized_Boolean = ReadIniBool(P, QStringLiteral("Localized_Boolean"), true);
}
