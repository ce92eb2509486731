#include "firebird/client.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QRegularExpression>

#include "firebird/error.h"
#include "platform/wholefilewriter.h"

#ifndef RERI_LIBRARY_ARCHITECTURE
#define RERI_LIBRARY_ARCHITECTURE ""
#endif

namespace firebird {
namespace {

struct ClientState {
    bool loaded = false;
    QString path;
    ClientApi api{};
    bool placesOverridden = false;
    QStringList places;
};

ClientState &state()
{
    static ClientState s;
    return s;
}

template <typename F>
void resolve(void *handle, const char *name, F &target, const QString &path)
{
    void *symbol = dlsym(handle, name);
    if (!symbol)
        throw Error(QStringLiteral("Firebird-Client-Bibliothek %1 ist unvollständig: Funktion %2 fehlt")
                        .arg(path, QString::fromLatin1(name)));
    target = reinterpret_cast<F>(symbol);
}

// Copies a file through a temporary name, so that another process never sees half a file.
void copyWhole(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to))
        return;
    const QString temporary = to + ".tmp" + QString::number(QCoreApplication::applicationPid());
    QFile::remove(temporary);
    if (QFile::copy(from, temporary)) {
        // In an application folder that several accounts share (its folders carry the
        // set-group-id bit) the group may write it as well.
        struct stat folder {};
        const bool shared = ::stat(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), &folder) == 0 &&
                            (folder.st_mode & S_ISGID);
        ::chmod(QFile::encodeName(temporary).constData(), shared ? 0775 : 0755);
        if (!QFile::rename(temporary, to))
            QFile::remove(temporary);  // another process was quicker
    }
}

// The system's intl folder (character set definitions), next to the installed engine.
QString systemIntlFolder()
{
    QStringList candidates;
    const QString arch = QStringLiteral(RERI_LIBRARY_ARCHITECTURE);
    if (!arch.isEmpty())
        candidates << "/usr/lib/" + arch + "/firebird/3.0/intl";
    candidates << "/usr/lib/firebird/3.0/intl" << "/opt/firebird/intl";
    for (const QString &c : candidates)
        if (QFileInfo::exists(c + "/fbintl.conf"))
            return c;
    return QString();
}

int g_endExitCode = 0;

[[noreturn]] void clientTerminated()
{
    const char *name = "?";
    char *readable = nullptr;
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        name = readable ? readable : type->name();
    }
    std::fprintf(stderr, "%s: Die Firebird-Client-Bibliothek ist beim Beenden gescheitert (%s); das Programm endet ohne sie.\n",
                 QCoreApplication::applicationName().toLocal8Bit().constData(), name);
    std::fflush(stderr);
    std::free(readable);
    std::_Exit(g_endExitCode);
}

}  // namespace

QStringList fixedClientPlaces()
{
    const ClientState &s = state();
    if (s.placesOverridden)
        return s.places;
    QStringList places;
    const QString arch = QStringLiteral(RERI_LIBRARY_ARCHITECTURE);
    if (!arch.isEmpty())
        places << "/usr/lib/" + arch + "/libfbclient.so.2";
    places << "/usr/lib/libfbclient.so.2" << "/opt/firebird/lib/libfbclient.so.2";
    return places;
}

QString chooseClientLibrary(const QString &configuredName)
{
    for (const QString &place : fixedClientPlaces())
        if (QFileInfo(place).isFile())
            return place;
    return configuredName;
}

