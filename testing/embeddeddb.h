#pragma once
// A real embedded Firebird database for one test: a copy of a template database file that is
// created once from the schema (scripts/create-db.sh) and reused by every test of the run.
//
//   testing_support::TempAppFolder app;
//   testing_support::EmbeddedDb db(app);      // <app>/db/reri.fdb, embedded environment set up
//   firebird::Database &conn = db.database(); // connected as SYSDBA
//
// The constructor sets up the embedded engine's environment (SuperClassic, shared lock folder)
// in a folder that all tests of the run share, before the client library is loaded.
#include <QString>
#include <memory>

#include "appfolder.h"
#include "firebird/connection.h"

namespace testing_support {

class EmbeddedDb {
public:
    explicit EmbeddedDb(const TempAppFolder &app, const QString &fileName = QStringLiteral("reri.fdb"));
    ~EmbeddedDb();

    QString path() const { return path_; }
    // A connection to the copy, made at the first call.
    firebird::Database &database();
    // Runs an SQL script with isql-fb in another process that shares this run's engine
    // environment, as another program of the stand writes beside the one under test (a
    // controller's progress update, say). Returns isql-fb's output; throws when it fails.
    QString runInOtherProcess(const QString &script) const;
    // The template file (created when missing, under a lock shared by parallel tests).
    static QString templatePath();
    // The folder of the source tree (scripts, schema).
    static QString sourceDir();

private:
    QString path_;
    std::unique_ptr<firebird::Database> db_;
};

}  // namespace testing_support
