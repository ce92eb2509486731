#pragma once
// The shared settings file KELBRAND.INI, the program-wide globals set at start-up,
// the store of named variables, path macros and the standard settings.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/memini.h"

// ---- Program-wide globals (set by the start-up, ZKInit) ----
extern QString Programmname;
extern QString AppPath;
extern QString ZKSOFTPath;
extern QString Configpath;
extern QString IniFilename;
extern bool AppClosing;
// Set once the program has begun to end: when its event loop is about to quit, at the program
// end, and when Morvik's controller window closes (Morvik never sets AppClosing). While it or
// AppClosing is set, the settings show no error box: nobody may be there to answer it, and
// the end of the program must not wait for it.
extern bool ProgramEnding;
extern bool DebugIDE;
extern bool DebugModus;
extern bool DebugSQL;
extern bool COM_Logging;
extern double TicksPerUs;
extern int64_t TicksPerMs;

// ---- Standard folders of section PATH ----
extern QString Datapath, Exportpath, CommonfilePath, CommonAppPath, Reportspath, Scriptspath,
    Temppath, Defaultspath, Resourcepath, Ramdiskpath, Archivpath, Screenshots;

// ---- Product information ----
extern QString Produkinfo, Buildinfo, produkname, KundenInfo, Projekt;

// ---- The current user ----
struct TPersonal {
    QString Name;
    QString Fullname;
    QString Profil;
};
extern TPersonal Personal;

// The time in milliseconds that a tool tip stays visible (setting PROGRAMM/Hintdauer);
// -1 until the standard settings were read: the platform's own duration.
extern int Hintdauer;

// Thrown where the start-up must end the program after its message box was shown (a standard
// folder setting that cannot be read). The start-up catches it and exits the process; tests
// catch it to check the halt.
struct StartupHalt {};

// A read on the settings file while no settings object could be created.
struct IniError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- The settings object: the in-memory copy of the settings file, absent while closed ----
platform::MemIniFile *SettingsObject();                  // nullptr while closed
// Creates it from IniFilename (start-up step 14); a missing file gives an empty copy. Throws
// IniError when the file exists but cannot be read (the object then stays absent).
void CreateSettingsObject();
void ReleaseSettingsObject();                             // releases it without saving (program end)
// Why the account cannot read (writing false) or write the file: the account, and the file's or
// its folder's owner, group and mode as ls -l shows them. For messages and the log.
QString SettingsFileProblem(const QString &fileName, bool writing);

// Runs the settings update file before the settings are loaded; installed by the update unit.
using UpdateFileHook = void (*)();
UpdateFileHook SetUpdateFileHook(UpdateFileHook hook);  // gives the previous one

void OpenIni();
// Whether the settings file's failures have been told: OpenIni's box "Fehler beim Öffnen von"
// and its log line (once in a run), a failed save's log line and box (once until a save
// succeeds again); gives the previous state of the first (tests put all of them back).
bool SetOpenErrorShown(bool shown);
void CloseIni();

QString ReadIniString(const QString &section, const QString &key, const QString &def, uint16_t tag = 0);
QString ReadIniExpanded(const QString &section, const QString &key, const QString &def, uint16_t tag = 0);
QString ReadIniPath(const QString &section, const QString &key, const QString &def, bool create, uint16_t tag = 0);
int ReadIniInteger(const QString &section, const QString &key, int def, uint16_t tag = 0);
bool ReadIniBool(const QString &section, const QString &key, bool def, uint16_t tag = 0);
double ReadIniFloat(const QString &section, const QString &key, double def, uint16_t tag = 0);
bool WriteIniString(const QString &section, const QString &key, const QString &text);
bool WriteIniInteger(const QString &section, const QString &key, int value);
bool WriteIniFloat(const QString &section, const QString &key, int decimals, double value);
int ReadStoreInteger(platform::MemIniFile &ini, const QString &section, const QString &key, int def);
QString ReadStoreString(platform::MemIniFile &ini, const QString &section, const QString &key, const QString &def);

// ---- Named variables ----
struct TVarObject {
    QVariant Value;
    bool Builtin = false;
    uint16_t Tag = 0;
};

void SetVariable(const QString &name, const QVariant &value, bool builtin, uint16_t tag);
void SetIniVariable(const QString &section, const QString &key, const QVariant &value, uint16_t tag);
// The store in its sorted order (names compared without letter case).
struct NamedVariable {
    QString name;
    TVarObject var;
};
const std::vector<NamedVariable> &Variables();
// Replaces the whole store (tests put back the store as they found it); the list must be in the
// store's order, as Variables() gives it.
void SetVariables(std::vector<NamedVariable> variables);
const TVarObject *FindVariable(const QString &name);

bool ReplaceMacros(QString &text);
QString ExpandMacros(const QString &text);

// Resets the on-screen keyboard's layout switch and layout names; installed by the keyboard
// unit, called by InitSettings.
using KeyboardResetHook = void (*)();
KeyboardResetHook SetKeyboardResetHook(KeyboardResetHook hook);  // gives the previous one

// Reads one setting of section PATH into the global and creates its folder. On an error shows
// "Fehler Verzeichnis kann nicht erstellt werden" and throws StartupHalt.
void InitPathSetting(QString &pathGlobal, const QString &key, const QString &def);
void InitSettings();
