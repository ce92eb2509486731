#include "zklib_fil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "platform/memini.h"
#include "platform/textcodec.h"
#include "platform/wholefilewriter.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_str.h"

namespace {

constexpr uint16_t kReadOnly = 0x0001;
constexpr uint16_t kHidden = 0x0002;
constexpr uint16_t kSystem = 0x0004;
constexpr uint16_t kDirectory = 0x0010;
constexpr uint16_t kArchive = 0x0020;

bool startsWithCommand(const QString &line, const QString &command)
{
    return SameText(line.left(command.size()), command);
}

// The patch's text: Windows-1252, unless it begins with the UTF-8 byte-order mark that some
// editors put in front; such a file is UTF-8 and is read without the mark.
QString readPatchText(const QString &patchName)
{
    QFile f(patchName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the update file");
    const QByteArray bytes = f.readAll();
    if (f.error() != QFile::NoError)
        throw std::runtime_error("cannot read the update file");
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    if (bytes.startsWith(utf8Mark))
        return QString::fromUtf8(bytes.mid(utf8Mark.size()));
    return platform::fromCp1252(bytes);
}

// Registered with OpenIni as soon as the program loads this unit.
const bool g_installed = (InstallSettingsUpdate(), true);

}  // namespace

void InstallSettingsUpdate()
{
    SetUpdateFileHook(&ApplySettingsUpdate);
}

uint16_t FileAttributes16(const QString &name)
{
    const QFileInfo fi(name);
    if (!fi.exists() && !fi.isSymLink())
        return 0xFFFF;
    uint16_t attr = fi.isDir() ? kDirectory : kArchive;
    if (!(fi.permissions() & QFile::WriteOwner))
        attr |= kReadOnly;
    if (fi.isHidden())
        attr |= kHidden;
    return attr;
}

bool ForceDeleteFile(const QString &fileName)
{
    const QString name = ExpandMacros(fileName);
    if (QFile::remove(name))
        return true;

    uint16_t attr = FileAttributes16(name);
    ShowNote(name + QStringLiteral("<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: ") + WordToBitText(attr));
    attr &= uint16_t(~(kReadOnly | kHidden | kSystem));
    // Of the three bits only "read-only" exists here: the owner may write the file again.
    const QFileInfo fi(name);
    if (fi.exists() && !(fi.permissions() & QFile::WriteOwner))
        QFile::setPermissions(name, fi.permissions() | QFile::WriteOwner);
    if (QFile::remove(name))
        return true;

    ShowNote(name + QStringLiteral("<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: ") + WordToBitText(attr));
    if (QFile::remove(name))
        return true;

    ShowNote(name + QStringLiteral("<BR>konnte nicht gelöscht werden(V3)"));
    return false;
}

bool ExpandCopyFile(const QString &sourceName, const QString &targetName)
{
    QFile source(ExpandMacros(sourceName));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The copy is whole or not there: a full disk leaves no cut-off copy, and a file of the
    // target's name stays as it was.
    platform::WholeFileWriter target(ExpandMacros(targetName));
    if (!target.open())
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (target.write(buffer, n) != n)
            return false;
    }
    return target.commit();
}

QString NextUpdateArchiveName(const QString &archiveFolder)
{
    for (int n = 1; n <= 999; ++n) {
        const QString name = archiveFolder + QStringLiteral("/Update_") + ZeroPad(n, 3) + QStringLiteral(".INI");
        if (!QFileInfo::exists(name))
            return name;
    }
    return {};
}

void ApplyPatchLines(platform::MemIniFile &ini, const QStringList &lines)
{
    QString section;
    for (const QString &raw : lines) {
        QString line = TrimText(raw);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(QStringLiteral("//")))
            continue;
        const qsizetype comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0)
            line = line.left(comment);  // the text before a comment is not trimmed again

        if (startsWithCommand(line, QStringLiteral("DEL_SECTION"))) {
            const QString name = TrimText(line.mid(12));
            if (!name.isEmpty())
                ini.eraseSection(name);
            continue;
        }
        if (startsWithCommand(line, QStringLiteral("DEL_KEY"))) {
            const QString rest = TrimText(line.mid(8));
            const qsizetype comma = rest.indexOf(u',');
            if (comma >= 1)
                ini.deleteKey(rest.left(comma), TrimText(rest.mid(comma + 1)));
            continue;
        }
        if (startsWithCommand(line, QStringLiteral("REN_KEY"))) {
            const QString rest = TrimText(line.mid(8));
            const qsizetype c1 = rest.indexOf(u',');
            if (c1 < 1)
                continue;
            const QString sec = TrimText(rest.left(c1));
            const QString keys = rest.mid(c1 + 1);
            const qsizetype c2 = keys.indexOf(u',');
            if (c2 < 1)
                continue;
            const QString oldKey = TrimText(keys.left(c2));
            const QString newKey = TrimText(keys.mid(c2 + 1));
            const QString value = ini.readString(sec, oldKey, QString());
            ini.deleteKey(sec, oldKey);
            ini.writeString(sec, newKey, value);
            continue;
        }
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            section = end < 0 ? QString() : line.mid(1, end - 1);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 1 && !section.isEmpty())
            ini.writeString(section, line.left(eq), line.mid(eq + 1));
    }
}

void ApplySettingsUpdate()
{
    // The notes of a stubborn delete log their text, and the log's first opening reads the
    // settings: such a nested settings access must not start this step again.
    static bool running = false;
    if (running)
        return;
    const QString patchName = Configpath + QStringLiteral("/UPDATE.INI");
    if (!QFileInfo::exists(patchName))
        return;
    running = true;
    struct Reset {
        ~Reset() { running = false; }
    } reset;

    const QStringList lines = platform::splitLines(readPatchText(patchName));

    // The patch applies to the file's current content on disk. It is deleted only once the
    // patched settings were saved: a patch that cannot be applied now (the settings file cannot
    // be read or saved) stays and is applied at a later settings access or start.
    ReleaseSettingsObject();
    CreateSettingsObject();
    platform::MemIniFile *ini = SettingsObject();
    if (!ini)
        throw std::runtime_error("no settings object");
    try {
        ApplyPatchLines(*ini, lines);
        if (!ini->save())
            throw std::runtime_error("cannot save the settings file");
    } catch (...) {
        // Nothing of the patch may stay in the memory copy either: a later write would save it,
        // and the patch, which is still there, would then be applied a second time.
        ReleaseSettingsObject();
        try {
            CreateSettingsObject();
        } catch (...) {
        }
        throw;
    }

    try {
        const QString folder = Configpath + QStringLiteral("/UPDATES");
        QDir().mkpath(folder);
        const QString archiveName = NextUpdateArchiveName(folder);
        // With Update_001.INI to Update_999.INI all taken the patch is not archived; it is still
        // deleted, so that it is applied once.
        if (!archiveName.isEmpty())
            ExpandCopyFile(patchName, archiveName);
    } catch (...) {
        // archiving failed: the patch was applied all the same
    }
    ForceDeleteFile(patchName);
}
