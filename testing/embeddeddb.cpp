#include "embeddeddb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <stdexcept>

#include "firebird/client.h"
#include "wait.h"

namespace testing_support {

QString EmbeddedDb::sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("RERI_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral(".."));
}

namespace {

QString sharedFolder()
{
    QString base = qEnvironmentVariable("RERI_BINARY_DIR");
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + "/reri-db-template";
}

}  // namespace

QString EmbeddedDb::templatePath()
{
    const QString source = sourceDir();
    QFile schema(source + "/database/schema/reri.sql");
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("schema file not found: " + schema.fileName().toStdString());
    QFile script(source + "/scripts/create-db.sh");
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("create-db.sh not found");
    // Keyed by the schema and the script, so that a changed definition gives a new template.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(schema.readAll());
    hash.addData(script.readAll());
    const QString key = QString::fromLatin1(hash.result().toHex().left(16));

    const QString folder = sharedFolder();
    QDir().mkpath(folder);
    const QString target = folder + "/reri-" + key + ".fdb";
    if (QFileInfo::exists(target))
        return target;

    QLockFile lock(folder + "/create.lock");
    lock.setStaleLockTime(120000);
    if (!lock.lock())
        throw std::runtime_error("template database lock not taken");
    if (QFileInfo::exists(target))
        return target;
    const QString temporary = folder + "/creating-" + key + ".fdb";
    QFile::remove(temporary);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD"));
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {source + "/scripts/create-db.sh", temporary});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("creating the template database failed: " + p.readAll().toStdString());
    if (!QFile::rename(temporary, target))
        throw std::runtime_error("template database not stored");
    return target;
}

EmbeddedDb::EmbeddedDb(const TempAppFolder &app, const QString &fileName)
{
    const QString templ = templatePath();
    // The engine reads its environment once per process, so every test of a run shares one
    // (an application's own Config folder would vanish with its test). The client is loaded
    // here, so that a data module created afterwards, whose program start sets up the engine of
    // its own application folder only while no client is loaded, keeps the shared one.
    firebird::prepareEmbeddedEnvironment(sharedFolder());
    if (!firebird::clientLoaded())
        firebird::loadClient(firebird::chooseClientLibrary(QString::fromLatin1(firebird::kDefaultClientLibrary)));
    const QString folder = app.appPath() + "/db";
    QDir().mkpath(folder);
    path_ = folder + "/" + fileName;
    QFile::remove(path_);
    if (!QFile::copy(templ, path_))
        throw std::runtime_error("database copy failed");
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

EmbeddedDb::~EmbeddedDb() = default;

firebird::Database &EmbeddedDb::database()
{
    if (!db_) {
        db_ = std::make_unique<firebird::Database>();
        db_->setDatabaseName(path_);
        db_->setClientLibrary(firebird::chooseClientLibrary(QString::fromLatin1(firebird::kDefaultClientLibrary)));
        db_->connect();
    }
    return *db_;
}

QString EmbeddedDb::runInOtherProcess(const QString &script) const
{
    QProcess isql;
    // The environment of this process: FIREBIRD names the engine configuration the run shares.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {"-q", "-b", "-user", "SYSDBA", path_});
    if (!isql.waitForStarted(kProcessWaitMs))
        throw std::runtime_error("isql-fb not started");
    isql.write(script.toUtf8() + "\nCOMMIT;\nQUIT;\n");
    isql.closeWriteChannel();
    if (!isql.waitForFinished(kProcessWaitMs)) {
        isql.kill();
        isql.waitForFinished();
        throw std::runtime_error("isql-fb did not end");
    }
    const QString out = QString::fromLocal8Bit(isql.readAll());
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed: " + out.toStdString());
    return out;
}

}  // namespace testing_support
