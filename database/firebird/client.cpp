#include "firebird/client.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>

#include "platform/textcodec.h"
#include "firebird/error.h"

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
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                             | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup
                                             | QFile::ExeOther);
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

void shutdownClient()
{
    ClientState &s = state();
    if (s.loaded)
        s.api.shutdown(0, fb_shutrsn_app_stopped);
}

}  // namespace firebird
