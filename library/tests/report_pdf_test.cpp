// The report's files written whole: the PDF and the template, over a full disk and over older
// files.
#include <QFileInfo>

#include "filemode.h"
#include "filesizelimit.h"
#include "report_fixture.h"

namespace {

const QByteArray kSeiten = R"({ "format": "RERI-Report", "version": 1,
  "bands": [ { "type": "title", "height": 250, "objects": [
      { "kind": "text", "x": 0, "y": 0, "w": 180, "h": 10, "text": "Erste Seite", "size": 14, "bold": true } ] },
    { "type": "summary", "height": 250, "objects": [
      { "kind": "text", "x": 0, "y": 0, "w": 180, "h": 10, "text": "Zweite Seite" } ] } ] })";

QByteArray inhalt(const QString &datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// A full disk at several sizes, the last byte of the file included: the PDF is not written, the
// German reason comes back, and an older PDF of the name stays as it was with nothing beside it;
// the same for the template. With room again both are whole.
TEST_F(ReportTest, PdfAndTemplateAreWholeOrNotThere)
{
    report::Report r;
    ASSERT_TRUE(r.fromText(kSeiten));
    r.prepare();
    ASSERT_EQ(r.pages().size(), 2);
    const QString ordner = app.root() + "/pdf";
    QDir().mkpath(ordner);
    const QString pdf = ordner + "/bericht.pdf";
    ASSERT_TRUE(r.exportPdf(pdf));
    const qint64 pdfGroesse = QFileInfo(pdf).size();
    const QString vorlage = ordner + "/vorlage.fr3";
    ASSERT_TRUE(r.saveToFile(vorlage));
    const qint64 vorlageGroesse = QFileInfo(vorlage).size();
    const QByteArray alt = "von gestern";
    ASSERT_TRUE(testing_support::olderFile(pdf, 0644, alt));
    ASSERT_TRUE(testing_support::olderFile(vorlage, 0644, alt));

    for (const qint64 grenze : {qint64(64), pdfGroesse / 2, pdfGroesse - 1}) {
        SCOPED_TRACE(grenze);
        QString grund;
        {
            testing_support::FileSizeLimit voll(grenze);
            EXPECT_FALSE(r.exportPdf(pdf, &grund));
        }
        EXPECT_EQ(grund, QString::fromUtf8("Schreibfehler (Datenträger voll?)"));
        EXPECT_EQ(inhalt(pdf), alt);
        EXPECT_EQ(testing_support::folderEntries(ordner), (QStringList{"bericht.pdf", "vorlage.fr3"}));
    }
    for (const qint64 grenze : {qint64(16), vorlageGroesse - 1}) {
        testing_support::FileSizeLimit voll(grenze);
        EXPECT_FALSE(r.saveToFile(vorlage)) << grenze;
    }
    EXPECT_EQ(inhalt(vorlage), alt);
    EXPECT_EQ(testing_support::folderEntries(ordner), (QStringList{"bericht.pdf", "vorlage.fr3"}));

    ASSERT_TRUE(r.exportPdf(pdf));
    const QString text = testing_support::pdfText(pdf);
    EXPECT_TRUE(text.contains("Erste Seite")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Zweite Seite"));
    ASSERT_TRUE(r.saveToFile(vorlage));
    EXPECT_EQ(QFileInfo(vorlage).size(), vorlageGroesse);
}

// A PDF is handed on: it gets the permissions of any new file of the program (0666 less the
// umask), also over an older file of other permissions.
TEST_F(ReportTest, PdfGetsThePermissionsOfANewFile)
{
    report::Report r;
    ASSERT_TRUE(r.fromText(kSeiten));
    r.prepare();
    const QString pdf = app.root() + "/bericht.pdf";
    const testing_support::Umask umask(027);
    for (const int vorher : {-1, 0600, 0666}) {
        ASSERT_TRUE(testing_support::olderFile(pdf, vorher));
        ASSERT_TRUE(r.exportPdf(pdf));
        EXPECT_EQ(testing_support::fileMode(pdf), 0640) << vorher;
    }
}
