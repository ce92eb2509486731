// The report module: template files, the question for a missing template, the designer, the
// variables published to the report and the datasets bound to it.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include "messagerecorder.h"
#include "report/designer.h"
#include "report_fixture.h"
#include "testrun.h"
#include "zklib_eingabe.h"

namespace {

// Template with a category entry " lumora" (leading space), a variable of the program's category
// written in other case with an old text value, a template-only variable lumora.Eigene, and one
// title band that shows lumora.Title.
const QByteArray kEinfach = R"({ "format": "RERI-Report", "version": 1,
  "variables": [ { "name": " lumora" }, { "name": "LUMORA.serieidrm", "value": "'alt'" },
                 { "name": "lumora.Eigene", "value": 7 } ],
  "bands": [ { "type": "title", "height": 10,
               "objects": [ { "kind": "text", "x": 0, "y": 0, "w": 150, "h": 8, "text": "Titel [lumora.Title]" } ] } ] })";

}  // namespace

TEST_F(ReportTest, FindReportFileExpandsMacroAndCompletesExtension)
{
    // The PATH/Reportspath setting is what $REPORTSPATH expands to.
    SetIniVariable(QStringLiteral("PATH"), QStringLiteral("Reportspath"), reports(), 0);
    writeTemplate(reports() + "/Detail.fr3", kEinfach);
    QDir().mkpath(reports() + "/v1.2");
    // ein is the name passed in, aus is what it becomes in place, and da is whether that file
    // exists. Any extension is replaced by .fr3: Detail.txt becomes Detail.fr3, and Neu.a.b loses
    // only its last part and becomes Neu.a.fr3.
    struct Fall {
        QString ein, aus;
        bool da;
    } faelle[] = {
        {"$REPORTSPATH/Detail", reports() + "/Detail.fr3", true},
        {"$REPORTSPATH/Detail.txt", reports() + "/Detail.fr3", true},
        {reports() + "/Detail.fr3", reports() + "/Detail.fr3", true},
        {reports() + "/v1.2/Neu", reports() + "/v1.2/Neu.fr3", false},   // a point in a folder is no extension
        {reports() + "/Neu.a.b", reports() + "/Neu.a.fr3", false},
    };
    for (const Fall &f : faelle) {
        QString name = f.ein;
        EXPECT_EQ(FindReportFile(name), f.da) << qPrintable(f.ein);
        EXPECT_EQ(name, f.aus);
    }
}

TEST_F(ReportTest, MissingTemplateShowsNothingAndAsksOnlyWhenAllowed)
{
    {
        // NoModalWindow records whether any modal window appears while it lives; processEvents
        // lets a queued window show before the check.
        testing_support::NoModalWindow keinFenster;
        EXPECT_FALSE(ShowReportFile(reports() + "/Fehlt"));
        // With false as second argument the designer may not ask to create the template, so the
        // call returns false without a question.
        EXPECT_FALSE(DesignReportFile(reports() + "/Fehlt", false));
        QCoreApplication::processEvents();
        EXPECT_FALSE(keinFenster.shown());
    }
    EXPECT_EQ(Fr4, nullptr);   // no report module for a template that is not there
}

TEST_F(ReportTest, QuestionForMissingTemplateAnsweredNoOpensNothing)
{
    QString frage;
    // onModal runs the handler when a modal window named TFoEingabe opens; ESC answers no, so
    // DesignReportFile returns false and neither a file nor Fr4 is made.
    testing_support::onModal("TFoEingabe", [&](QWidget *w) {
        auto *dlg = qobject_cast<TFoEingabe *>(w);
        ASSERT_TRUE(dlg);
        frage = dlg->Label1->text();
        dlg->ESCBtn->click();
    });
    EXPECT_FALSE(DesignReportFile(reports() + "/Neu", true));
    // The question names the completed file name, with .fr3, and breaks its line with <BR>.
    EXPECT_EQ(frage, "Report " + reports() + "/Neu.fr3 existiert nicht.<BR>Anlegen ?");
    EXPECT_FALSE(QFile::exists(reports() + "/Neu.fr3"));
    EXPECT_EQ(Fr4, nullptr);
}

