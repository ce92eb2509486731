// The detail report: the values handed to the report, the datasets opened around it, the
// designer that creates a missing Detail.fr3, and the printed report.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>

#include "detail_fixture.h"
#include "firebird/format.h"
#include "ufoauswertunguebersicht_charts.h"
#include "zklib_eingabe.h"

namespace {

QString textVon(const char *name)
{
    const TVarObject *v = FindVariable(QString::fromLatin1(name));
    return v ? v->Value.toString() : QStringLiteral("<fehlt>");
}

}  // namespace

TEST_F(DetailTest, ReportValuesFollowThePickListAndTheChartAxes)
{
    struct Fall {
        QString name, idrm, irrm, t;
    } faelle[] = {
        {"D17-3", "I_DRM_D17-3", "I_RRM_D17-3", "T_D1"},
        {"07", "I_DRM_07", "I_RRM_07", "T_07"},
        {"X", "I_DRM_X", "I_RRM_X", "T_X"},
    };
    for (const Fall &f : faelle) {
        std::array<QString, 9> n{};
        n[0] = f.name;
        geraete(n);
        oeffnenDetail(1);
        // The user's axis settings count, as the chart shows them.
        chartgitter::FestSetzen(chart()->yAxis, -1, 33.5);
        chartgitter::FestSetzen(chart()->yAxis2, 0, 140);
        bool modal = false;
        auto *t = new QTimer;
        QObject::connect(t, &QTimer::timeout, t, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                modal = true;
                w->close();
            }
        });
        t->start(5);
        detail->BitBtn2Click();   // no Detail.fr3: nothing is shown
        delete t;
        EXPECT_FALSE(modal);
        EXPECT_EQ(textVon("SerieIDRM"), f.idrm);
        EXPECT_EQ(textVon("SerieIRRM"), f.irrm);
        EXPECT_EQ(textVon("SerieT"), f.t);
        EXPECT_EQ(textVon("Title"), "Prüfling " + f.name);
        EXPECT_DOUBLE_EQ(FindVariable("IMax")->Value.toDouble(), 33.5);
        EXPECT_DOUBLE_EQ(FindVariable("TMax")->Value.toDouble(), 140);
        EXPECT_EQ(FindVariable("IMax")->Value.typeId(), QMetaType::Double);
        EXPECT_FALSE(dm->PrintAuftrag.isOpen());
        EXPECT_FALSE(dm->PrintMessdaten.isOpen());
        EXPECT_FALSE(chart()->legend->visible());
        EXPECT_FALSE(QFile::exists(Reportspath + "/Detail.fr3"));
    }
}

TEST_F(DetailTest, DesignerCreatesMissingTemplateAndPreviewPrintsTheDevice)
{
    std::array<QString, 9> n{};
    n[0] = "01";
    n[4] = "05";
    geraete(n);
    oeffnenDetail(1);

    // "Report bearbeiten" without a template asks, then opens the designer on the detail layout.
    QString frage, vorlage;
    testing_support::onModal([&](QWidget *w) {
        auto *dlg = qobject_cast<TFoEingabe *>(w);
        ASSERT_TRUE(dlg);
        frage = dlg->Label1->text();
        dlg->OKBtn->click();
        testing_support::onModal([&](QWidget *d) {
            vorlage = d->findChild<QPlainTextEdit *>("Vorlagentext")->toPlainText();
            d->findChild<QPushButton *>("Speichern")->click();
            d->findChild<QPushButton *>("Schliessen")->click();
        });
    });
    detail->BitBtn3Click();
    EXPECT_EQ(frage, "Report " + Reportspath + "/Detail.fr3 existiert nicht.<BR>Anlegen ?");
    EXPECT_TRUE(vorlage.contains("PrintMessdaten"));
    ASSERT_TRUE(QFile::exists(Reportspath + "/Detail.fr3"));
    EXPECT_FALSE(dm->PrintAuftrag.isOpen());

    // "Report anzeigen" previews it with both datasets open and the legend shown.
    const QString pdf = app.root() + "/detail.pdf";
    bool offen = false, legende = false, geschrieben = false, vorschau = false;
    testing_support::onModal([&](QWidget *w) {
        vorschau = qobject_cast<QPrintPreviewDialog *>(w) != nullptr;
        offen = dm->PrintAuftrag.isOpen() && dm->PrintMessdaten.isOpen() && dm->PrintMessdaten.recordCount() == kZeilen;
        legende = chart()->legend->visible();
        geschrieben = Fr4->frxRep->exportPdf(pdf);
        w->close();
    });
    detail->BitBtn2Click();
    EXPECT_TRUE(vorschau);
    EXPECT_TRUE(offen);
    EXPECT_TRUE(legende);
    ASSERT_TRUE(geschrieben);
    EXPECT_FALSE(dm->PrintAuftrag.isOpen());
    EXPECT_FALSE(dm->PrintMessdaten.isOpen());
    EXPECT_FALSE(chart()->legend->visible());

    const QString text = testing_support::pdfText(pdf);
    EXPECT_TRUE(text.contains("Prüfling 01")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Mess-Nr.: A-1"));
    EXPECT_TRUE(text.contains("Bediener: Meier"));
    EXPECT_TRUE(text.contains("Seite 1 von 1"));
    // The rows of the device's columns: T_01 is 120.46 + row, I_DRM_01 0.04.
    for (int i = 1; i <= kZeilen; ++i)
        EXPECT_TRUE(text.contains(firebird::formatPlainFloat(120.46 + i))) << i << qPrintable(text);
    EXPECT_TRUE(text.contains("0,04"));

    // The device's current drawn in red in the chart.
    const QImage seite = pdfSeite(pdf);
    ASSERT_FALSE(seite.isNull());
    int rot = 0;
    for (int y = 0; y < seite.height(); ++y)
        for (int x = 0; x < seite.width(); ++x) {
            const QColor c = seite.pixelColor(x, y);
            rot += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(rot, 20);
}

TEST_F(DetailTest, FailureWhileOpeningDatasetsReachesCallerAndLeavesLegendShown)
{
    std::array<QString, 9> n{};
    n[0] = "01";
    geraete(n);
    oeffnenDetail(1);
    dm->PrintMessdaten.setSelectSql(QStringLiteral("SELECT KEINE_SPALTE FROM MESSDATEN where Auftragkey=:Auftragkey"));
    EXPECT_ANY_THROW(detail->BitBtn2Click());
    EXPECT_TRUE(chart()->legend->visible());
    EXPECT_TRUE(dm->PrintAuftrag.isOpen());   // opened before the failure, left open
    EXPECT_EQ(textVon("Title"), "Prüfling 01");
}
