// detailvorlage: writes the detail report template that the evaluation program's report designer
// starts a new one from, so that an application folder set up by a script shows the detail
// report at the first click.
//
//   detailvorlage <template file> [<evaluation program>]
//
// The template names the report's variables under the evaluation program's name in identifier
// form, made as that program's start-up makes it (default "lumora", the program of the setting
// Auswerteprogramm). Exit code 0 when the file was written and reads back as a report template,
// 2 otherwise.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "report/report.h"
#include "ufoauswertungdetail.h"
#include "zklib_ini.h"
#include "zklib_str.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.isEmpty() || args.size() > 2 || args[0].startsWith(QLatin1Char('-'))) {
        err << "usage: detailvorlage <template file> [<evaluation program>]" << Qt::endl;
        return 2;
    }
    const QString file = args[0];
    // The name the evaluation program publishes its variables under, made as its start-up makes it.
    Programmname = MakeIdentifier(QFileInfo(args.value(1, QStringLiteral("lumora"))).completeBaseName());

    report::Report r;
    QString error;
    if (!r.fromText(DetailVorlage(), &error)) {
        err << "detailvorlage: the layout of a new detail report does not read as a template: " << error << Qt::endl;
        return 2;
    }
    report::Report check;
    if (!r.saveToFile(file) || !check.loadFromFile(file) || !check.hasLayout()) {
        err << "detailvorlage: cannot write " << file << Qt::endl;
        return 2;
    }
    return 0;
}