TEST_F(ReportTest, QuestionAnsweredYesOpensDesignerThatSavesNewTemplate)
{
    SetVariable(QStringLiteral("Title"), QStringLiteral("Prüfling 07"), false, 0);
    QString vorlage;
    bool variableGelistet = false;
    // Answering OK lets the designer open; its handler is registered inside the first one, so it
    // waits for the window that comes after the question.
    testing_support::onModal("TFoEingabe", [&](QWidget *w) {
        qobject_cast<TFoEingabe *>(w)->OKBtn->click();
        testing_support::onModal("frxDesignerForm", [&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "frxDesignerForm");
            // The designer's Daten tree lists the variables set before, here lumora.Title from
            // SetVariable above.
            vorlage = d->findChild<QPlainTextEdit *>("Vorlagentext")->toPlainText();
            variableGelistet =
                !d->findChild<QTreeWidget *>("Daten")->findItems("lumora.Title", Qt::MatchRecursive).isEmpty();
            d->findChild<QPushButton *>("Speichern")->click();
            d->findChild<QPushButton *>("Schliessen")->click();
        });
    });
    // The .txt extension is replaced, so the new file is Neu.fr3.
    EXPECT_TRUE(DesignReportFile(reports() + "/Neu.txt", true));
    ASSERT_TRUE(QFile::exists(reports() + "/Neu.fr3"));
    EXPECT_TRUE(variableGelistet);
    // A new template starts from the designer's defaults: A4, margins of 10 mm, Arial.
    report::Report r;
    ASSERT_TRUE(r.loadFromFile(reports() + "/Neu.fr3"));
    EXPECT_EQ(r.Page.paper, "A4");
    EXPECT_FALSE(r.Page.landscape);
    EXPECT_EQ(r.Page.margins[0], 10);
    EXPECT_EQ(r.Page.fontFamily, "Arial");
    EXPECT_GE(r.Vars.indexOf("lumora.Title"), 0);
    EXPECT_TRUE(vorlage.contains("RERI-Report"));
    // Closing the designer clears the report; the settings file of the engine lies in Config.
    ASSERT_TRUE(Fr4);
    EXPECT_TRUE(Fr4->frxRep->isEmpty());
    EXPECT_EQ(Fr4->frxRep->IniFile, Configpath + "/frxrep.ini");
}

TEST_F(ReportTest, PublishedVariablesGoByCategoryWithTextsInApostrophes)
{
    // The test runs only where testing_support::inProcessOfItsOwn() holds, and passes without
    // checks otherwise.
    if (!testing_support::inProcessOfItsOwn())
        return;
    SetVariable(QStringLiteral("SerieIDRM"), QStringLiteral("I_DRM_D1"), false, 0);
    SetVariable(QStringLiteral("Anzahl"), 5, false, 0);
    SetVariable(QStringLiteral("IMax"), 12.5, false, 0);
    SetVariable(QStringLiteral("Title"), QStringLiteral("Prüfling 'D1'"), false, 0);
    SetIniVariable(QStringLiteral("PATH"), QStringLiteral("Reportspath"), reports(), 0);
    GetReportModule();
    report::Report &r = *Fr4->frxRep;
    ASSERT_TRUE(r.fromText(kEinfach));
    // PublishVariables copies the program's variables into the loaded template's Vars category by
    // category: lumora for the SetVariable values, PATH for the INI entry.
    Fr4->PublishVariables();

    auto wert = [&](const QString &n) { return r.Vars.indexOf(n) < 0 ? QVariant() : r.Vars.at(r.Vars.indexOf(n)).value; };
    EXPECT_EQ(wert("lumora.SerieIDRM"), QVariant("'I_DRM_D1'"));
    EXPECT_EQ(wert("lumora.Anzahl"), QVariant(5));
    EXPECT_EQ(wert("lumora.IMax"), QVariant(12.5));
    EXPECT_EQ(wert("lumora.Title"), QVariant("'Prüfling 'D1''"));   // apostrophes inside stay single
    EXPECT_EQ(wert("PATH.Reportspath"), QVariant("'" + reports() + "'"));
    // evaluate drops the outer apostrophes, and with the comma separator from SetUp, 12.5 reads as
    // "12,5".
    EXPECT_EQ(r.evaluate("lumora.Title"), "Prüfling 'D1'");
    EXPECT_EQ(r.evaluate("lumora.IMax"), "12,5");

    // The template's own variable keeps its place and gets the store's name and value; new
    // ones go to the end of their category's block, after the category entry.
    const int kat = r.Vars.indexOf(" lumora");
    ASSERT_EQ(kat, 0);
    // Here index 1 holds what was LUMORA.serieidrm, and lumora.Eigene, known only to the template,
    // stays right after it at index 2.
    EXPECT_EQ(r.Vars.at(1).name, "lumora.SerieIDRM");
    EXPECT_EQ(r.Vars.at(2).name, "lumora.Eigene");
    const int path = r.Vars.indexOf(" PATH");
    ASSERT_GT(path, 0);
    // Every entry between the two category entries belongs to lumora, so no lumora variable lands
    // in the PATH block.
    for (int i = kat + 1; i < path; ++i)
        EXPECT_TRUE(r.Vars.at(i).name.startsWith("lumora.")) << qPrintable(r.Vars.at(i).name);
    EXPECT_EQ(r.Vars.indexOf("PATH.Reportspath"), path + 1);

    // Publishing again changes values in place and adds nothing.
    const int anzahl = r.Vars.count();
    SetVariable(QStringLiteral("Anzahl"), 6, false, 0);
    Fr4->PublishVariables();
    EXPECT_EQ(r.Vars.count(), anzahl);
    EXPECT_EQ(wert("lumora.Anzahl"), QVariant(6));
}

