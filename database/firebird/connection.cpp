#include "firebird/connection.h"

#include <iberror.h>

#include <QByteArray>
#include <QFile>
#include <QElapsedTimer>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <thread>

#include "firebird/client.h"
#include "firebird/error.h"
#include "platform/textcodec.h"

namespace firebird {
namespace {

// How long a refusal of the engine's lock folder or a lock file is tried again before it counts.
constexpr qint64 kLockRefusalWaitMs = 3000;

// One entry of isc_start_multiple's transaction vector.
struct TransactionBlock {
    isc_db_handle *database;
    int tpbLength;
    const char *tpb;
};

void addDpbText(QByteArray &dpb, char tag, const QByteArray &value)
{
    if (value.size() > 255)
        throw Error(QStringLiteral("Verbindungsparameter zu lang"));
    dpb.append(tag);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

// The system error number a failed call's status vector carries (0 when none).
long systemError(const ISC_STATUS *status)
{
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_unix)
            return static_cast<long>(*p);
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    return 0;
}

// The texts a failed call's status vector carries (file names, system calls).
QStringList statusStrings(const ISC_STATUS *status)
{
    QStringList texts;
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_string || kind == isc_arg_interpreted || kind == isc_arg_sql_state) {
            texts << QString::fromLocal8Bit(reinterpret_cast<const char *>(*p));
            ++p;
        } else if (kind == isc_arg_cstring) {
            texts << QString::fromLocal8Bit(reinterpret_cast<const char *>(p[1]), static_cast<int>(p[0]));
            p += 2;
        } else {
            ++p;
        }
    }
    return texts;
}

// Whether the embedded engine failed on its lock folder or a lock file in it.
bool lockFolderNamed(const ISC_STATUS *status)
{
    const QString folder = lockFolder();
    for (const QString &text : statusStrings(status))
        if (text == folder || text.startsWith(folder + u'/'))
            return true;
    return false;
}

// When the embedded engine failed on its lock folder or a lock file in it: why this account
// cannot use it and the remedy; else empty.
QString lockFolderFailure(const ISC_STATUS *status, const QString &databaseName)
{
    const QString folder = lockFolder();
    for (QString text : statusStrings(status)) {
        if (text != folder && !text.startsWith(folder + u'/'))
            continue;
        while (text.size() > folder.size() && text.endsWith(u'/'))
            text.chop(1);
        const QString problem = lockFolderProblem(folder, text, databaseName);
        if (!problem.isEmpty())
            return problem;
        return QStringLiteral("Die Datenbank-Engine kann ihren Sperrordner %1 nicht benutzen (%2).").arg(folder, text);
    }
    return {};
}

// Why a connection failed, in the program's own words for the reasons users meet (the client
// library's texts are English); empty for any other reason, which keeps the client's text.
QString connectFailureReason(const Error &e, const ISC_STATUS *status, const QString &databaseName)
{
    if (e.hasGdsCode(isc_already_opened)) {
        // Another process holds the file with an engine that does not share it (a server, or
        // isql-fb/gbak run without the programs' engine configuration). Writing beside it
        // would destroy the file, so it is not opened.
        return QStringLiteral("Die Datenbank ist von einem anderen Programm geöffnet, das sie nicht mit "
                              "anderen Programmen teilt (zum Beispiel isql-fb oder gbak, nicht über "
                              "scripts/fbtool.sh gestartet). Solange jenes Programm sie "
                              "geöffnet hält, wird sie hier nicht geöffnet.");
    }
    if (const QString lock = lockFolderFailure(status, databaseName); !lock.isEmpty())
        return lock;
    if (e.hasGdsCode(isc_io_error)) {
        switch (systemError(status)) {
        case ENOENT: return QStringLiteral("Die Datenbankdatei ist nicht vorhanden.");
        case EACCES:
        case EPERM:
            if (const QString folder = databaseFolderProblem(databaseName); !folder.isEmpty())
                return folder;
            if (const QString file = databaseFileProblem(databaseName); !file.isEmpty())
                return file;
            return QStringLiteral("Auf die Datenbankdatei besteht kein Zugriff.");
        default: return QStringLiteral("Die Datenbankdatei kann nicht geöffnet werden.");
        }
    }
    // A file the account may read but not write: the engine opens it read-only and refuses it.
    if (e.hasGdsCode(isc_no_priv) && statusStrings(status).contains(QStringLiteral("read-write"))) {
        if (const QString file = databaseFileProblem(databaseName); !file.isEmpty())
            return file;
    }
    if (e.hasGdsCode(isc_bad_db_format))
        return QStringLiteral("Die Datei ist keine Firebird-Datenbank.");
    if (e.hasGdsCode(isc_login))
        return QStringLiteral("Benutzername oder Passwort ist falsch.");
    if (e.hasGdsCode(isc_network_error))
        return QStringLiteral("Der Datenbankserver ist nicht erreichbar.");
    if (e.hasGdsCode(isc_shutdown))
        return QStringLiteral("Die Datenbank ist heruntergefahren.");
    return {};
}

}  // namespace

