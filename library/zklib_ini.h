#pragma once
// The shared settings file KELBRAND.INI, the program-wide globals set at start-up,
// the store of named variables, path macros and the standard settings.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memini.h"

// ---- Program-wide globals (set by the start-up, ZKInit) ----
extern QString Programmname;
extern QString AppPath;
extern QString ZKSOFTPath;
extern QString Configpath;
extern QString IniFilename;
extern bool AppClosing;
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

// ---- The settings object: the in-memory copy of the settings file, absent while closed ----
platform::MemIniFile *SettingsObject();                  // nullptr while closed
void CreateSettingsObject();                              // creates it from IniFilename (start-up step 14)
void ReleaseSettingsObject();                             // releases it without saving (program end)

// Runs the settings update file before the settings are loaded; installed by the update unit.
using UpdateFileHook = void (*)();
void SetUpdateFileHook(UpdateFileHook hook);

void OpenIni();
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
const TVarObject *FindVariable(const QString &name);

bool ReplaceMacros(QString &text);
QString ExpandMacros(const QString &text);

void InitPathSetting(QString &pathGlobal, const QString &key, const QString &def);
void InitSettings();
