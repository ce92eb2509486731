// The detail report: the values handed to the report, the datasets opened around it, the
// designer that creates a missing Detail.fr3, and the printed report.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QFileDialog>
#include <QPainter>
#include <QPushButton>
#include <cmath>

#include "detail_fixture.h"
#include "messagerecorder.h"
#include "firebird/format.h"
#include "ufoauswertunguebersicht_charts.h"
#include "zklib_eingabe.h"

namespace {

// The text of page n of a PDF.
QString seitenText(const QString &pdf, int n)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", "-f", QString::number(n), "-l", QString::number(n), pdf, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page n of a PDF rendered at the given resolution.
QImage seitenBild(const QString &pdf, int n, int dpi, const QString &stamm)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-f", QString::number(n), "-l", QString::number(n),
                                         "-png", "-singlefile", pdf, stamm});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QImage(stamm + ".png");
}

int seitenzahl(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString &z : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (z.startsWith("Pages:"))
            return z.mid(6).trimmed().toInt();
    return 0;
}

bool blau(const QColor &c) { return c.blue() > 150 && c.red() < 110 && c.green() < 110; }

QString textVon(const char *name)
{
    const TVarObject *v = FindVariable(QString::fromLatin1(name));
    return v ? v->Value.toString() : QStringLiteral("<fehlt>");
}

}  // namespace

