#pragma once
// The Firebird client library, loaded at run time, and the embedded engine's environment.
//
// The library is looked for in fixed places first (the system library folders), then under the
// configured name; once loaded it stays loaded until the process ends. Before the first load a
// program prepares the embedded environment, so that several processes can open one database
// file at once (SuperClassic engine, the engine's one lock folder).
#include <ibase.h>

#include <QString>
#include <QStringList>
#include <exception>

namespace firebird {

// The client functions the layer calls, resolved by name from the loaded library.
struct ClientApi {
    decltype(&::isc_attach_database) attach_database;
    decltype(&::isc_detach_database) detach_database;
    decltype(&::isc_start_multiple) start_multiple;
    decltype(&::isc_commit_transaction) commit_transaction;
    decltype(&::isc_commit_retaining) commit_retaining;
    decltype(&::isc_rollback_transaction) rollback_transaction;
    decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement;
    decltype(&::isc_dsql_prepare) dsql_prepare;
    decltype(&::isc_dsql_describe) dsql_describe;
    decltype(&::isc_dsql_describe_bind) dsql_describe_bind;
    decltype(&::isc_dsql_execute) dsql_execute;
    decltype(&::isc_dsql_execute2) dsql_execute2;
    decltype(&::isc_dsql_fetch) dsql_fetch;
    decltype(&::isc_dsql_free_statement) dsql_free_statement;
    decltype(&::isc_dsql_sql_info) dsql_sql_info;
    decltype(&::isc_open_blob2) open_blob2;
    decltype(&::isc_get_segment) get_segment;
    decltype(&::isc_close_blob) close_blob;
    decltype(&::isc_sqlcode) sqlcode;
    decltype(&::fb_interpret) interpret;
    decltype(&::isc_vax_integer) vax_integer;
    decltype(&::fb_shutdown) shutdown;
    // Builds the path of a file in the engine's lock folder (not declared in ibase.h).
    void (*prefix_lock)(char *path, const char *name);
};

// The default configured name: the dynamic loader resolves it.
inline const char *const kDefaultClientLibrary = "libfbclient.so.2";

// The fixed places, in search order: the architecture's system library folder, /usr/lib,
// /opt/firebird/lib.
QStringList fixedClientPlaces();
// The first fixed place that holds a file; else configuredName, unchecked (the data module
// writes the result back into the settings).
QString chooseClientLibrary(const QString &configuredName);
// Loads the library (when none is loaded yet) and resolves the functions. Throws Error naming
// the places searched and the loader's message when it cannot be loaded.
void loadClient(const QString &path);
bool clientLoaded();
QString loadedClientPath();
// The resolved functions, for a call now: clears errno, which the engine must not find set by
// an earlier interrupted call of this thread. Throws Error when no library is loaded.
const ClientApi &api();

// Test hook: replaces the fixed places (an empty list disables them).
void setFixedClientPlacesForTesting(const QStringList &places);
// Test hook: forgets the loaded library so that the next load searches again (the library
// itself stays mapped).
void resetClientForTesting();

// Sets FIREBIRD to <configFolder>/firebird, creating it when missing: the folder gets a
// firebird.conf with "ServerMode = SuperClassic" and a copy of the system's intl folder
// (character sets such as WIN1252). Existing files are kept. Removes FIREBIRD_LOCK, so that the
// engine keeps its lock tables in its built-in lock folder, one for the whole machine: every
// process that opens a database file shares its lock table, whatever its application folder.
// Call before the client library is loaded.
void prepareEmbeddedEnvironment(const QString &configFolder);
QString embeddedConfigFolder(const QString &configFolder);

// The folder in which the loaded client's embedded engine keeps its lock tables (without a
// trailing separator; FIREBIRD_LOCK when set, else the engine's built-in one). Throws Error when
// no library is loaded.
QString lockFolder();
// Why the account of this process cannot use `path`, the lock folder or a file in it, with the
// remedy: a German text naming the folder; empty when nothing speaks against it. For a folder
// that is missing it is empty too: the engine creates it. The remedy also opens the way to the
// database file `databasePath` where the account could not use it otherwise, so that the
// program opens the database once the remedy is applied.
QString lockFolderProblem(const QString &folder, const QString &path, const QString &databasePath = {});

// Why the account of this process cannot even look at the database file `path` (a folder on
// its way that it may not enter): a German text naming that folder with its owner, group and
// mode, and the remedy; empty when the account can look (the file may still be missing).
QString databaseFolderProblem(const QString &path);
// Why the account of this process may not open the database file `path`, which it can look at:
// a German text naming the file with its owner, group and mode, and the remedy; empty when
// there is no such file.
QString databaseFileProblem(const QString &path);
// The remedies are commands to be run by an administrator ("(sudo ... und sudo ...)"); applied
// as written they let the account open the database. They name the places as the system
// resolves the name: through a symbolic link on the way, the real folders (and the link).
// Modes are shown as ls -l shows them: modeText(02770) is "rwxrws---", and with the file type
// in the mode, modeText(S_IFDIR | 02770) is "drwxrws---".
QString modeText(unsigned mode);

// Shuts the client down after the last database call of the program (fb_shutdown); the library
// stays loaded. Does nothing when no library was loaded. Never throws: neither a failure the
// client reports nor an exception it throws through the call ends the program.
void shutdownClient();

// While it lives (around the last steps of the program's end: the data module going, the
// client's shutdown), the client cannot end the process abnormally. The engine calls
// std::terminate when an exception of its own meets a place it cannot pass (seen when it could
// no longer use its lock files while detaching); the process then ends with exitCode after a
// line on standard error naming the exception. At its end the terminate handler in force before
// is back: a std::terminate anywhere else still ends the program abnormally.
class ClientEndsWithProgram {
public:
    explicit ClientEndsWithProgram(int exitCode);
    ~ClientEndsWithProgram();
    ClientEndsWithProgram(const ClientEndsWithProgram &) = delete;
    ClientEndsWithProgram &operator=(const ClientEndsWithProgram &) = delete;

private:
    std::terminate_handler previous_;
};

}  // namespace firebird
