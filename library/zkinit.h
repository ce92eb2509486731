#pragma once
// The program start-up every program of the suite runs once, before it creates any window:
// timing factors, flags, program name, single instance, formats, the application, software
// and configuration folders, the settings file, the standard settings and the language.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The language in use (Windows language id). Lumora and Morvik always work with 1031 (German);
// Perivane applies the configured one.
extern int LanguageId;

// True when the development environment runs on this computer. There is none here.
bool IsIdeRunning();

struct ZKInitOptions {
    // Full path of the program file; empty takes the running program's file.
    QString programFile;
    // The command-line arguments without the program; unset takes the running program's.
    std::optional<QStringList> arguments;
    // Perivane: the language comes from PROGRAMM/Language (default 1031) and is handed to
    // applyLanguage, where the translator sets it. Lumora and Morvik leave this false.
    bool configuredLanguage = false;
    std::function<void(int languageId)> applyLanguage;
};

// Runs the start-up. Returns false when the program must end: the reason has been shown in a
// message box, and the caller returns from main (ZKFinalize still runs at program end).
bool ZKInit(const ZKInitOptions &options = {});

// The start-up's part of the program end: the settings object is released without saving
// (every write was saved when it was made) and the single-instance lock is given up.
void ZKFinalize();

// Runs ZKFinalize when the program leaves main.
struct ZKFinalizer {
    ZKFinalizer() = default;
    ZKFinalizer(const ZKFinalizer &) = delete;
    ZKFinalizer &operator=(const ZKFinalizer &) = delete;
    ~ZKFinalizer() { ZKFinalize(); }
};

// When folder has the set-group-id bit (an application folder that several accounts share),
// the process's umask takes no right from the group any more, so that what the program
// creates stays writable for the folder's group; true then. Otherwise nothing changes.
bool KeepGroupWriteInSharedFolder(const QString &folder);

// The folder rules of the start-up, on their own.
// The application folder: the working folder, or the program file's folder (without a trailing
// "/") when the working folder is a root (fewer than 4 characters).
QString StartApplicationFolder(const QString &workingFolder, const QString &programFile);
// The software folder: the application folder's parent.
QString StartSoftwareFolder(const QString &appPath);
