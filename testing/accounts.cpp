/*
 * Sets up a sandbox for running programs under other Unix accounts against one lock folder. The
 * constructor checks for root, three command-line tools, a required group and the folder. It then
 * starts a holder process in a private mount namespace that mounts a tmpfs over the folder and
 * stays alive on its input. Any failed check leaves a reason in error_ that skipLine() reports.
 * start() runs a program inside the holder's namespace, switching account with setpriv unless the
 * uid is 0. asRoot() and listing() build on it. The destructor ends the holder, which releases the
 * namespace and its mount. openPathFor() prepares paths outside the sandbox so another account can
 * reach them.
 */
#include "accounts.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "wait.h"

namespace testing_support {

AccountSandbox::AccountSandbox(const QString &lockFolder)
    : lockFolder_(lockFolder)
{
    // Each failed check records its reason and returns early, leaving the holder unstarted.
    if (geteuid() != 0) {
        error_ = QStringLiteral("the tests do not run as root");
        return;
    }
    for (const char *tool : {"unshare", "nsenter", "setpriv"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            error_ = QStringLiteral("%1 is missing").arg(QString::fromLatin1(tool));
            return;
        }
    }
    const group *fb = getgrnam("firebird");
    if (!fb) {
        error_ = QStringLiteral("there is no group firebird");
        return;
    }
    firebirdGroup_ = fb->gr_gid;
    if (!QFileInfo(lockFolder_).isDir()) {
        error_ = QStringLiteral("the lock folder %1 is missing").arg(lockFolder_);
        return;
    }
    // The tmpfs lives as long as a process is in the namespace: the holder waits on its input,
    // which ends with the test.
    holder_.setProcessChannelMode(QProcess::MergedChannels);
    // "sandbox" becomes $0 and the lock folder $1 of the script. The tmpfs gets mode 0770 and the
    // required group. `exec cat` keeps the process, and thus the namespace, alive until its input
    // closes.
    holder_.start(QStringLiteral("unshare"),
                  {"--mount", "--propagation", "private", "--", "sh", "-c",
                   "mount -t tmpfs -o mode=0770 tmpfs \"$1\" && chgrp firebird \"$1\" && echo ready && exec cat",
                   "sandbox", lockFolder_});
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    // Polls in 100 ms steps until "ready" appears, the holder exits, or the overall wait time runs
    // out.
    while (!out.contains("ready\n") && holder_.state() != QProcess::NotRunning && waited.elapsed() < kProcessWaitMs) {
        holder_.waitForReadyRead(100);
        out += holder_.readAll();
    }
    out += holder_.readAll();
    if (!out.contains("ready\n")) {
        error_ = QStringLiteral("no private mount namespace (unshare --mount): %1").arg(QString::fromLocal8Bit(out).trimmed());
        // A holder that never reported ready is killed, so the destructor finds nothing left
        // running.
        holder_.kill();
        holder_.waitForFinished(5000);
    }
}

AccountSandbox::~AccountSandbox()
{
    if (holder_.state() != QProcess::NotRunning) {
        // Closing its input ends cat, which ends the namespace and drops the tmpfs. A kill is the
        // fallback after 5 s.
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(5000)) {
            holder_.kill();
            holder_.waitForFinished(5000);
        }
    }
}

QString AccountSandbox::skipLine() const
{
    return QStringLiteral("== accounts: NO ACCOUNT SWITCH - %1; the tests of several Unix accounts on one "
                          "database are skipped")
        .arg(error_);
}

void AccountSandbox::start(QProcess &process, const Account &account, const QString &program,
                           const QStringList &args) const
{
    // Joins the holder's mount namespace, so the program sees the tmpfs over the lock folder and
    // not the folder beneath.
    QStringList command{QStringLiteral("--mount=/proc/%1/ns/mnt").arg(holder_.processId())};
    if (!process.workingDirectory().isEmpty())
        command << "--wdns=" + process.workingDirectory();
    command << "--";
    // Sets real and effective uid and gid. Supplementary groups are replaced by the account's
    // list, e.g. {1001, 1002} gives "--groups 1001,1002", or cleared when the list is empty.
    if (account.uid != 0) {
        QStringList groups;
        for (unsigned g : account.groups)
            groups << QString::number(g);
        command << "setpriv" << "--reuid" << QString::number(account.uid) << "--regid" << QString::number(account.gid);
        if (groups.isEmpty())
            command << "--clear-groups";
        else
            command << "--groups" << groups.join(u',');
        command << "--";
    }
    command << program << args;
    process.start(QStringLiteral("nsenter"), command);
}

bool AccountSandbox::asRoot(const QString &script, QString *output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Passes a default-constructed Account, so the script runs without an account switch when that
    // account's uid is 0.
    start(p, Account{}, QStringLiteral("sh"), {"-c", script});
    // A script may make a database or run the engine's tools: on a loaded machine that takes
    // tens of seconds. One that has not ended by then is ended, and says so in its output.
    const bool done = p.waitForFinished(kProcessWaitMs);
    if (!done) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (output) {
        *output = QString::fromLocal8Bit(p.readAll());
        if (!done)
            *output += QStringLiteral("\n(not ended after %1 s, killed)").arg(kProcessWaitMs / 1000);
    }
    // Succeeds only when the script ended in time, exited normally and returned 0.
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList AccountSandbox::listing() const
{
    QString out;
    // Runs inside the namespace so it lists the tmpfs. Each line reads "name uid:gid mode" for the
    // folder itself and its entries, and stat errors are discarded.
    asRoot(QStringLiteral("cd \"%1\" && stat -c '%n %u:%g %a' . * 2>/dev/null").arg(lockFolder_), &out);
    return out.split(u'\n', Qt::SkipEmptyParts);
}

void openPathFor(const QString &path, unsigned uid, unsigned gid)
{
    const QFileInfo info(path);
    // Walks from the path's folder up to, but excluding, the root and adds group and other execute
    // bits, so another account can pass through. Folders that cannot be stat'ed are skipped.
    for (QDir d(info.isDir() ? info.absoluteFilePath() : info.absolutePath()); !d.isRoot(); d.cdUp()) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(d.absolutePath());
        if (::stat(native.constData(), &st) == 0)
            ::chmod(native.constData(), (st.st_mode & 07777) | S_IXOTH | S_IXGRP);
    }
    if (uid == 0)
        return;
    // lchown changes a symbolic link itself rather than its target. Failures are ignored.
    const auto give = [&](const QString &p) {
        const QByteArray native = QFile::encodeName(p);
        (void)::lchown(native.constData(), uid, gid);
    };
    give(path);
    // A folder is handed over together with everything beneath it, hidden entries included.
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            give(it.next());
    }
}

}  // namespace testing_support