void loadClient(const QString &path)
{
    ClientState &s = state();
    if (s.loaded)
        return;
    // RTLD_NODELETE: the engine keeps threads and exit handlers; it must never be unmapped.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (!handle) {
        const char *why = dlerror();
        QStringList searched = fixedClientPlaces();
        if (!searched.contains(path))
            searched << path;
        throw Error(QStringLiteral("Firebird-Client-Bibliothek %1 konnte nicht geladen werden (%2). Gesucht: %3")
                        .arg(path, QString::fromLocal8Bit(why ? why : "?"), searched.join(", ")));
    }
    ClientApi a{};
    resolve(handle, "isc_attach_database", a.attach_database, path);
    resolve(handle, "isc_detach_database", a.detach_database, path);
    resolve(handle, "isc_start_multiple", a.start_multiple, path);
    resolve(handle, "isc_commit_transaction", a.commit_transaction, path);
    resolve(handle, "isc_commit_retaining", a.commit_retaining, path);
    resolve(handle, "isc_rollback_transaction", a.rollback_transaction, path);
    resolve(handle, "isc_dsql_allocate_statement", a.dsql_allocate_statement, path);
    resolve(handle, "isc_dsql_prepare", a.dsql_prepare, path);
    resolve(handle, "isc_dsql_describe", a.dsql_describe, path);
    resolve(handle, "isc_dsql_describe_bind", a.dsql_describe_bind, path);
    resolve(handle, "isc_dsql_execute", a.dsql_execute, path);
    resolve(handle, "isc_dsql_execute2", a.dsql_execute2, path);
    resolve(handle, "isc_dsql_fetch", a.dsql_fetch, path);
    resolve(handle, "isc_dsql_free_statement", a.dsql_free_statement, path);
    resolve(handle, "isc_dsql_sql_info", a.dsql_sql_info, path);
    resolve(handle, "isc_open_blob2", a.open_blob2, path);
    resolve(handle, "isc_get_segment", a.get_segment, path);
    resolve(handle, "isc_close_blob", a.close_blob, path);
    resolve(handle, "isc_sqlcode", a.sqlcode, path);
    resolve(handle, "fb_interpret", a.interpret, path);
    resolve(handle, "isc_vax_integer", a.vax_integer, path);
    resolve(handle, "fb_shutdown", a.shutdown, path);
    resolve(handle, "gds__prefix_lock", a.prefix_lock, path);
    s.api = a;
    s.path = path;
    s.loaded = true;
}

bool clientLoaded()
{
    return state().loaded;
}

QString loadedClientPath()
{
    return state().path;
}

const ClientApi &api()
{
    const ClientState &s = state();
    if (!s.loaded)
        throw Error(QStringLiteral("Firebird-Client-Bibliothek ist nicht geladen"));
    // A termination signal that met a wait of this thread (the event loop's poll, which is
    // repeated) leaves EINTR in errno. The embedded engine reads a stale EINTR as an
    // interruption of its own call and repeats that call for ever (seen when it sets up its
    // shared memory again in a detach after another process left the file): every call into
    // the client starts with errno cleared.
    errno = 0;
    return s.api;
}

void setFixedClientPlacesForTesting(const QStringList &places)
{
    state().placesOverridden = true;
    state().places = places;
}

void resetClientForTesting()
{
    ClientState &s = state();
    s.loaded = false;
    s.path.clear();
    s.api = ClientApi{};
}

QString embeddedConfigFolder(const QString &configFolder)
{
    return QDir(configFolder).filePath(QStringLiteral("firebird"));
}

void prepareEmbeddedEnvironment(const QString &configFolder)
{
    const QString folder = QDir(embeddedConfigFolder(configFolder)).absolutePath();
    QDir().mkpath(folder + "/intl");

    // Every program of the stand opens the database file in its own process: the engine must
    // share it (SuperClassic) through one lock table per database file. A database name without a host
    // is opened by the engine in this process only, never handed to a server that may run on
    // this machine under another user (no Loopback provider).
    const QByteArray wanted = "ServerMode = SuperClassic\nProviders = Remote, Engine12\n";
    const QString conf = folder + "/firebird.conf";
    if (!QFileInfo::exists(conf)) {  // one written by hand stays as it is
        // Whole or not at all: a cut-off file would stay and run the engine in another mode.
        platform::WholeFileWriter f(conf);
        if (f.open() && f.write(wanted) == wanted.size())
            f.commit();
    }

    const QString intl = systemIntlFolder();
    if (!intl.isEmpty()) {
        const QStringList files = QDir(intl).entryList(QDir::Files);
        for (const QString &name : files)
            copyWhole(intl + "/" + name, folder + "/intl/" + name);
    }

    qputenv("FIREBIRD", QFile::encodeName(folder));
    // The lock table of a database file lives in the lock folder. Engines with different lock
    // folders on one file overwrite each other's pages without a word, so every process on the
    // machine must use the same one, whatever its application folder: the engine's built-in
    // folder, which Firebird's own tools (isql-fb, gbak, gfix) use as well. An engine that
    // opens the file exclusively (isql-fb without this configuration) is refused by the file
    // lock, see Database::connect.
    qunsetenv("FIREBIRD_LOCK");
}