TEST_F(ReportTest, AddVarItemPrefixesProgramNameAndFirstEntryWins)
{
    // GetReportModule makes Fr4 available for the calls below.
    GetReportModule();
    QList<TVarItem *> list;
    // A name without a point gets the prefix lumora.; "LUMORA.wert" then matches lumora.Wert
    // without regard to case, so the list keeps the first entry's name but takes the value 1,
    // while PATH.Temppath keeps its own category.
    Fr4->AddVarItem("Wert", 2, list);
    Fr4->AddVarItem("LUMORA.wert", 1, list);
    Fr4->AddVarItem("PATH.Temppath", "x", list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0)->Name, "lumora.Wert");
    EXPECT_EQ(list.at(0)->Value, QVariant(1));
    TVarItem a{"lumora.b", {}}, b{"LUMORA.A", {}}, c{"_x", {}};
    // CompareVarItems returns a sign as a string compare does: lumora.b sorts after LUMORA.A.
    EXPECT_GT(CompareVarItems(&a, &b), 0);
    EXPECT_LT(CompareVarItems(&b, &a), 0);
    EXPECT_GT(CompareVarItems(&c, &b), 0);   // "_" sorts after the upper-case letters
    // The list's items are deleted here, by the caller.
    qDeleteAll(list);
}

TEST_F(ReportTest, NamedDatasetsOfWindowsAndModulesAreBoundAndReused)
{
    // A window with two FakeTables, one named and closed and one without a name, and a module
    // whose table is open.
    auto fenster = std::make_unique<QWidget>();
    auto *geschlossen = new FakeTable("Tabelle", fenster.get());
    new FakeTable(QString(), fenster.get());   // no name: no report dataset
    auto *modul = new QObject;
    module << modul;
    auto *offen = new FakeTable("Modultabelle", modul);
    offen->open = true;

    GetReportModule();
    // PrepareData gives each named table a report::DBDataset named after it plus "ds", with the
    // table's name as UserName; a window's table gets it as a child of the window, a module's
    // table gets it under Fr4.
    Fr4->PrepareData();
    const auto imFenster = fenster->findChildren<report::DBDataset *>();
    ASSERT_EQ(imFenster.size(), 1);
    report::DBDataset *t = imFenster.at(0);
    EXPECT_EQ(t->objectName(), "Tabelleds");
    EXPECT_EQ(t->UserName, "Tabelle");
    EXPECT_EQ(t->dataSetObject(), geschlossen);
    // CloseDataSource is set for a table that was closed, so the report closes again what it
    // opened; an open table stays open.
    EXPECT_TRUE(t->CloseDataSource);
    auto *m = Fr4->findChild<report::DBDataset *>("Modultabelleds");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->dataSetObject(), offen);
    EXPECT_FALSE(m->CloseDataSource);
    EXPECT_TRUE(m->OpenDataSource);
    EXPECT_TRUE(m->Enabled);
    EXPECT_TRUE(report::seriesKindRegistered("fastline"));

    // A later run reuses them and takes the datasets' state anew.
    geschlossen->open = true;
    offen->open = false;
    Fr4->PrepareData();
    EXPECT_EQ(fenster->findChildren<report::DBDataset *>().size(), 1);
    // Tabelle is open now, so its CloseDataSource turns false; Modultabelle is closed, so its flag
    // turns true.
    EXPECT_FALSE(t->CloseDataSource);
    EXPECT_EQ(Fr4->findChildren<report::DBDataset *>().size(), 1);
    EXPECT_TRUE(m->CloseDataSource);
    // Datasets of a window go with the window.
    fenster.reset();
    // Deleting the window deletes its DBDataset child, which leaves the module's one as the only
    // entry of DBDataset::all().
    EXPECT_EQ(report::DBDataset::all().size(), 1);
}

