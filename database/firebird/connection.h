#pragma once
// A connection to a Firebird database and its transactions.
//
// A database name that is a file path opens the file in this process (embedded engine); a name
// of the form "host:/path/file.fdb" reaches a server. The connection always speaks SQL dialect 3
// with the character set WIN1252; the layer converts texts to and from QString.
#include <ibase.h>

#include <QString>

namespace firebird {

class Database {
public:
    Database();
    ~Database();  // disconnects, ignoring errors
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void setDatabaseName(const QString &name) { databaseName_ = name; }
    QString databaseName() const { return databaseName_; }
    void setUserName(const QString &user) { user_ = user; }
    QString userName() const { return user_; }
    void setPassword(const QString &password) { password_ = password; }
    void setRoleName(const QString &role) { role_ = role; }
    // The client library to load when none is loaded yet (see client.h).
    void setClientLibrary(const QString &path) { clientLibrary_ = path; }
    QString clientLibrary() const { return clientLibrary_; }
    // Takes name, user, password, role and client library of another connection, for a
    // connection of its own to the same database (another thread).
    void setUpLike(const Database &other)
    {
        databaseName_ = other.databaseName_;
        user_ = other.user_;
        password_ = other.password_;
        role_ = other.role_;
        clientLibrary_ = other.clientLibrary_;
    }

    // Loads the client library when needed and attaches. Throws Error. The first attempt of a
    // database object that the engine's lock folder or a lock file refuses is made again for a
    // few seconds before it counts: the engine creates each lock file for its own account and
    // hands it to the group a moment later, and another account that comes in between is
    // refused for that moment only.
    void connect();
    // Detaches; transactions still open are rolled back by the server. Throws Error.
    void disconnect();
    // Forgets the attachment without a call (after the connection was lost).
    void dropConnection();
    bool isConnected() const { return handle_ != 0; }
    isc_db_handle *handle() { return &handle_; }
    // Counts the attachments made: prepared statements of an older one are prepared again.
    quint64 generation() const { return generation_; }

private:
    QString databaseName_;
    QString user_ = QStringLiteral("SYSDBA");
    QString password_;
    QString role_;
    QString clientLibrary_;
    isc_db_handle handle_ = 0;
    quint64 generation_ = 0;
    bool attempted_ = false;
};

enum class Isolation {
    ReadCommitted,  // sees what others committed, reads never wait for writers
    Snapshot,       // the server's default: one stable view for the whole transaction
};

// Lock waits end after this many seconds with a lock-timeout error, so that a lock conflict
// never freezes a program.
constexpr int kDefaultLockTimeoutSeconds = 5;

class Transaction {
public:
    explicit Transaction(Database &db, Isolation isolation = Isolation::ReadCommitted,
                         int lockTimeoutSeconds = kDefaultLockTimeoutSeconds);
    ~Transaction();  // rolls back when still active, ignoring errors
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Database &database() { return db_; }
    Isolation isolation() const { return isolation_; }

    void start();             // throws Error when already active or not connected
    void startIfNeeded();
    void commit();
    void commitRetaining();   // commits and keeps the transaction's context open
    void rollback();
    bool isActive() const { return handle_ != 0; }
    // Forgets the transaction without a call (after the connection was lost).
    void drop() { handle_ = 0; }
    isc_tr_handle *handle() { return &handle_; }

private:
    Database &db_;
    Isolation isolation_;
    int lockTimeout_;
    isc_tr_handle handle_ = 0;
};

}  // namespace firebird
