// The tests' private X server beside other X servers of the machine. Such a server may run in
// another network namespace (a test run, a sandbox): it does not see the abstract sockets of this
// one, picks the lowest display free in its own view and, when it ends, removes the socket file of
// that display, whoever made it last.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "wait.h"
#include "xserver.h"

using testing_support::XServer;

namespace {

// Whether a client reaches the display (an answer within a generous time).
bool reaches(const QString &display)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("xprop"), {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")});
    if (!p.waitForFinished(testing_support::kWaitMs)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

TEST(XServerTest, ServersOfAnotherNamespaceStartingAndEndingBesideItLeaveItsDisplayReachable)
{
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_TRUE(reaches(x.display()));

    // Three other servers start and end, one after the other. Such a server does not always
    // start beside a busy machine's others (it may lose the lowest free display to one that
    // starts at the same moment): an attempt whose server did not start is said and repeated.
    constexpr int kRounds = 3, kAttempts = 10;
    int rounds = 0;
    std::string notStarted;
    for (int attempt = 1; attempt <= kAttempts && rounds < kRounds; ++attempt) {
        QProcess other;
        other.setProcessChannelMode(QProcess::SeparateChannels);
        other.start(QStringLiteral("unshare"),
                    {QStringLiteral("--net"), QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("640x480x24")});
        QByteArray number;
        testing_support::waitFor(
            [&] {
                number += other.readAllStandardOutput();
                return number.contains('\n') || other.state() == QProcess::NotRunning;
            },
            testing_support::kWaitMs);
        if (!number.contains('\n')) {
            other.terminate();
            if (!other.waitForFinished(testing_support::kWaitMs)) {
                other.kill();
                other.waitForFinished(5000);
            }
            const std::string why = other.readAllStandardError().trimmed().right(400).toStdString();
            notStarted += "attempt " + std::to_string(attempt) + ": the other server did not start (" +
                          (why.empty() ? std::string("no message") : why) + ")\n";
            continue;
        }
        ++rounds;
        EXPECT_NE(":" + number.trimmed().toStdString(), x.display().toStdString());
        other.terminate();
        ASSERT_TRUE(other.waitForFinished(testing_support::kProcessWaitMs));
        EXPECT_TRUE(reaches(x.display())) << "after another server on :" << number.trimmed().constData() << " ended";
    }
    if (!notStarted.empty())
        std::cout << "[   NOTE   ] " << rounds << " of " << kRounds << " other servers started and ended; not counted:\n"
                  << notStarted << std::flush;
    if (rounds == 0)
        GTEST_SKIP() << "no other server started in " << kAttempts << " attempts:\n" << notStarted;
}

TEST(XServerTest, GivingBackItsDisplayRemovesTheClaimsLockFile)
{
    QString lock;
    int opened = -1;
    {
        XServer x;
        if (!x.ok())
            GTEST_SKIP() << x.error().toStdString();
        lock = XServer::lockPath(x.display().mid(1).toInt());
        // While the server runs its display is claimed: the lock file is there and held.
        opened = ::open(lock.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened, 0) << lock.toStdString();
        EXPECT_NE(::flock(opened, LOCK_EX | LOCK_NB), 0) << "the display's claim is not held";
    }
    // Given back: the file is gone, also while another process still has it open (it could not
    // take the claim with that file any more: the path no longer names it).
    EXPECT_FALSE(QFile::exists(lock)) << lock.toStdString();
    ::close(opened);
}