TEST_F(ReportTest, PreviewShowsDataAndVariablesAndClosesDatasetItOpened)
{
    auto *modul = new QObject;
    module << modul;
    QList<QStringList> zeilen;
    // 120 rows, each printed in a 5 mm masterdata band, so the report runs over several pages; Y
    // holds i * 0.5, for example 60 for row 120.
    for (int i = 1; i <= 120; ++i)
        zeilen << QStringList{QString::number(i), QStringLiteral("Wert%1").arg(i), QString::number(i * 0.5)};
    auto *tab = new FakeTable("Messungen", modul, {"NR", "TEXT", "Y"}, zeilen);
    SetVariable(QStringLiteral("Title"), QStringLiteral("Prüfling 07"), false, 0);
    // Spalte names the column that [Messungen.<lumora.Spalte>] in the template shows, here TEXT,
    // so the rows print Wert1 to Wert120.
    SetVariable(QStringLiteral("Spalte"), QStringLiteral("TEXT"), false, 0);
    // Template: a title with an unknown variable and a line chart of Y over NR, a masterdata band
    // over Messungen, and a footer with page numbers.
    writeTemplate(reports() + "/Liste.fr3", R"({ "format": "RERI-Report", "version": 1, "datasets": ["Messungen"],
      "bands": [
        { "type": "title", "height": 60, "objects": [
            { "kind": "text", "x": 0, "y": 0, "w": 180, "h": 10, "text": "[lumora.Title] von [Unbekannt]", "size": 14, "bold": true },
            { "kind": "chart", "x": 0, "y": 12, "w": 180, "h": 45, "dataset": "Messungen", "xfield": "NR",
              "series": [ { "kind": "line", "field": "Y", "title": "Kurve Y", "color": "#ff0000" } ] } ] },
        { "type": "masterdata", "dataset": "Messungen", "height": 5, "objects": [
            { "kind": "text", "x": 0, "y": 0, "w": 30, "h": 5, "text": "Zeile [Messungen.\"NR\"]" },
            { "kind": "text", "x": 40, "y": 0, "w": 60, "h": 5, "text": "[Messungen.<lumora.Spalte>]" } ] },
        { "type": "pagefooter", "height": 6, "objects": [
            { "kind": "text", "x": 0, "y": 0, "w": 180, "h": 5, "text": "Seite [Page#] von [TotalPages#]", "align": "right" } ] } ] })");

    const QString pdf = app.root() + "/liste.pdf";
    bool vorschau = false, geschrieben = false;
    // The export runs inside the preview handler while the prepared report is shown, then the
    // preview is closed so ShowReportFile can return.
    testing_support::onModal("QPrintPreviewDialog", [&](QWidget *w) {
        vorschau = qobject_cast<QPrintPreviewDialog *>(w) != nullptr;
        geschrieben = Fr4->frxRep->exportPdf(pdf);
        w->close();
    });
    EXPECT_TRUE(ShowReportFile(reports() + "/Liste"));
    EXPECT_TRUE(vorschau);
    ASSERT_TRUE(geschrieben);
    // The table is opened once, although both the chart and the masterdata band read it.
    EXPECT_EQ(tab->opened, 1);
    EXPECT_FALSE(tab->open);   // closed at the start, so closed again afterwards

    const QString text = testing_support::pdfText(pdf);
    // An unknown variable is printed as written, brackets included.
    EXPECT_TRUE(text.contains("Prüfling 07 von [Unbekannt]")) << qPrintable(text.left(400));
    EXPECT_TRUE(text.contains("Kurve Y"));
    EXPECT_TRUE(text.contains("Zeile 1 ")) << qPrintable(text.left(800));
    EXPECT_TRUE(text.contains("Wert120"));
    const int seiten = static_cast<int>(Fr4->frxRep->pages().size());
    ASSERT_GE(seiten, 3);
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von %1").arg(seiten)));
    EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %1").arg(seiten)));
    // The extracted text holds one form feed per page, so their count equals the page count.
    EXPECT_EQ(text.count(QChar(u'\f')), seiten);
    // The template stays loaded after the preview.
    EXPECT_FALSE(Fr4->frxRep->isEmpty());
}