TEST_F(DetailTest, ReportValuesFollowThePickListAndTheChartAxes)
{
    // The series name the device's columns by its position, whatever the device is called.
    struct Fall {
        QString name;
        int d;
        QString idrm, irrm, t;
    } faelle[] = {
        {"SN2024-03", 1, "I_DRM_01", "I_RRM_01", "T_01"},
        {"RERI15-01-N01", 7, "I_DRM_07", "I_RRM_07", "T_07"},
        {"07", 3, "I_DRM_03", "I_RRM_03", "T_03"},
        {"X", 9, "I_DRM_09", "I_RRM_09", "T_09"},
        // The empty item (a position without a device, shown with empty curves) names no column.
        {"", 4, "I_DRM_", "I_RRM_", "T_"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name.toStdString());
        std::array<QString, 9> n{};
        n[size_t(f.d - 1)] = f.name;
        geraete(n);
        oeffnenDetail(f.d);
        // The user's axis settings count, as the chart shows them.
        chartgitter::FestSetzen(chart()->yAxis, -1, 33.5);
        chartgitter::FestSetzen(chart()->yAxis2, 0, 140);
        {
            testing_support::NoModalWindow keinFenster;
            detail->BitBtn2Click();   // no Detail.fr3: nothing is shown
            EXPECT_FALSE(keinFenster.shown());
        }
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
    n[0] = "SN2024-03";
    n[4] = "RERI15-01-N01";
    geraete(n);
    oeffnenDetail(1);
    // The current axis as an order with I_RM_MAX 4 gives it.
    chartgitter::FestSetzen(chart()->yAxis, -0.5, 5);

    // "Report bearbeiten" without a template asks, then opens the designer on the detail layout.
    QString frage, vorlage;
    testing_support::onModal("TFoEingabe", [&](QWidget *w) {
        auto *dlg = qobject_cast<TFoEingabe *>(w);
        ASSERT_TRUE(dlg);
        frage = dlg->Label1->text();
        dlg->OKBtn->click();
        testing_support::onModal("frxDesignerForm", [&](QWidget *d) {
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
    testing_support::onModal("QPrintPreviewDialog", [&](QWidget *w) {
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
    EXPECT_TRUE(text.contains("Prüfling SN2024-03")) << qPrintable(text);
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

    // The device at position 5: its temperature column T_05 (-3,25, empty in row 2).
    pruefling()->setCurrentIndex(4);
    const QString pdf5 = app.root() + "/detail5.pdf";
    testing_support::onModal("QPrintPreviewDialog", [&](QWidget *w) {
        geschrieben = Fr4->frxRep->exportPdf(pdf5);
        w->close();
    });
    detail->BitBtn2Click();
    ASSERT_TRUE(geschrieben);
    const QString text5 = testing_support::pdfText(pdf5);
    EXPECT_TRUE(text5.contains("Prüfling RERI15-01-N01"));
    EXPECT_EQ(text5.count("-3,25"), kZeilen - 1) << qPrintable(text5);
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

// A Detail.fr3 that cannot be loaded: "Report anzeigen" says why, "Report bearbeiten" says why and
// opens the file as its text, so that it can be repaired; the datasets are closed again.
TEST_F(DetailTest, DamagedTemplateShowsTheReasonAndOpensForRepair)
{
    std::array<QString, 9> n{};
    n[0] = "SN2024-03";
    geraete(n);
    const QString datei = Reportspath + "/Detail.fr3";
    const QByteArray kaputt = DetailVorlage().replace("\"bands\"", "\"bands\" [");
    {
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kaputt);
    }
    oeffnenDetail(1);
    testing_support::MessageRecorder meldungen;
    detail->BitBtn2Click();
    meldungen.expectStartingWith({"Der Report " + datei + " kann nicht geladen werden: Syntaxfehler in Zeile "});
    EXPECT_FALSE(dm->PrintMessdaten.isOpen());

    meldungen.clear();
    QString text;
    testing_support::onModal("frxDesignerForm", [&](QWidget *d) {
        text = d->findChild<QPlainTextEdit *>("Vorlagentext")->toPlainText();
        d->findChild<QPushButton *>("Schliessen")->click();
    });
    detail->BitBtn3Click();
    EXPECT_EQ(text, QString::fromUtf8(kaputt));
    meldungen.expectStartingWith({"Der Report " + datei + " kann nicht geladen werden: "});
    EXPECT_FALSE(dm->PrintAuftrag.isOpen());
    EXPECT_FALSE(chart()->legend->visible());
}

// The printed report of a device as the detail window shows it: "Report anzeigen" with the
// default template, its prepared pages and the PDF saved from the preview.
class GedruckterBericht : public DetailTest {
protected:
    QList<report::PreparedPage> seiten;
    QString pdf;

    void SetUp() override
    {
        DetailTest::SetUp();
        QFile f(Reportspath + "/Detail.fr3");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DetailVorlage());
    }
    void drucken()
    {
        pdf = app.root() + "/bericht.pdf";
        seiten = berichtDrucken(pdf);
        ASSERT_FALSE(seiten.isEmpty());
    }
    // The chart's plot area on page 1: where its curves are clipped.
    QRectF plot() const
    {
        for (const report::PreparedItem &it : seiten.at(0))
            if (it.kind == report::PreparedItem::Polyline)
                return it.clip;
        return {};
    }
    // The tick labels beside the plot, as numbers: left of it or right of it.
    QList<double> achse(bool rechts) const
    {
        const QRectF p = plot();
        QList<double> werte;
        for (const report::PreparedItem &it : seiten.at(0)) {
            if (it.kind != report::PreparedItem::Text || it.rect.center().y() < p.top() - 3 || it.rect.center().y() > p.bottom() + 3)
                continue;
            const bool links = it.rect.right() <= p.left() + 1e-6 && it.rect.left() > p.left() - 20;
            const bool rechtsDaneben = it.rect.left() >= p.right() - 1e-6 && it.rect.right() < p.right() + 20;
            bool ok = false;
            const double v = QString(it.text).replace(',', '.').toDouble(&ok);
            if (ok && (rechts ? rechtsDaneben : links))
                werte << v;
        }
        std::sort(werte.begin(), werte.end());
        return werte;
    }
    // The tick labels under the plot, as numbers (hours).
    QList<double> zeitachse() const
    {
        const QRectF p = plot();
        QList<double> werte;
        for (const report::PreparedItem &it : seiten.at(0)) {
            bool ok = false;
            const double v = QString(it.text).replace(',', '.').toDouble(&ok);
            if (ok && it.kind == report::PreparedItem::Text && it.rect.top() >= p.bottom() - 1e-6 &&
                it.rect.top() < p.bottom() + 5 && it.rect.center().x() > p.left() - 1 && it.rect.center().x() < p.right() + 1)
                werte << v;
        }
        std::sort(werte.begin(), werte.end());
        return werte;
    }
    int kurvenpunkte() const
    {
        int n = 0;
        for (const report::PreparedItem &it : seiten.at(0))
            if (it.kind == report::PreparedItem::Polyline)
                n += int(it.points.size());
        return n;
    }
};

// The empty item of the pick list (a position without a device) shows empty curves in the window
// and prints empty curves and value columns, although the position's columns hold values (T_01,
// I_DRM_01 of every row); the rows themselves are listed.
TEST_F(GedruckterBericht, PositionWithoutDevicePrintsEmptyCurvesAndColumns)
{
    std::array<QString, 9> n{};
    n[1] = "SN2024-03";
    geraete(n);
    oeffnenDetail(1);
    EXPECT_EQ(pruefling()->currentText(), "");
    EXPECT_TRUE(werte(detail->Series_ID).isEmpty());
    drucken();
    EXPECT_EQ(kurvenpunkte(), 0);
    const QString text = testing_support::pdfText(pdf);
    EXPECT_TRUE(text.contains("Mess-Nr.: A-1"));
    // Each row: record number, date, time and hours, no value after them.
    int zeilen = 0;
    for (const QString &z : text.split('\n')) {
        const QStringList teile = z.simplified().split(' ');
        bool nummer = false;
        teile.at(0).toInt(&nummer);
        if (nummer && teile.size() >= 3 && teile.at(1) == "05.03.2024") {
            ++zeilen;
            EXPECT_EQ(teile.size(), 4) << qPrintable(z);
        }
    }
    EXPECT_EQ(zeilen, kZeilen) << qPrintable(text);
    // Rendered: nothing red or blue inside the plot below the legend's titles.
    const QImage seite = pdfSeite(pdf);
    ASSERT_FALSE(seite.isNull());
    const double k = 60 / 25.4;
    const QRectF p = plot();
    int farbig = 0;
    for (int y = int((p.top() + 14) * k); y < int(p.bottom() * k); ++y)
        for (int x = int(p.left() * k) + 1; x < int(p.right() * k); ++x) {
            const QColor c = seite.pixelColor(x, y);
            farbig += (c.red() > 150 && c.green() < 100) || (c.blue() > 150 && c.red() < 100);
        }
    EXPECT_EQ(farbig, 0);
}

// The printed value axes are the detail chart's: the range the header gives (-0,3 to 3 mA, the
// reverse current of -12,35 mA of position 9 cut off) or the one the user set in the chart editor.
TEST_F(GedruckterBericht, PrintedValueAxesAreTheChartAxes)
{
    struct Fall {
        double l0, l1, r0, r1;
    } faelle[] = {{-0.3, 3, 0, 145}, {1, 5, 100, 130}, {-20, 2, -10, 60}};
    std::array<QString, 9> n{};
    n[8] = "X";
    geraete(n);
    for (const Fall &f : faelle) {
        SCOPED_TRACE(testing::Message() << f.l0 << ".." << f.l1 << " / " << f.r0 << ".." << f.r1);
        oeffnenDetail(9);
        chartgitter::FestSetzen(chart()->yAxis, f.l0, f.l1);
        chartgitter::FestSetzen(chart()->yAxis2, f.r0, f.r1);
        drucken();
        const QList<double> links = achse(false), rechts = achse(true);
        ASSERT_GE(links.size(), 3);
        ASSERT_GE(rechts.size(), 3);
        EXPECT_GE(links.first(), f.l0 - 1e-9);
        EXPECT_LE(links.last(), f.l1 + 1e-9);
        EXPECT_LT(links.first(), f.l0 + (f.l1 - f.l0) / 4);
        EXPECT_GT(links.last(), f.l1 - (f.l1 - f.l0) / 4);
        EXPECT_GE(rechts.first(), f.r0 - 1e-9);
        EXPECT_LE(rechts.last(), f.r1 + 1e-9);
        EXPECT_LT(rechts.first(), f.r0 + (f.r1 - f.r0) / 4);
        EXPECT_GT(rechts.last(), f.r1 - (f.r1 - f.r0) / 4);
    }
}

// The printed time axis: the rows' span while the chart's time axis is automatic, the range the
// user fixed in the chart editor otherwise (here the first two minutes of six).
TEST_F(GedruckterBericht, PrintedTimeAxisIsTheChartsWhenFixed)
{
    std::array<QString, 9> n{};
    n[0] = "SN2024-03";
    geraete(n);
    oeffnenDetail(1);
    drucken();
    const QList<double> alle = zeitachse();
    ASSERT_GE(alle.size(), 3);
    EXPECT_NEAR(alle.last(), 0.08, 1e-9);   // 5 minutes: ticks up to 0,08 h

    chartgitter::FestSetzen(chart()->xAxis, zeitpunkt(1), zeitpunkt(3));
    drucken();
    const QList<double> fest = zeitachse();
    ASSERT_GE(fest.size(), 3);
    EXPECT_DOUBLE_EQ(fest.first(), 0);
    EXPECT_LE(fest.last(), 2 / 60.0 + 1e-9);
    EXPECT_GT(fest.last(), 1 / 60.0);
}

// An order of 170 rows whose reverse current rises above the axis, shown as device
// "SN2024-03" at position 1, with the detail window's axes at 6 mA and 145 °C.
class LangerBericht : public DetailTest {
protected:
    void langerAuftrag(const QByteArray &vorlage)
    {
        const int lang = auftrag("L-170");
        {
            firebird::Transaction tr(db.database());
            exec(tr,
                 "UPDATE AUFTRAEGE SET GENERATORKONFIG = 'GK-7', RESTLAUFZEIT = 12.5, U_AUFDRUCK = 1700, "
                 "PROZ_AUFDRUCK = 80, I_RM_SUM_MAX = 45, I_RM_MAX = 5, U_S = 1360 WHERE AUFTRAGKEY = :K",
                 {{"K", lang}});
            firebird::Statement st(tr, "INSERT INTO MESSDATEN (AUFTRAGKEY, ZEITPUNKT, SATZNR, ZEIT_STD, I_DRM_01, "
                                       "I_RRM_01, T_01) VALUES (:K, :Z, :N, :H, :ID, :IR, :T)");
            for (int i = 1; i <= 170; ++i) {
                st.setParam("K", lang);
                st.setParam("Z", firebird::Value::dateTime(zeitpunkt(i)));
                st.setParam("N", i);
                st.setParam("H", i / 60.0);
                st.setParam("ID", 1.0);
                st.setParam("IR", 0.5 + i * 0.035);   // above 6 mA from row 158, 6,45 mA at the end
                st.setParam("T", 120.0);
                st.execute();
            }
            tr.commit();
        }
        Auftragskopf.MESSNR = "L-170";
        Auftragskopf.AUFTRAGKEY = lang;
        std::array<QString, 9> n{};
        n[0] = "SN2024-03";
        geraete(n);
        QFile f(Reportspath + "/Detail.fr3");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vorlage);
        f.close();
        oeffnenDetail(1);
        chartgitter::FestSetzen(chart()->yAxis, -0.6, 6);
        chartgitter::FestSetzen(chart()->yAxis2, 0, 145);
    }

    QList<report::PreparedPage> drucken(const QString &pdf) { return berichtDrucken(pdf); }
};

// The printed report of a 170-row order whose reverse current rises above the axis: the header
// values of the window, headings with the order and the device on every page, and a chart drawn
// as on the screen (steps, cut at the axis top, ticks and labels with units, hours).
TEST_F(LangerBericht, HeaderHeadingsAndChartAsOnTheScreen)
{
    langerAuftrag(DetailVorlage());
    const QString pdf = app.root() + "/lang.pdf";
    const QList<report::PreparedPage> seiten = drucken(pdf);
    const int anzahl = seitenzahl(pdf);
    ASSERT_GE(anzahl, 3);
    ASSERT_EQ(seiten.size(), anzahl);

    const QString erste = seitenText(pdf, 1);
    for (const char *t : {"Gen.konfig.: GK-7", "Restlaufzeit: 12,50", "V + / V- (nom.): 1700 V", "% V + / V -: 80",
                          "i max sum: 45"})
        EXPECT_TRUE(erste.contains(QString::fromUtf8(t))) << t << "\n" << qPrintable(erste);
    for (int s = 1; s <= anzahl; ++s) {
        SCOPED_TRACE(s);
        const QString text = seitenText(pdf, s);
        EXPECT_TRUE(text.contains("L-170")) << qPrintable(text);
        EXPECT_TRUE(text.contains("SN2024-03"));
        for (const char *kopf : {"Satz", "Zeitpunkt", "i D mA", "i R mA", "Temp °C"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(kopf))) << kopf;
    }

    // The chart: the plot area is where the curves are clipped.
    QRectF plot;
    QList<report::PreparedItem> kurven;
    for (const report::PreparedItem &it : seiten.at(0))
        if (it.kind == report::PreparedItem::Polyline && !it.points.isEmpty()) {
            kurven << it;
            plot = it.clip;
        }
    ASSERT_EQ(kurven.size(), 3);
    ASSERT_FALSE(plot.isEmpty());
    // Steps: every piece of a curve is level or upright.
    for (const report::PreparedItem &k : kurven)
        for (int i = 1; i < k.points.size(); ++i) {
            const QPointF a = k.points.at(i - 1), b = k.points.at(i);
            ASSERT_TRUE(std::fabs(a.x() - b.x()) < 1e-9 || std::fabs(a.y() - b.y()) < 1e-9) << i;
        }
    // Labels: the axis titles and at least three ticks on each axis; the time axis in hours.
    QStringList beschriftung;
    QRectF rahmen;
    for (const report::PreparedItem &it : seiten.at(0))
        if (it.kind == report::PreparedItem::Rect && it.rect.contains(plot))
            rahmen = it.rect;
    for (const report::PreparedItem &it : seiten.at(0))
        if (it.kind == report::PreparedItem::Text && rahmen.adjusted(-15, -5, 15, 15).contains(it.rect.center()))
            beschriftung << it.text;
    for (const char *t : {"mA", "°C", "h", "0", "1", "2", "2,5", "6", "100"})
        EXPECT_TRUE(beschriftung.contains(QString::fromUtf8(t))) << t << " " << qPrintable(beschriftung.join('|'));
    int tickLinien = 0;
    for (const report::PreparedItem &it : seiten.at(0))
        tickLinien += it.kind == report::PreparedItem::Line && rahmen.contains(it.rect.center());
    EXPECT_GE(tickLinien, 9);

    // Rendered: the reverse current above 6 mA is cut off at the top of the plot, not drawn as a
    // plateau along it; below the top it is drawn.
    const int dpi = 100;
    const QImage bild = seitenBild(pdf, 1, dpi, app.root() + "/lang1");
    ASSERT_FALSE(bild.isNull());
    const double k = dpi / 25.4;
    const int oben = int(std::ceil(plot.top() * k)) + 1;
    auto blaueIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = int(plot.left() * k); x < int(plot.right() * k); ++x)
                n += blau(bild.pixelColor(x, y));
        return n;
    };
    EXPECT_LT(blaueIn(oben, oben + 2), 12);   // at most the step that crosses the edge
    EXPECT_EQ(blaueIn(int(plot.top() * k) - 12, int(plot.top() * k) - 2), 0);
    EXPECT_GT(blaueIn(oben + 3, int(plot.bottom() * k)), 50);
}

// A Detail.fr3 made from the earlier layout (header band, chart without axis titles or steps)
// still prints: its column headings head every page, its chart shows the curves.
TEST_F(LangerBericht, EarlierTemplateStillPrints)
{
    const QString p = Programmname;
    const QString vorlage = QStringLiteral(R"({"format": "RERI-Report", "version": 1,
 "page": {"paper": "A4", "orientation": "portrait", "margins": [10, 10, 10, 10], "font": {"family": "Arial", "size": 10}},
 "datasets": ["PrintAuftrag", "PrintMessdaten"], "variables": [],
 "bands": [
  {"type": "title", "height": 40, "objects": [
    {"kind": "text", "x": 0, "y": 0, "w": 190, "h": 10, "text": "[P.Title]", "size": 16, "bold": true, "align": "left"},
    {"kind": "text", "x": 0, "y": 12, "w": 95, "h": 5, "text": "Mess-Nr.: [PrintAuftrag.\"MESSNR\"]", "size": 9, "bold": false, "align": "left"}]},
  {"type": "title", "height": 100, "objects": [
    {"kind": "chart", "x": 0, "y": 0, "w": 190, "h": 95, "dataset": "PrintMessdaten", "xfield": "ZEITPUNKT",
     "leftmax": "[P.IMax]", "rightmax": "[P.TMax]", "series": [
      {"kind": "fastline", "field": "<P.SerieIDRM>", "title": "i D", "color": "#ff0000", "axis": "left"},
      {"kind": "fastline", "field": "<P.SerieIRRM>", "title": "i R", "color": "#0000ff", "axis": "left"},
      {"kind": "fastline", "field": "<P.SerieT>", "title": "Temp", "color": "#800000", "axis": "right"}]}]},
  {"type": "header", "height": 6, "objects": [
    {"kind": "text", "x": 0, "y": 0, "w": 20, "h": 5, "text": "Satz", "size": 8, "bold": true, "align": "right"},
    {"kind": "text", "x": 90, "y": 0, "w": 30, "h": 5, "text": "i R mA", "size": 8, "bold": true, "align": "right"}]},
  {"type": "masterdata", "dataset": "PrintMessdaten", "height": 5, "objects": [
    {"kind": "text", "x": 0, "y": 0, "w": 20, "h": 5, "text": "[PrintMessdaten.\"SATZNR\"]", "size": 8, "bold": false, "align": "right"},
    {"kind": "text", "x": 90, "y": 0, "w": 30, "h": 5, "text": "[PrintMessdaten.<P.SerieIRRM>]", "size": 8, "bold": false, "align": "right"}]},
  {"type": "pagefooter", "height": 6, "objects": [
    {"kind": "text", "x": 0, "y": 0, "w": 190, "h": 5, "text": "Seite [Page#] von [TotalPages#]", "size": 8, "bold": false, "align": "right"}]}]})").replace("P.", p + ".");
    langerAuftrag(vorlage.toUtf8());
    const QString pdf = app.root() + "/alt.pdf";
    const QList<report::PreparedPage> seiten = drucken(pdf);
    const int anzahl = seitenzahl(pdf);
    ASSERT_GE(anzahl, 3);
    for (int s = 1; s <= anzahl; ++s) {
        const QString text = seitenText(pdf, s);
        EXPECT_TRUE(text.contains("Satz") && text.contains("i R mA")) << s << "\n" << qPrintable(text);
    }
    EXPECT_TRUE(seitenText(pdf, anzahl).contains("6,45"));
    int punkte = 0;
    for (const report::PreparedItem &it : seiten.value(0))
        if (it.kind == report::PreparedItem::Polyline)
            punkte += it.points.size();
    EXPECT_EQ(punkte, 3 * 170);
}

// A PDF that cannot be written shows an error box and leaves no file behind.
TEST_F(DetailTest, PdfThatCannotBeWrittenShowsAnError)
{
    std::array<QString, 9> n{};
    n[0] = "SN2024-03";
    geraete(n);
    {
        QFile f(Reportspath + "/Detail.fr3");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DetailVorlage());
    }
    oeffnenDetail(1);
    // A folder that cannot exist: its parent is a file.
    QFile sperre(app.root() + "/datei");
    ASSERT_TRUE(sperre.open(QIODevice::WriteOnly));
    sperre.close();
    const QString ziel = app.root() + "/datei/bericht.pdf";
    testing_support::MessageRecorder meldungen;
    bool gefunden = false;
    testing_support::onModal("QPrintPreviewDialog", [&](QWidget *vorschau) {
        QAction *pdf = vorschau->findChild<QAction *>("PdfExport");
        gefunden = pdf != nullptr;
        if (pdf) {
            testing_support::onModal("QFileDialog", [&](QWidget *w) {
                auto *dlg = qobject_cast<QFileDialog *>(w);
                if (dlg) {
                    dlg->selectFile(ziel);
                    QMetaObject::invokeMethod(dlg, "accept");
                } else {
                    w->close();
                }
            });
            pdf->trigger();
        }
        vorschau->close();
    });
    detail->BitBtn2Click();
    EXPECT_TRUE(gefunden);
    meldungen.expectStartingWith({"Datei kann nicht geschrieben werden: " + app.root() + "/datei/"});
    ASSERT_EQ(meldungen.messages().size(), 1);
    EXPECT_EQ(meldungen.messages().at(0).icon, platform::MsgIcon::Critical);
    const QString text = meldungen.texts().at(0);
    // The file, then the German reason on a line of its own.
    const QString datei = text.section(QStringLiteral("<BR>"), 0, 0).mid(text.indexOf(": ") + 2);
    EXPECT_TRUE(datei.endsWith(".pdf")) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("<BR>Die Datei kann nicht angelegt werden (keine Schreibrechte im "
                                                 "Ordner, Ordner nicht vorhanden oder Datei in Benutzung)")))
        << qPrintable(text);
    EXPECT_FALSE(QFile::exists(datei));
}
