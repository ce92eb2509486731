#pragma once
// Fixture of the detail window tests: the raw-data fixture's embedded database with an order
// and its rows, the data module on it, a main window whose curve arrays the test fills, the
// detail window, and helpers for modal windows and PDF output.
#include "modal.h"
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <qcustomplot.h>

#include "raw_fixture.h"
#include "ufoauswertungdetail.h"
#include "ufoauswertunguebersicht.h"
#include "zklib_fr4.h"

class DetailTest : public RawTest {
protected:
    std::unique_ptr<TFOLumora> haupt;
    std::unique_ptr<TFOHTRBDetail> detail;
    int key = 0;
    static constexpr int kZeilen = 6;

    void SetUp() override
    {
        RawTest::SetUp();
        Programmname = QStringLiteral("lumora");
        Reportspath = app.appPath() + "/Reports";
        QDir().mkpath(Reportspath);
        key = auftrag("A-1");
        messzeilen(key, kZeilen);
        oeffnen("A-1");
        // As the main window leaves it after picking the order.
        dm->DsAuftraganzeige.Enabled = true;
        haupt = std::make_unique<TFOLumora>();
        detail = std::make_unique<TFOHTRBDetail>();
    }
    void TearDown() override
    {
        detail.reset();
        haupt.reset();
        delete Fr4;
        RawTest::TearDown();
    }

    static double idrm(int d, int i) { return d + 0.1 * i; }
    static double irrm(int d, int i) { return d + 0.5 + 0.1 * i; }
    static double temp(int d, int i) { return 20 * d + i; }

    // The main window's arrays: names[d - 1] at position d; a position without a name has no
    // points.
    void geraete(const std::array<QString, 9> &names)
    {
        TKurvendaten &k = haupt->Kurvendaten;
        k.Zeitpunkte.clear();
        for (int i = 0; i < kZeilen; ++i)
            k.Zeitpunkte << 46000.0 + i / 24.0;
        for (int d = 1; d <= 9; ++d) {
            const QString &n = names[size_t(d - 1)];
            haupt->Geraetenamen[size_t(d)] = n;
            k[d] = TGeraetekurven{};
            const int anzahl = n.isEmpty() ? 0 : kZeilen;
            for (int i = 0; i < anzahl; ++i) {
                k[d].IDRM << idrm(d, i);
                k[d].IRRM << irrm(d, i);
                k[d].T << temp(d, i);
            }
            haupt->PunktAnzahl[size_t(d)] = anzahl;
        }
    }

    // Opens the detail window for position d as the main window's double click does; handler
    // runs while it is shown, then "&Zurück" closes it.
    int oeffnenDetail(int d, const std::function<void()> &handler = {})
    {
        testing_support::onModal("TFOHTRBDetail", [this, handler](QWidget *) {
            if (handler)
                handler();
            knopf("BitBtn1")->click();
        });
        return detail->Oeffnen(d, haupt->Charts[size_t(d)]);
    }

    QPushButton *knopf(const char *n) { return detail->findChild<QPushButton *>(QString::fromLatin1(n)); }
    QCustomPlot *chart() { return detail->findChild<QCustomPlot *>(QStringLiteral("Detailchart")); }
    QComboBox *pruefling() { return detail->findChild<QComboBox *>("Pruefling"); }

    static QList<double> werte(QCPGraph *g)
    {
        QList<double> l;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            l << it->value;
        return l;
    }

    // "Report anzeigen", its pages saved as PDF from the preview; no pages when none was shown or
    // the PDF was not written.
    QList<report::PreparedPage> berichtDrucken(const QString &pdf)
    {
        bool geschrieben = false;
        QList<report::PreparedPage> seiten;
        testing_support::onModal("QPrintPreviewDialog", [&](QWidget *w) {
            geschrieben = Fr4->frxRep->exportPdf(pdf);
            seiten = Fr4->frxRep->pages();
            w->close();
        });
        detail->BitBtn2Click();
        EXPECT_TRUE(geschrieben);
        return geschrieben ? seiten : QList<report::PreparedPage>();
    }

    // The first page rendered as an image.
    QImage pdfSeite(const QString &pdf)
    {
        const QString stamm = app.root() + "/seite";
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), pdf, stamm});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "pdftoppm: " << p.readAllStandardError().toStdString();
            return {};
        }
        return QImage(stamm + ".png");
    }
};