// A template that cannot be used: "Report anzeigen" shows the reason in German and nothing else;
// the designer shows the reason and opens the damaged file as its text, for repair.
TEST_F(ReportTest, TemplateThatCannotBeUsedShowsTheReasonAndOpensAsText)
{
    // Each case gives the broken file's contents and the start of the German reason; for syntax
    // errors only the line is checked, not the column.
    struct Fall {
        QByteArray inhalt;
        QString grund;
    } faelle[] = {
        {"{ kein json", "Syntaxfehler in Zeile 1, Spalte "},
        {"{ \"format\": \"RERI-Report\",\n  \"bands\": [ { \"type\": \"title\" ]\n}", "Syntaxfehler in Zeile 2, Spalte "},
        {"", "die Datei ist leer"},
        {"{ \"bands\": [] }", "keine Reportvorlage"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.inhalt.toStdString());
        const QString datei = reports() + "/Kaputt.fr3";
        // The same file, Kaputt.fr3, is overwritten in every case, so each run starts from the
        // broken text.
        writeTemplate(datei, f.inhalt);
        testing_support::MessageRecorder meldungen;
        {
            testing_support::NoModalWindow keinFenster;
            // ShowReportFile returns false without any window; the reason goes out as exactly one
            // warning message.
            EXPECT_FALSE(ShowReportFile(reports() + "/Kaputt"));
            EXPECT_FALSE(keinFenster.shown());
        }
        const QString erwartet = "Der Report " + datei + " kann nicht geladen werden: " + f.grund;
        meldungen.expectStartingWith({erwartet});
        ASSERT_EQ(meldungen.messages().size(), 1);
        EXPECT_EQ(meldungen.messages().at(0).icon, platform::MsgIcon::Warning);

        // The designer: the same reason, then the file's text; repaired and saved, it loads.
        meldungen.clear();
        QString text;
        testing_support::onModal("frxDesignerForm", [&](QWidget *d) {
            auto *edit = d->findChild<QPlainTextEdit *>("Vorlagentext");
            text = edit->toPlainText();
            // The designer's text is replaced with the valid kEinfach and saved, which is why the
            // file then loads with one band.
            edit->setPlainText(QString::fromUtf8(kEinfach));
            d->findChild<QPushButton *>("Speichern")->click();
            d->findChild<QPushButton *>("Schliessen")->click();
        });
        // With a damaged file, DesignReportFile still opens the designer and returns true.
        EXPECT_TRUE(DesignReportFile(reports() + "/Kaputt", true));
        // An empty file opens as a new template.
        if (f.inhalt.isEmpty()) {
            EXPECT_TRUE(text.contains("RERI-Report")) << qPrintable(text);
        } else {
            EXPECT_EQ(text, QString::fromUtf8(f.inhalt));
        }
        meldungen.expectStartingWith({erwartet});
        report::Report r;
        EXPECT_TRUE(r.loadFromFile(datei));
        EXPECT_EQ(r.Bands.size(), 1);
    }

    // A template whose dataset does not exist: the reason of the failed preview.
    writeTemplate(reports() + "/Ohne.fr3", R"({ "format": "RERI-Report", "datasets": ["Gibtsnicht"], "bands": [] })");
    testing_support::MessageRecorder meldungen;
    // A file that loads but names a missing dataset fails only at display, with the reason "kann
    // nicht angezeigt werden".
    EXPECT_FALSE(ShowReportFile(reports() + "/Ohne"));
    meldungen.expect({"Der Report " + reports() + "/Ohne.fr3 kann nicht angezeigt werden: Datensatz nicht gefunden: Gibtsnicht"});
}