QString lockFolder()
{
    char path[4096] = {};
    api().prefix_lock(path, "");
    QString folder = QFile::decodeName(path);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

namespace {

// The account this process runs as: its name, or its number when it has none.
QString accountName()
{
    const uid_t uid = geteuid();
    if (const passwd *pw = getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

}  // namespace

QString modeText(unsigned mode)
{
    QString text = QStringLiteral("---------");
    const unsigned type = mode & S_IFMT;
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            text[i] = QLatin1Char("rwx"[i % 3]);
    // The set-user-ID, set-group-ID and sticky bits in the place of the execute bit, as ls
    // shows them: lower case when the execute bit is set as well.
    const auto special = [&](unsigned bit, int at, char withX, char withoutX) {
        if (mode & bit)
            text[at] = QLatin1Char(text[at] == u'x' ? withX : withoutX);
    };
    special(04000, 2, 's', 'S');
    special(02000, 5, 's', 'S');
    special(01000, 8, 't', 'T');
    if (type) {
        const char c = S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : S_ISCHR(mode) ? 'c' : S_ISBLK(mode) ? 'b'
                       : S_ISFIFO(mode) ? 'p' : S_ISSOCK(mode) ? 's' : '-';
        text.prepend(QLatin1Char(c));
    }
    return text;
}

namespace {

// "Eigentümer firebird, Gruppe firebird, Rechte rw-rw----"
QString describeOwnership(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nicht lesbar");
    const passwd *pw = getpwuid(st.st_uid);
    const group *gr = getgrgid(st.st_gid);
    const QString owner = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid);
    const QString grp = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid);
    return QStringLiteral("Eigentümer %1, Gruppe %2, Rechte %3").arg(owner, grp, modeText(st.st_mode & (S_IFMT | 07777)));
}

// One place on the way to a file as the system resolves the name: the folders it searches, in
// their order, then the file itself, each by its real path. A symbolic link on the way is
// followed where it stands (its target may be relative to its folder and may hold links
// again); the places reached through it name it.
struct WayStep {
    QString path;
    QString link;     // the first link on the way before this place; empty when none
    QString target;   // that link's target as it reads
    bool hidden = false;  // behind a folder the account cannot search: taken as written
};

std::vector<WayStep> resolvedWay(const QString &name)
{
    std::vector<WayStep> way;
    if (name.isEmpty())
        return way;
    const QString full = QDir::isAbsolutePath(name) ? name : QDir::currentPath() + u'/' + name;
    QStringList rest = full.split(u'/', Qt::SkipEmptyParts);
    QString current;  // "" is the root
    QString link, target;
    bool hidden = false;
    int links = 0;
    while (!rest.isEmpty()) {
        const QString part = rest.takeFirst();
        if (part == u".")
            continue;
        if (part == u"..") {
            current.truncate(std::max<qsizetype>(current.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString candidate = current + u'/' + part;
        const QByteArray native = QFile::encodeName(candidate);
        struct stat st {};
        if (!hidden && ::lstat(native.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode) && ++links <= 40) {
                char buffer[4096];
                const ssize_t n = ::readlink(native.constData(), buffer, sizeof buffer);
                if (n > 0) {
                    const QString text = QFile::decodeName(QByteArray(buffer, static_cast<int>(n)));
                    if (link.isEmpty()) {
                        link = candidate;
                        target = text;
                    }
                    rest = text.split(u'/', Qt::SkipEmptyParts) + rest;
                    if (text.startsWith(u'/'))
                        current.clear();
                    continue;
                }
            }
        } else if (!hidden && errno == EACCES) {
            hidden = true;
        }
        way.push_back({candidate, link, target, hidden});
        current = candidate;
    }
    return way;
}

// " (über die Verknüpfung /a/link → ziel)" for a place reached through a link; else empty.
QString throughLink(const WayStep &step)
{
    if (step.link.isEmpty())
        return {};
    return QStringLiteral(" (über die Verknüpfung %1 → %2)").arg(step.link, step.target);
}

// The number of group firebird; -1 when the machine has none.
long firebirdGroup()
{
    const group *fb = getgrnam("firebird");
    return fb ? static_cast<long>(fb->gr_gid) : -1;
}

// The groups of this process.
std::vector<gid_t> ownGroups()
{
    std::vector<gid_t> groups{getegid()};
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> more(static_cast<size_t>(std::max(n, 0)));
    if (n > 0 && getgroups(n, more.data()) == n)
        groups.insert(groups.end(), more.begin(), more.end());
    return groups;
}

// Whether this process belongs to the group.
bool inGroup(gid_t gid)
{
    const std::vector<gid_t> groups = ownGroups();
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Whether the account is outside group firebird, which the machine has.
bool outsideFirebird()
{
    const long fb = firebirdGroup();
    return fb >= 0 && !inGroup(static_cast<gid_t>(fb));
}

// A path as a shell takes it: in single quotes when it holds anything but plain characters.
QString shellWord(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:,+=@%-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The commands after which this account, as a member of group firebird, may search every
// folder on the way to the database file and read and write the file; empty when it may
// already. What the account cannot look at (behind a folder closed to it) is given to the group
// all the same.
QStringList databasePathCommands(const QString &path)
{
    QStringList commands;
    if (path.isEmpty())
        return commands;
    const uid_t uid = geteuid();
    if (uid == 0)
        return commands;
    std::vector<gid_t> groups = ownGroups();
    if (const long fb = firebirdGroup(); fb >= 0)
        groups.push_back(static_cast<gid_t>(fb));
    const auto member = [&](gid_t g) { return std::find(groups.begin(), groups.end(), g) != groups.end(); };
    // The commands for one folder (need "x") or the file (need "rw").
    const auto allow = [&](const QString &p, const QString &need) {
        const QString word = shellWord(p);
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0) {
            if (errno != EACCES)
                return;  // missing: the engine says so
            commands << QStringLiteral("sudo chgrp firebird %1").arg(word)
                     << QStringLiteral("sudo chmod g+%1 %2").arg(need, word);
            return;
        }
        const unsigned wanted = need == u"x" ? 1u : 6u;
        unsigned bits = st.st_mode & 7u;
        QString who = QStringLiteral("o");
        if (st.st_uid == uid) {
            bits = (st.st_mode >> 6) & 7u;
            who = QStringLiteral("u");
        } else if (member(st.st_gid)) {
            bits = (st.st_mode >> 3) & 7u;
            who = QStringLiteral("g");
        }
        if ((bits & wanted) == wanted)
            return;
        if (who == u"u") {
            // The account's own place: the group gets its rights in the same step, so that the
            // next account of the group is not refused in its turn. The file goes to group
            // firebird for that; a folder keeps its group.
            const long fb = firebirdGroup();
            if (need != u"x" && fb >= 0 && st.st_gid != static_cast<gid_t>(fb))
                commands << QStringLiteral("sudo chgrp firebird %1").arg(word);
            commands << QStringLiteral("sudo chmod ug+%1 %2").arg(need, word);
            return;
        }
        if (who == u"o")
            commands << QStringLiteral("sudo chgrp firebird %1").arg(word);
        commands << QStringLiteral("sudo chmod g+%1 %2").arg(need, word);
    };
    // The places as the system resolves the name: a command on a link's name would act on the
    // link's target, not on the folders on the way to it.
    const std::vector<WayStep> way = resolvedWay(path);
    for (size_t i = 0; i < way.size(); ++i)
        allow(way[i].path, i + 1 < way.size() ? QStringLiteral("x") : QStringLiteral("rw"));
    return commands;
}

// " Abhilfe: ..." with the steps in their order: adding the account to group firebird when it
// is outside, the given step, and the commands that open the way to the database file.
QString remedy(const QString &account, const QString &step, const QString &databasePath)
{
    QStringList steps;
    if (outsideFirebird())
        steps << QStringLiteral("das Konto %1 in die Gruppe firebird aufnehmen (sudo adduser %1 firebird) "
                                "und neu anmelden")
                     .arg(account);
    if (!step.isEmpty())
        steps << step;
    if (const QStringList commands = databasePathCommands(databasePath); !commands.isEmpty())
        steps << QStringLiteral("den Weg zur Datenbankdatei und die Datei selbst der Gruppe firebird öffnen (%1)")
                     .arg(commands.join(QStringLiteral(" und ")));
    if (steps.isEmpty())
        return {};
    return QStringLiteral(" Abhilfe: ") + steps.join(QStringLiteral(", dann ")) +
           QStringLiteral("; jedes Konto des Prüfstands gehört in die Gruppe firebird.");
}

}  // namespace

QString databaseFolderProblem(const QString &path)
{
    // Only a folder on the way keeps a file from being looked at (stat needs nothing of the
    // file itself): EACCES names such a folder, every other answer is the file's own.
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES)
        return {};
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString account = accountName();
    // The first folder on the way, as the system resolves the name, that the account may not
    // search.
    const std::vector<WayStep> way = resolvedWay(file);
    const WayStep *closed = nullptr;
    for (size_t i = 0; i + 1 < way.size() && !closed; ++i) {
        if (::access(QFile::encodeName(way[i].path).constData(), X_OK) != 0 && errno == EACCES)
            closed = &way[i];
    }
    const QString why =
        !closed ? QStringLiteral("Das Konto %1 darf die Datenbankdatei %2 nicht sehen.").arg(account, file)
                : QStringLiteral("Das Konto %1 hat keinen Zugriff auf den Ordner %2%5 der Datenbankdatei %3 (%4).")
                      .arg(account, closed->path, file, describeOwnership(closed->path), throughLink(*closed));
    return why + remedy(account, {}, file);
}

QString databaseFileProblem(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString account = accountName();
    const std::vector<WayStep> way = resolvedWay(file);
    // A name that leads elsewhere names the real file as well.
    const QString real = way.empty() || way.back().path == file ? QString()
                         : QStringLiteral(" (die Datei %1%2)").arg(way.back().path, throughLink(way.back()));
    return QStringLiteral("Das Konto %1 darf die Datenbankdatei %2%4 nicht öffnen (%3).")
               .arg(account, file, describeOwnership(file), real)
           + remedy(account, {}, file);
}

QString lockFolderProblem(const QString &folder, const QString &path, const QString &databasePath)
{
    // The engine needs to search, read and write the folder and to read and write every lock
    // file it opens. By Firebird's convention it gives both the group firebird, to which every
    // account that opens databases belongs.
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QByteArray native = QFile::encodeName(path);
    const QString account = accountName();
    const QString inFolder = QStringLiteral("im Sperrordner %1 der Datenbank-Engine").arg(folder);
    const QString endAll = QStringLiteral("alle Programme des Prüfstands und alle Firebird-Werkzeuge beenden und ");
    if (path == folder && !info.isDir()) {
        return QStringLiteral("An der Stelle des Sperrordners %1 der Datenbank-Engine steht eine Datei, kein Ordner.")
                   .arg(folder)
               + remedy(account,
                        QStringLiteral("%1die Datei %2 löschen (sudo rm %2); der Ordner wird beim nächsten Start "
                                       "angelegt")
                            .arg(endAll, folder),
                        databasePath);
    }
    QString why;
    if (path == folder) {
        if (::access(native.constData(), R_OK | W_OK | X_OK) == 0)
            return {};
        why = QStringLiteral("Das Konto %1 hat keinen Zugriff auf den Sperrordner %2 der Datenbank-Engine (%3).")
                  .arg(account, folder, describeOwnership(path));
    } else {
        if (info.isDir() || ::access(native.constData(), R_OK | W_OK) == 0)
            return {};
        why = QStringLiteral("Das Konto %1 hat keinen Zugriff auf die Sperrdatei %2 %3 (%4).")
                  .arg(account, info.fileName(), inFolder, describeOwnership(path));
    }
    // An account outside the group needs nothing but the group: the engine gives the folder and
    // its files to it.
    if (info.group() == QLatin1String("firebird") && outsideFirebird())
        return why + remedy(account, {}, databasePath);
    return why + remedy(account,
                        QStringLiteral("%1den Ordner %2 löschen (sudo rm -r %2); er wird beim nächsten Start neu "
                                       "angelegt")
                            .arg(endAll, folder),
                        databasePath);
}

void shutdownClient()
{
    ClientState &s = state();
    if (!s.loaded)
        return;
    try {
        // A failure is of no further use to a program that ends: it is not reported.
        (void)api().shutdown(0, fb_shutrsn_app_stopped);
    } catch (...) {
        // The engine throws its own exceptions through the call (a lock folder it can no
        // longer use): the program still ends its ordinary way.
    }
}

ClientEndsWithProgram::ClientEndsWithProgram(int exitCode)
{
    g_endExitCode = exitCode;
    previous_ = std::set_terminate(clientTerminated);
}

ClientEndsWithProgram::~ClientEndsWithProgram()
{
    std::set_terminate(previous_);
}

}  // namespace firebird
