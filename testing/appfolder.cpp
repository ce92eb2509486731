/*
 * Gives each test a private software folder under a QTemporaryDir, plus a private runtime folder
 * that RERI_RUNTIME_DIR names while the object lives. The destructor puts back the working folder
 * that enter() may change and the variable's earlier value. Settings and logs go through
 * Windows-1252.
 */
#include "appfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "platform/textcodec.h"
#include "zklib_ini.h"

namespace testing_support {

TempAppFolder::TempAppFolder()
    : previousDir_(QDir::currentPath()), previousRuntime_(qgetenv("RERI_RUNTIME_DIR"))
{
    if (!root_.isValid())
        throw std::runtime_error("no temporary folder");
    QDir().mkpath(appPath());
    QDir().mkpath(runtimePath());
    // Owner-only access (0700) for the runtime folder.
    QFile::setPermissions(runtimePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("RERI_RUNTIME_DIR", runtimePath().toLocal8Bit());
}

TempAppFolder::~TempAppFolder()
{
    QDir::setCurrent(previousDir_);
    // An earlier value that was set but empty is unset here, not restored as empty.
    if (previousRuntime_.isEmpty())
        qunsetenv("RERI_RUNTIME_DIR");
    else
        qputenv("RERI_RUNTIME_DIR", previousRuntime_);
}

void TempAppFolder::enter() const
{
    QDir::setCurrent(appPath());
}

void TempAppFolder::writeIni(const QString &text) const
{
    QDir().mkpath(configPath());
    QFile f(iniPath());
    // Truncate, so a shorter text leaves no tail of the old file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write settings file");
    f.write(platform::toCp1252(text));
}

QString TempAppFolder::logTexts() const
{
    QString all;
    QDirIterator it(softPath(), {QStringLiteral("*.Log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // Files that cannot be opened are skipped without notice.
        if (f.open(QIODevice::ReadOnly))
            all += platform::fromCp1252(f.readAll());
    }
    return all;
}

QString TempAppFolder::readIni() const
{
    QString text;
    platform::readCp1252File(iniPath(), &text);
    return text;
}

void TempAppFolder::useAsProgramFolder(const QString &programName) const
{
    Programmname = programName;
    AppPath = appPath();
    ZKSOFTPath = softPath();
    Configpath = configPath();
    IniFilename = iniPath();
    // Common lies beside the application folder, not inside it: for "X", <tmp>/soft/Common/X.
    CommonAppPath = softPath() + "/Common/" + programName;
    QDir().mkpath(CommonAppPath);
}

void TempAppFolder::writeFile(const QString &relativePath, const QByteArray &bytes) const
{
    // "a/b.bin" becomes <tmp>/soft/stand/a/b.bin, and folder a is created first.
    const QString path = appPath() + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write file");
    f.write(bytes);
}

}  // namespace testing_support
