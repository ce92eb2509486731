#pragma once
// A temporary application folder for one test: <tmp>/soft/stand, so that the software
// folder (<tmp>/soft) and the common files below it belong to this test alone, plus a
// runtime folder of its own for the single-instance lock files.
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempAppFolder {
public:
    TempAppFolder();
    ~TempAppFolder();

    QString root() const { return root_.path(); }
    QString softPath() const { return root() + "/soft"; }
    QString appPath() const { return softPath() + "/stand"; }
    QString configPath() const { return appPath() + "/Config"; }
    QString iniPath() const { return configPath() + "/KELBRAND.INI"; }
    QString runtimePath() const { return root() + "/run"; }

    // Makes the application folder the working folder (the start-up takes it from there).
    void enter() const;
    // Writes the settings file (Windows-1252, the text's own line ends).
    void writeIni(const QString &text) const;
    QString readIni() const;
    // The text of every log file below the software folder (the programs' logs).
    QString logTexts() const;
    // Points the program-wide folder globals at this folder for a program of that name:
    // AppPath, ZKSOFTPath, Configpath, IniFilename, and CommonAppPath (created) below the
    // software folder.
    void useAsProgramFolder(const QString &programName) const;
    // Writes any file below the application folder, creating its folders.
    void writeFile(const QString &relativePath, const QByteArray &bytes) const;

private:
    QTemporaryDir root_;
    QString previousDir_;
    QByteArray previousRuntime_;
};

}  // namespace testing_support
