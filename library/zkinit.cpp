#include "zkinit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QFileInfo>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <sys/stat.h>

#include "platform/application.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/singleinstance.h"
#include "platform/textcodec.h"
#include "zklib_fil.h"
#include "zklib_ini.h"
#include "zklib_logging.h"
#include "zklib_msg.h"
#include "zklib_str.h"

int LanguageId = 1031;

namespace {

constexpr int kGermanLanguageId = 1031;

platform::SingleInstanceLock &instanceLock()
{
    static platform::SingleInstanceLock lock;
    return lock;
}

// The messages of the start-up that end the program: a question box with one OK button.
void haltMessage(const QString &text)
{
    platform::showMessage(text, platform::MsgIcon::Question, {platform::MsgButton::Ok},
                          platform::MsgButton::Ok);
}

bool isNetworkPath(const QString &path)
{
    return path.startsWith(QLatin1String("//"));
}

}  // namespace

bool IsIdeRunning()
{
    return false;
}

QString StartApplicationFolder(const QString &workingFolder, const QString &programFile)
{
    if (workingFolder.size() >= 4)
        return workingFolder;
    QString folder = QFileInfo(programFile).absolutePath();
    while (folder.endsWith('/'))
        folder.chop(1);  // the root "/" becomes "", as a drive root becomes "C:"
    return folder;
}

QString StartSoftwareFolder(const QString &appPath)
{
    // Everything before the last "/". The parent of a folder right below the root is the root,
    // written without its separator as "" (the counterpart of a drive "C:"), so that
    // ZKSOFTPath + "/x" stays a plain absolute path. A folder without any "/" (the root itself,
    // "") has no parent: the software folder is then the application folder.
    const int slash = appPath.lastIndexOf('/');
    if (slash < 0)
        return appPath;
    return appPath.left(slash);
}

bool KeepGroupWriteInSharedFolder(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISGID))
        return false;
    // Asked by setting it: meanwhile the usual 022 holds, never a mask that gives others more.
    const mode_t mask = ::umask(022);
    ::umask(mask & ~mode_t(S_IRWXG));
    return true;
}