Database::Database()
    : clientLibrary_(QString::fromLatin1(kDefaultClientLibrary))
{
}

Database::~Database()
{
    if (handle_) {
        // Nothing may leave a destructor: besides its errors the client throws exceptions of
        // its own through the call (a lock folder it can no longer use).
        try {
            disconnect();
        } catch (...) {
            handle_ = 0;
        }
    }
}

void Database::connect()
{
    if (handle_)
        return;
    loadClient(clientLibrary_);
    const ClientApi &fb = api();
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    addDpbText(dpb, isc_dpb_user_name, platform::toCp1252(user_));
    addDpbText(dpb, isc_dpb_password, platform::toCp1252(password_));
    addDpbText(dpb, isc_dpb_lc_ctype, "WIN1252");
    if (!role_.isEmpty())
        addDpbText(dpb, isc_dpb_sql_role_name, platform::toCp1252(role_));
    const QByteArray name = QFile::encodeName(databaseName_);
    ISC_STATUS_ARRAY status;
    const auto attach = [&] {
        const bool failed = fb.attach_database(status, static_cast<short>(name.size()), name.constData(), &handle_,
                                               static_cast<short>(dpb.size()), dpb.constData());
        if (failed)
            handle_ = 0;
        return failed;
    };
    bool failed = attach();
    if (failed && !attempted_ && lockFolderNamed(status)) {
        // A lock file the engine is handing over passes within a moment; the refusal (and its
        // remedy) is made of the state that holds after the wait.
        QElapsedTimer waited;
        waited.start();
        while (failed && lockFolderNamed(status) && waited.elapsed() < kLockRefusalWaitMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            failed = attach();
        }
    }
    attempted_ = true;
    if (failed) {
        const QString context = QStringLiteral("Verbindung zur Datenbank %1 fehlgeschlagen").arg(databaseName_);
        const Error e = Error::fromStatus(status, context);
        const QString reason = connectFailureReason(e, status, databaseName_);
        if (reason.isEmpty())
            throw e;
        throw Error(context + u'\n' + reason, e.sqlCode(), e.gdsCode(), e.gdsCodes());
    }
    ++generation_;
}

void Database::disconnect()
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY status;
    if (api().detach_database(status, &handle_)) {
        const Error e = Error::fromStatus(status);
        if (e.connectionLost()) {
            handle_ = 0;
            return;
        }
        throw e;
    }
    handle_ = 0;
}

void Database::dropConnection()
{
    handle_ = 0;
}

Transaction::Transaction(Database &db, Isolation isolation, int lockTimeoutSeconds)
    : db_(db), isolation_(isolation), lockTimeout_(lockTimeoutSeconds)
{
}

Transaction::~Transaction()
{
    if (handle_ && db_.isConnected()) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::start()
{
    if (handle_)
        throw Error(QStringLiteral("Transaktion ist bereits aktiv"));
    if (!db_.isConnected())
        throw Error(QStringLiteral("Keine Verbindung zur Datenbank"));
    QByteArray tpb;
    tpb.append(static_cast<char>(isc_tpb_version3));
    tpb.append(static_cast<char>(isc_tpb_write));
    if (isolation_ == Isolation::ReadCommitted) {
        tpb.append(static_cast<char>(isc_tpb_read_committed));
        tpb.append(static_cast<char>(isc_tpb_rec_version));
    } else {
        tpb.append(static_cast<char>(isc_tpb_concurrency));
    }
    tpb.append(static_cast<char>(isc_tpb_wait));
    if (lockTimeout_ > 0) {
        tpb.append(static_cast<char>(isc_tpb_lock_timeout));
        tpb.append(static_cast<char>(4));
        for (int i = 0; i < 4; ++i)
            tpb.append(static_cast<char>((lockTimeout_ >> (8 * i)) & 0xFF));
    }
    TransactionBlock teb{db_.handle(), static_cast<int>(tpb.size()), tpb.constData()};
    ISC_STATUS_ARRAY status;
    if (api().start_multiple(status, &handle_, 1, &teb)) {
        handle_ = 0;
        throw Error::fromStatus(status);
    }
}

void Transaction::startIfNeeded()
{
    if (!handle_)
        start();
}

void Transaction::commit()
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY status;
    if (api().commit_transaction(status, &handle_))
        throw Error::fromStatus(status);
    handle_ = 0;
}

void Transaction::commitRetaining()
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY status;
    if (api().commit_retaining(status, &handle_))
        throw Error::fromStatus(status);
}

void Transaction::rollback()
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY status;
    if (api().rollback_transaction(status, &handle_)) {
        const Error e = Error::fromStatus(status);
        if (e.connectionLost()) {
            handle_ = 0;
            return;
        }
        throw e;
    }
    handle_ = 0;
}

}  // namespace firebird
