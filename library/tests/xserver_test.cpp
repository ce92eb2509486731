// The tests' private X server beside other X servers of the machine. Such a server may run in
// another network namespace (a test run, a sandbox): it does not see the abstract sockets of this
// one, picks the lowest display free in its own view and, when it ends, removes the socket file of
// that display, whoever made it last.
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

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

    for (int round = 0; round < 3; ++round) {
        QProcess other;
        other.setStandardErrorFile(QProcess::nullDevice());
        other.start(QStringLiteral("unshare"),
                    {QStringLiteral("--net"), QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("640x480x24")});
        QByteArray number;
        ASSERT_TRUE(testing_support::waitFor(
            [&] {
                number += other.readAllStandardOutput();
                return number.contains('\n') || other.state() == QProcess::NotRunning;
            },
            testing_support::kProcessWaitMs));
        ASSERT_TRUE(number.contains('\n')) << "the other server did not start";
        EXPECT_NE(":" + number.trimmed().toStdString(), x.display().toStdString());
        other.terminate();
        ASSERT_TRUE(other.waitForFinished(testing_support::kProcessWaitMs));
        EXPECT_TRUE(reaches(x.display())) << "after another server on :" << number.trimmed().constData() << " ended";
    }
}