bool ZKInit(const ZKInitOptions &options)
{
    using platform::MsgButton;
    using platform::MsgIcon;

    // 1. Timing factors of the performance counter.
    const double frequency = double(platform::performanceFrequency());
    TicksPerUs = frequency / 1000000.0;
    TicksPerMs = std::llround(frequency / 1000.0);

    // 2., 3. Flags; the debug flags come from the settings later.
    AppClosing = false;
    ProgramEnding = false;
    static QPointer<QCoreApplication> endWatched;
    if (QCoreApplication *app = QCoreApplication::instance(); app && endWatched != app) {
        endWatched = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { ProgramEnding = true; });
        // The end request goes into the log, also when it is the program's first line.
        if (auto *programApp = qobject_cast<platform::Application *>(app))
            QObject::connect(programApp, &platform::Application::endRequested, app, [](int sig) {
                const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : nullptr;
                WriteLog(QStringLiteral("Info"), QStringLiteral("Programmende angefordert (%1)")
                                                     .arg(name ? QString::fromLatin1(name) : QString::number(sig)));
            });
    }
    DebugIDE = IsIdeRunning();
    DebugModus = false;
    DebugSQL = false;

    const QString programFile =
        options.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : options.programFile;
    const QStringList arguments =
        options.arguments ? *options.arguments : QCoreApplication::arguments().mid(1);

    // 4. Program name in identifier form.
    try {
        Programmname = MakeIdentifier(QFileInfo(programFile).completeBaseName());
        if (Programmname.isEmpty())
            throw std::runtime_error("empty program name");
    } catch (const std::exception &) {
        haltMessage(QStringLiteral("Fehler in Programmname"));
        return false;
    }

    // 5. The program file as a named variable.
    SetVariable(QStringLiteral("PROGRAMM.AppName"), QFileInfo(programFile).absoluteFilePath(), true, 0);

    // 6., 7. Single instance: every instance holds the program's lock; a start without
    // arguments must be the only one.
    switch (instanceLock().acquire(Programmname, arguments.isEmpty())) {
    case platform::SingleInstanceLock::Result::Acquired:
        break;
    case platform::SingleInstanceLock::Result::AlreadyRunning:
        platform::showMessage(Programmname + QStringLiteral(" läuft bereits auf diesem Rechner"),
                              MsgIcon::None, {MsgButton::Ok}, MsgButton::Ok);
        return false;
    case platform::SingleInstanceLock::Result::Error:
        haltMessage(QStringLiteral("Fehler Apphandle"));
        return false;
    }

    // 8. Program-wide formats: decimal comma ("DD.MM.YYYY", "HH:mm:ss", no thousands
    // separator are the fixed formats of the conversion helpers).
    DecimalSeparator = QLatin1Char(',');

    // 9. Application folder.
    const QString workingFolder = QDir::currentPath();
    if (workingFolder.isEmpty()) {  // the working folder is gone
        haltMessage(QStringLiteral("Fehler : AppPath=") + AppPath);
        return false;
    }
    AppPath = StartApplicationFolder(workingFolder, programFile);

    try {
        // 10. Software folder.
        ZKSOFTPath = StartSoftwareFolder(AppPath);

        // 11. Desktop refusal (exact letter case).
        if (AppPath.contains(QLatin1String("Desktop"), Qt::CaseSensitive)) {
            haltMessage(QStringLiteral("Startpfad (Desktop) nicht erlaubt"));
            return false;
        }

        // The settings file is Windows-1252 text. A folder whose name it cannot hold would be
        // written back with stand-in characters ("?") and, from the next start on, name other
        // folders for data, logs and exports: such a folder is refused before anything is made.
        if (!platform::fitsCp1252(AppPath)) {
            haltMessage(QStringLiteral("Startpfad nicht erlaubt (Zeichen außerhalb Windows-1252): ") + AppPath);
            return false;
        }

        // An application folder that several accounts share is given to their group with the
        // set-group-id bit (see the README): then everything the program makes in it (settings,
        // engine configuration, logs, fallback, stop and status files, folders) keeps the
        // group's write right, whatever umask the account starts with, so that every account
        // of the stand can write it after this one.
        KeepGroupWriteInSharedFolder(AppPath);

        // 12. Configuration folder; not on a network path. A folder that cannot be made is
        // noticed later, when the settings file is missing.
        Configpath = AppPath + QStringLiteral("/Config");
        if (!isNetworkPath(Configpath) && Configpath.contains('/'))
            QDir().mkpath(Configpath);

        // 13.
        SetVariable(QStringLiteral("PATH.Configpath"), Configpath, true, 0);
        SetVariable(QStringLiteral("PATH.AppPath"), AppPath, true, 0);
        SetVariable(QStringLiteral("PATH.ZKSOFTPath"), ZKSOFTPath, true, 0);
    } catch (const std::exception &) {
        haltMessage(QStringLiteral("Fehler Configpath"));
        return false;
    }

    // 14. Settings file. Missing: the user chooses; going on starts with empty settings,
    // and the standard settings below write their defaults back into a new file.
    IniFilename = Configpath + QStringLiteral("/KELBRAND.INI");
    // Asked by opening, not by a status query: while another program renames its new copy over
    // the file, a status query can meet the name just as the old file goes.
    if (!QFile(IniFilename).open(QIODevice::ReadOnly) && !QFileInfo::exists(IniFilename)) {
        platform::MessageRequest r;
        r.text = QStringLiteral("INI-File nicht gefunden. Programm wird beendet.");
        r.icon = MsgIcon::None;
        r.buttons = {MsgButton::Abort, MsgButton::Ignore};
        r.escapeAnswer = MsgButton::Ignore;
        if (platform::showMessage(r) == MsgButton::Abort)
            return false;
    }
    try {
        CreateSettingsObject();
    } catch (const std::exception &) {
        // Also on standard error: a program that the tool bar or a script started, where
        // nobody reads its box, leaves a trace of why it ended.
        const QString reason = SettingsFileProblem(IniFilename, false);
        std::fprintf(stderr, "%s: Fehler in IniFile %s: %s\n", qPrintable(Programmname), qPrintable(IniFilename),
                     qPrintable(reason));
        std::fflush(stderr);
        haltMessage(QStringLiteral("Fehler in IniFile"));
        return false;
    }

    try {
        // 15., 16. They report their own failures. OpenIni applies a pending update file first.
        InstallSettingsUpdate();
        SetLogArguments(arguments);
        OpenIni();
        InitSettings();
        // Edits and spin boxes show numbers with the program-wide decimal separator.
        QLocale locale(DecimalSeparator == QLatin1Char(',') ? QLocale::German : QLocale::English,
                       DecimalSeparator == QLatin1Char(',') ? QLocale::Germany : QLocale::UnitedStates);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        QLocale::setDefault(locale);

        // 17. Language.
        if (options.configuredLanguage) {
            LanguageId = ReadIniInteger(QStringLiteral("PROGRAMM"), QStringLiteral("Language"),
                                        kGermanLanguageId, 0);
            if (options.applyLanguage)
                options.applyLanguage(LanguageId);
        } else {
            LanguageId = kGermanLanguageId;
        }

        // The message window's display settings are read right after the start-up, so that
        // every program's settings file holds them from its first start on.
        InitMessageSettings();

        // 18. Saved and released; the first later access opens it again.
        CloseIni();
    } catch (const StartupHalt &) {
        return false;  // the message was shown where the halt began
    } catch (const std::exception &e) {
        platform::showException(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void ZKFinalize()
{
    ReleaseSettingsObject();
    instanceLock().release();
}