// Closing the designer with unsaved changes asks first: save, drop, or stay open. Unchanged text
// closes without a question.
TEST_F(ReportTest, DesignerAsksBeforeItDropsUnsavedChanges)
{
    // Each case gives the queued answers to the save question in order, how many questions come,
    // and whether the change reaches the file. Cancel keeps the designer open, so close is clicked
    // again and the second answer, No, drops the change.
    struct Fall {
        QList<platform::MsgButton> antworten;
        int fragen;
        bool gespeichert;
    } faelle[] = {
        {{platform::MsgButton::Cancel, platform::MsgButton::No}, 2, false},
        {{platform::MsgButton::Yes}, 1, true},
        {{platform::MsgButton::No}, 1, false},
    };
    for (const Fall &f : faelle) {
        writeTemplate(reports() + "/Detail.fr3", kEinfach);
        testing_support::MessageRecorder meldungen;
        // queueAnswer gives the recorded message boxes their answers in order.
        for (platform::MsgButton a : f.antworten)
            meldungen.queueAnswer(a);
        bool offenNachAbbruch = false;
        testing_support::onModal("frxDesignerForm", [&](QWidget *d) {
            auto *text = d->findChild<QPlainTextEdit *>("Vorlagentext");
            // The edit changes the title text, so closing now asks about unsaved changes.
            text->setPlainText(text->toPlainText().replace("Titel [lumora.Title]", "Geändert"));
            auto *schliessen = d->findChild<QPushButton *>("Schliessen");
            schliessen->click();
            if (f.antworten.first() == platform::MsgButton::Cancel) {
                offenNachAbbruch = d->isVisible();
                schliessen->click();
            }
        });
        EXPECT_TRUE(DesignReportFile(reports() + "/Detail", false));
        ASSERT_EQ(meldungen.messages().size(), f.fragen);
        // QStringList(n, text) repeats the same question once per expected ask.
        meldungen.expect(QStringList(f.fragen, "Die Änderungen an der Vorlage sind nicht gespeichert.\nSpeichern ?"));
        EXPECT_EQ(offenNachAbbruch, f.antworten.first() == platform::MsgButton::Cancel);
        report::Report r;
        ASSERT_TRUE(r.loadFromFile(reports() + "/Detail.fr3"));
        // Only the Yes case writes Geändert; the others leave the original title text.
        EXPECT_EQ(r.Bands.at(0).objects.at(0).text, f.gespeichert ? "Geändert" : "Titel [lumora.Title]");
    }
    // Unchanged: no question.
    testing_support::MessageRecorder meldungen;
    testing_support::onModal("frxDesignerForm", [&](QWidget *d) { d->findChild<QPushButton *>("Schliessen")->click(); });
    EXPECT_TRUE(DesignReportFile(reports() + "/Detail", false));
    EXPECT_TRUE(meldungen.messages().isEmpty());
}

TEST_F(ReportTest, DesignExistingTemplateAndSaveChanges)
{
    writeTemplate(reports() + "/Detail.fr3", kEinfach);
    // The designer shows the saved template as JSON text; editing that text and pressing Speichern
    // writes the change to Detail.fr3.
    testing_support::onModal("frxDesignerForm", [&](QWidget *d) {
        auto *text = d->findChild<QPlainTextEdit *>("Vorlagentext");
        ASSERT_TRUE(text);
        QString t = text->toPlainText();
        EXPECT_TRUE(t.contains("Titel [lumora.Title]"));
        t.replace("Titel [lumora.Title]", "Neuer Titel");
        text->setPlainText(t);
        d->findChild<QPushButton *>("Speichern")->click();
        d->findChild<QPushButton *>("Schliessen")->click();
    });
    EXPECT_TRUE(DesignReportFile(reports() + "/Detail", false));
    report::Report r;
    ASSERT_TRUE(r.loadFromFile(reports() + "/Detail.fr3"));
    ASSERT_EQ(r.Bands.size(), 1);
    EXPECT_EQ(r.Bands.at(0).objects.at(0).text, "Neuer Titel");
    // After the designer closes, Fr4's report is empty again.
    EXPECT_TRUE(Fr4->frxRep->isEmpty());
}
