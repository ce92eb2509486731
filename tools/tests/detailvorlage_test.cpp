// The detail report template written for an application folder by detailvorlage.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "report/report.h"
#include "wait.h"

namespace {

QString program()
{
    const QString binaryDir = qEnvironmentVariable("RERI_BINARY_DIR");
    return (binaryDir.isEmpty() ? QCoreApplication::applicationDirPath() + "/.." : binaryDir) + "/bin/detailvorlage";
}

int run(const QStringList &arguments)
{
    QProcess p;
    p.start(program(), arguments);
    if (!p.waitForFinished(testing_support::kProcessWaitMs) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// The template reads back with the two report datasets of the detail window, and its variables
// are those the evaluation program publishes under its own name.
TEST(Detailvorlage, WritesTheDetailTemplateUnderTheEvaluationProgramsName)
{
    if (!QFile::exists(program()))
        GTEST_SKIP() << "detailvorlage not built";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Fall {
        QStringList extra;
        const char *variable;
    };
    for (const Fall &f : {Fall{{}, "[LUMORA.Title]"}, Fall{{"/opt/stand/Auswertung"}, "[AUSWERTUNG.Title]"}}) {
        const QString file = dir.filePath(QStringLiteral("Detail.fr3"));
        QFile::remove(file);
        ASSERT_EQ(run(QStringList{file} + f.extra), 0);
        report::Report r;
        ASSERT_TRUE(r.loadFromFile(file));
        EXPECT_TRUE(r.DataSetNames.contains(QStringLiteral("PrintAuftrag")));
        EXPECT_TRUE(r.DataSetNames.contains(QStringLiteral("PrintMessdaten")));
        EXPECT_TRUE(r.toText().contains(f.variable)) << f.variable;
    }
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({dir.filePath(QStringLiteral("missing/Detail.fr3"))}), 2);
}

}  // namespace
