/*
 * Shows the three curves of one device position of the open order in a detail chart, and prints or
 * designs a report of that device. Oeffnen fills the pick list with the main window's nine device
 * names, selects a position, shows the series and copies the axes of the clicked chart, then runs
 * the dialog modally. Each change of the pick goes through PrueflingChange to PrueflingAnzeigen,
 * which refills the series from the main window's curve arrays. A check list mirrors the chart's
 * graphs row by row and toggles their visibility. Report sets report variables for the value
 * columns, titles and axis ranges, then opens the two print datasets around showing or designing
 * the layout that DetailVorlage builds.
 */
#include "ufoauswertungdetail.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <qcustomplot.h>

#include "report/designer.h"
#include "reportdaten.h"
#include "firebird/format.h"
#include "kopffelder.h"
#include "udmhtrb.h"
#include "ufoauswertunguebersicht.h"
#include "ufoauswertunguebersicht_charts.h"
#include "ui_ufoauswertungdetail.h"
#include "zklib_fr4.h"
#include "zklib_ini.h"
#include "platform/returnkey.h"

// Each constructor points this at its own instance. The destructor clears it only if it still
// points here.
TFOHTRBDetail *FOHTRBDetail = nullptr;

namespace {

// The layout's file name is used twice: for registering the new-report template and for the file
// under Reportspath.
const QString kVorlage = QStringLiteral("Detail.fr3");

}  // namespace

TFOHTRBDetail::TFOHTRBDetail(QWidget *parent) : QDialog(parent), ui(new Ui::TFOHTRBDetail)
{
    ui->setupUi(this);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    // A sizeable tool window whose only border icon is the maximise button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    FOHTRBDetail = this;

    QCustomPlot *c = ui->Detailchart;
    c->setInteractions(QCP::Interactions());
    c->yAxis2->setVisible(true);
    c->yAxis2->setTickLabels(true);
    c->yAxis2->grid()->setVisible(false);
    c->xAxis->setLabel(QStringLiteral("h"));
    c->yAxis->setLabel(QStringLiteral("mA"));
    c->yAxis2->setLabel(QStringLiteral("°C"));
    TAchsenTicker &unten = chartgitter::Ticker(c->xAxis);
    unten.DatumZeit = true;
    // The member pointer lets the loop store each graph in its field. The graphs are created in
    // the order ID, IR, T, so they are graphs 0, 1 and 2, and the check-list handler relies on
    // that order.
    struct Serie {
        QCPGraph *TFOHTRBDetail::*feld;
        const char *name, *titel;
        QColor farbe;
        bool rechts;
    };
    for (const Serie &s : {Serie{&TFOHTRBDetail::Series_ID, "Series_ID", "i D", Qt::red, false},
                           Serie{&TFOHTRBDetail::Series_IR, "Series_IR", "i R", Qt::blue, false},
                           Serie{&TFOHTRBDetail::Series_T, "Series_T", "Temp", QColor(0x80, 0, 0), true}}) {
        QCPGraph *g = c->addGraph(c->xAxis, s.rechts ? c->yAxis2 : c->yAxis);
        g->setObjectName(QString::fromLatin1(s.name));
        g->setName(QString::fromUtf8(s.titel));
        g->setPen(QPen(s.farbe));
        chartgitter::SetStairs(g, true, false);
        // Stores the new graph in the member field named by this entry.
        this->*s.feld = g;
    }
    // The legend lists the series; it is shown only while a report is prepared.
    c->legend->setVisible(false);
    // Free placement lets Report place the legend by fractions of the axis rect.
    c->axisRect()->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipFree);

    ChartEditor1 = new TChartEditor(this);
    ChartEditor1->setObjectName(QStringLiteral("ChartEditor1"));
    ChartEditor1->setChart(c);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Bearbeiten1 = PopupMenu1->addAction(QStringLiteral("Charteinstellung ändern"));
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    connect(Bearbeiten1, &QAction::triggered, this, &TFOHTRBDetail::Bearbeiten1Click);
    connect(c, &QWidget::customContextMenuRequested, this, [this, c](const QPoint &p) { PopupMenu1->popup(c->mapToGlobal(p)); });

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFOHTRBDetail::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFOHTRBDetail::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFOHTRBDetail::BitBtn3Click);
    connect(ui->Pruefling, &QComboBox::currentTextChanged, this, &TFOHTRBDetail::PrueflingChange);
    connect(ui->ChartListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // The item's row is used as the graph index. chartListeFuellen creates one row per graph,
        // in graph order, so rows and graphs match; a row with no graph gives null and is ignored.
        QCPGraph *g = ui->Detailchart->graph(ui->ChartListBox1->row(item));
        if (!g)
            return;
        chartgitter::SetAktiv(g, item->checkState() == Qt::Checked);
        chartgitter::NeuZeichnen(ui->Detailchart);
    });
    if (DMHTRB)
        connect(&DMHTRB->DsAuftraganzeige, &TDataSource::DataChange, this, [this] { kopfdatenAnzeigen(); });

    // The report reads the program's datasets; a new detail report starts from its layout.
    ReportdatenAnmelden();
    // Registers the layout that a new detail report starts from; it is built once, in the
    // constructor.
    report::setNewTemplateText(kVorlage, DetailVorlage());
    FormCreate();
}

TFOHTRBDetail::~TFOHTRBDetail()
{
    if (FOHTRBDetail == this)
        FOHTRBDetail = nullptr;
    delete ui;
}

void TFOHTRBDetail::FormCreate()
{
    // All three series are hidden and the chart disabled until the window is shown or opened.
    for (QCPGraph *g : {Series_ID, Series_IR, Series_T})
        chartgitter::SetAktiv(g, false);
    ui->Detailchart->setEnabled(false);
}

void TFOHTRBDetail::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFOHTRBDetail::FormShow()
{
    // Every series is shown again on each show, whatever was unticked before. The list is then
    // rebuilt so its ticks match.
    for (QCPGraph *g : {Series_ID, Series_IR, Series_T})
        chartgitter::SetAktiv(g, true);
    ui->Detailchart->setEnabled(true);
    chartListeFuellen();
    kopfdatenAnzeigen();
    ui->Pruefling->setFocus();
}

int TFOHTRBDetail::Oeffnen(int d, QCustomPlot *geklickt)
{
    // The pick list gets the nine device names; choosing position d shows it.
    {
        // While the blocker is held, clearing and refilling the pick list does not trigger
        // PrueflingChange once per item.
        const QSignalBlocker sperre(ui->Pruefling);
        ui->Pruefling->clear();
        for (int i = 1; i <= 9; ++i)
            ui->Pruefling->addItem(FOLumora ? FOLumora->Geraetenamen.at(size_t(i)) : QString());
        // Leaving the selection and the text empty means the next selection usually changes the
        // text and raises currentTextChanged. In that case PrueflingChange runs twice, both times
        // with the same text.
        ui->Pruefling->setCurrentIndex(-1);
        ui->Pruefling->setEditText(QString());
    }
    ui->Pruefling->setCurrentIndex(d - 1);
    // An unchanged text (the same name again) raises no change: show it all the same.
    PrueflingChange();
    int ergebnis = QDialog::Rejected;
    // The destructor runs when Oeffnen returns or exec() throws. It hides all three series and
    // disables the chart again, as FormCreate does.
    struct Danach {
        TFOHTRBDetail *w;
        ~Danach()
        {
            for (QCPGraph *g : {w->Series_ID, w->Series_IR, w->Series_T})
                chartgitter::SetAktiv(g, false);
            w->ui->Detailchart->setEnabled(false);
        }
    } danach{this};
    for (QCPGraph *g : {Series_ID, Series_IR, Series_T})
        chartgitter::SetAktiv(g, true);
    ui->Detailchart->setEnabled(true);
    // Without a clicked chart, the axes keep the ranges from the last fill or from the chart
    // editor.
    if (geklickt) {
        chartgitter::AchseKopieren(geklickt->yAxis, ui->Detailchart->yAxis);
        chartgitter::AchseKopieren(geklickt->yAxis2, ui->Detailchart->yAxis2);
        chartgitter::AchseKopieren(geklickt->xAxis, ui->Detailchart->xAxis);
    }
    chartgitter::NeuZeichnen(ui->Detailchart);
    ergebnis = exec();
    return ergebnis;
}

void TFOHTRBDetail::PrueflingChange()
{
    // Any exception thrown while the title is set or the curves are filled is swallowed. The title
    // may then already show the new text while the curves still show the old device.
    try {
        const QString text = ui->Pruefling->currentText();
        setWindowTitle(QStringLiteral("Detailansicht ") + text);
        chartgitter::SetTitel(ui->Detailchart, text);
        PrueflingAnzeigen();
    } catch (...) {
    }
}

int TFOHTRBDetail::PrueflingIndex() const
{
    const QString text = ui->Pruefling->currentText();
    // The typed text is compared with each entry without regard to case, and the first match wins.
    // If two positions carry the same name, the lower position is shown.
    for (int i = 0; i < ui->Pruefling->count(); ++i)
        if (ui->Pruefling->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TFOHTRBDetail::PrueflingAnzeigen()
{
    const int p = PrueflingIndex();
    // A typed text that names no device shows empty curves.
    if (p < 0 || !FOLumora) {
        for (QCPGraph *g : {Series_ID, Series_IR, Series_T})
            g->data()->clear();
        chartgitter::NeuZeichnen(ui->Detailchart);
        return;
    }
    // The list index plus one is the position number. For example, the third entry gives d = 3,
    // which reads Kurvendaten[3] and PunktAnzahl[3].
    const int d = p + 1;
    const TGeraetekurven &k = FOLumora->Kurvendaten[d];
    const QVector<double> &x = FOLumora->Kurvendaten.Zeitpunkte;
    const int n = FOLumora->PunktAnzahl.at(size_t(d));
    SerieFuellen(Series_ID, k.IDRM, x, n);
    SerieFuellen(Series_IR, k.IRRM, x, n);
    SerieFuellen(Series_T, k.T, x, n);
    // Only axes set to automatic are recomputed from the new data. Fixed ranges, such as those set
    // in the chart editor, stay as they are.
    for (QCPAxis *a : {ui->Detailchart->xAxis, ui->Detailchart->yAxis, ui->Detailchart->yAxis2})
        if (chartgitter::Automatisch(a))
            chartgitter::Nachrechnen(a);
    chartgitter::NeuZeichnen(ui->Detailchart);
}

void TFOHTRBDetail::BitBtn1Click()
{
    setResult(QDialog::Accepted);
    accept();
}

// Left empty on purpose in effect: Escape and the window's close request both lead to reject(), so
// they leave the dialog open. BitBtn1 closes it through accept().
void TFOHTRBDetail::reject()
{
}

void TFOHTRBDetail::BitBtn2Click() { Report(false); }
void TFOHTRBDetail::BitBtn3Click() { Report(true); }

void TFOHTRBDetail::Bearbeiten1Click()
{
    ChartEditor1->setChart(ui->Detailchart);
    ChartEditor1->exec();
    // The editor may have renamed, recoloured or hidden series, so the list is rebuilt from the
    // chart.
    chartListeFuellen();
}

void TFOHTRBDetail::Report(bool designer)
{
    QCustomPlot *c = ui->Detailchart;
    // The legend, 200 pixels from the chart's right edge.
    QCPAxisRect *r = c->axisRect();
    // The legend's left edge is a fraction of the axis rect. For example, a chart 1000 px wide
    // with an axis rect at left 60 and width 880 gives (1000 - 200 - 60) / 880 ≈ 0.84. A zero
    // width puts the legend at the left edge.
    const double links = r->width() > 0 ? (c->width() - 200.0 - r->left()) / r->width() : 0.0;
    r->insetLayout()->setInsetRect(0, QRectF(links, 0.02, 0.0, 0.0));
    c->legend->setVisible(true);
    c->replot();

    // The report's value columns are those of the device's position ("01" .. "09"), the device
    // shown: a device name is no column name. A position without a device shows empty curves, and
    // so does a typed text that names no device: both name no column, so the report's curves and
    // value columns stay empty as well.
    auto spalte = [this] {
        const int p = PrueflingIndex();
        const bool geraet = p >= 0 && FOLumora && !FOLumora->Geraetenamen.at(size_t(p + 1)).isEmpty();
        // A position with a device gives its two-digit number; for example, p = 2 gives "03".
        // Otherwise the typed text is used unchanged.
        return geraet ? QString::number(p + 1).rightJustified(2, QLatin1Char('0')) : ui->Pruefling->currentText();
    };
    SetVariable(QStringLiteral("SerieIDRM"), QStringLiteral("I_DRM_") + spalte(), false, 0);
    SetVariable(QStringLiteral("SerieIRRM"), QStringLiteral("I_RRM_") + spalte(), false, 0);
    // The temperature column uses only the first two characters. "03" stays as it is, but a longer
    // typed text is cut to two characters.
    SetVariable(QStringLiteral("SerieT"), QStringLiteral("T_") + spalte().left(2), false, 0);
    // The value axes are printed with the ranges the chart shows at this moment, whether they are
    // fixed or recomputed.
    SetVariable(QStringLiteral("IMax"), c->yAxis->range().upper, false, 0);
    SetVariable(QStringLiteral("TMax"), c->yAxis2->range().upper, false, 0);
    SetVariable(QStringLiteral("Title"), QStringLiteral("Prüfling ") + ui->Pruefling->currentText(), false, 0);
    // The printed value axes start where the chart's do (its fixed range or the user's setting).
    SetVariable(QStringLiteral("IMin"), c->yAxis->range().lower, false, 0);
    SetVariable(QStringLiteral("TMin"), c->yAxis2->range().lower, false, 0);
    // A time range the user fixed in the chart editor; an automatic time axis follows the rows
    // (an empty text gives no number, so the report spans its rows).
    const bool zeitFest = !chartgitter::Automatisch(c->xAxis);
    // A fixed time axis passes its bounds as numbers. An automatic one passes empty text.
    SetVariable(QStringLiteral("ZeitMin"), zeitFest ? QVariant(c->xAxis->range().lower) : QVariant(QString()), false, 0);
    SetVariable(QStringLiteral("ZeitMax"), zeitFest ? QVariant(c->xAxis->range().upper) : QVariant(QString()), false, 0);

    // Both print datasets are selected by the current order header: PrintAuftrag by its
    // measurement number and PrintMessdaten by its order key.
    DMHTRB->PrintAuftrag.setParam(QStringLiteral("Auftrag"), firebird::Value(Auftragskopf.MESSNR));
    DMHTRB->PrintMessdaten.setParam(QStringLiteral("Auftragkey"), firebird::Value(static_cast<int>(Auftragskopf.AUFTRAGKEY)));
    DMHTRB->PrintAuftrag.open();
    DMHTRB->PrintMessdaten.open();

    const QString name = Reportspath + QLatin1Char('/') + kVorlage;
    // The designer is opened for the layout file. The viewer runs only when that file exists;
    // otherwise nothing is shown, but the datasets are still opened and closed.
    if (designer)
        DesignReportFile(name, true);
    else if (QFile::exists(name))
        ShowReportFile(name);

    // The datasets are open only while the report is shown or designed, and the legend is hidden
    // again afterwards.
    DMHTRB->PrintAuftrag.close();
    DMHTRB->PrintMessdaten.close();
    c->legend->setVisible(false);
    c->replot();
}

void TFOHTRBDetail::chartListeFuellen()
{
    // While the blocker is held, creating rows and setting their ticks does not reach the
    // itemChanged handler, which would otherwise change each series' visibility.
    const QSignalBlocker sperre(ui->ChartListBox1);
    ui->ChartListBox1->clear();
    for (int i = 0; i < ui->Detailchart->graphCount(); ++i) {
        QCPGraph *g = ui->Detailchart->graph(i);
        auto *item = new QListWidgetItem(g->name(), ui->ChartListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Each row takes its tick from the series' current visibility and its colour from the
        // series' pen.
        item->setCheckState(chartgitter::Aktiv(g) ? Qt::Checked : Qt::Unchecked);
        item->setForeground(g->pen().color());
    }
}

void TFOHTRBDetail::kopfdatenAnzeigen()
{
    // With a disabled data source the header fields keep what they last showed. The all-curves
    // window clears them instead.
    if (DMHTRB && DMHTRB->DsAuftraganzeige.Enabled)
        KopffelderAnzeigen(this, DMHTRB->DsAuftraganzeige.DataSet());
}

// ---- The layout of a new detail report ----

QByteArray DetailVorlage()
{
    // The program name is the prefix of every report variable, as in "[" + name + ".Title]".
    const QString p = Programmname;
    auto text = [](double x, double y, double w, double h, const QString &t, double size = 9, bool bold = false,
                   const char *align = "left", const char *format = nullptr) {
        QJsonObject o{{"kind", "text"}, {"x", x}, {"y", y}, {"w", w}, {"h", h}, {"text", t},
                      {"size", size}, {"bold", bold}, {"align", align}};
        if (format)
            o.insert("format", QString::fromUtf8(format));
        return o;
    };
    // Builds a reference to a quoted column of PrintAuftrag, for example MESSNR.
    auto feld = [](const char *spalte) { return QStringLiteral("[PrintAuftrag.\"%1\"]").arg(QLatin1String(spalte)); };
    // The header values of the windows, with their labels and display formats, in two columns.
    struct Kopfwert {
        const char *label, *spalte, *format;
    };
    const Kopfwert werte[] = {
        {"Mess-Nr.", "MESSNR", nullptr},           {"Bauform", "BAUFORM", nullptr},
        {"Bau-Nr.", "BAUNR", nullptr},             {"Gen.konfig.", "GENERATORKONFIG", nullptr},
        {"Prüfstrang", "STRANG", nullptr},         {"Bediener", "BEDIENER", nullptr},
        {"Testbeginn", "DATUM", nullptr},          {"Laufzeit", "DAUER_GESAMT_STD", ",0 h"},
        {"Restlaufzeit", "RESTLAUFZEIT", ",0.00 h"}, {"V + / V- (nom.)", "U_AUFDRUCK", ",0 V;-,0 V"},
        {"% V + / V -", "PROZ_AUFDRUCK", ",0 %; ,0 %"}, {"V + / V -", "U_S", ",0 V"},
        {"T c", "T_C", ",0.0 °C"},                 {"i max", "I_RM_MAX", ",0.0 mA; ,0.0 mA"},
        {"i max sum", "I_RM_SUM_MAX", ",0 mA; ,0"},
    };
    QJsonArray kopf{text(0, 0, 190, 10, "[" + p + ".Title]", 16, true)};
    for (int i = 0; i < int(std::size(werte)); ++i) {
        const Kopfwert &w = werte[i];
        // The values are laid out in two columns of 95 units: i % 2 chooses the column and i / 2
        // the row. For example, i = 5 gives x = 95 and y = 12 + 2 * 5 = 22.
        kopf.append(text(i % 2 * 95, 12 + i / 2 * 5, 95, 5, QString::fromUtf8(w.label) + ": " + feld(w.spalte), 9, false,
                         "left", w.format));
    }
    // Fifteen values need (15 + 1) / 2 = 8 rows, so the header band is 12 + 8 * 5 + 3 = 55 high.
    const double kopfhoehe = 12 + (int(std::size(werte)) + 1) / 2 * 5 + 3;
    auto serie = [&](const char *var, const char *titel, const char *farbe, const char *achse) {
        // The angle brackets make the series read the column whose name Report puts in the
        // variable, for example I_DRM_03.
        return QJsonObject{{"kind", "fastline"}, {"field", "<" + p + "." + var + ">"}, {"title", titel},
                           {"color", farbe}, {"axis", achse}, {"stairs", true}};
    };
    QJsonObject chart{{"kind", "chart"}, {"x", 0}, {"y", 0}, {"w", 190}, {"h", 95}, {"dataset", "PrintMessdaten"},
                      {"xfield", "ZEITPUNKT"}, {"xunit", "hours"}, {"xmin", "[" + p + ".ZeitMin]"},
                      {"xmax", "[" + p + ".ZeitMax]"}, {"leftmin", "[" + p + ".IMin]"},
                      {"leftmax", "[" + p + ".IMax]"}, {"rightmin", "[" + p + ".TMin]"}, {"rightmax", "[" + p + ".TMax]"}, {"lefttitle", "mA"}, {"righttitle", "°C"}, {"bottomtitle", "h"},
                      {"series", QJsonArray{serie("SerieIDRM", "i D", "#ff0000", "left"),
                                            serie("SerieIRRM", "i R", "#0000ff", "left"),
                                            serie("SerieT", "Temp", "#400000", "right")}}};
    auto zelle = [&](double x, double w, const QString &t, bool bold) { return text(x, 0, w, 5, t, 8, bold, "right"); };
    QJsonArray spaltenkoepfe{zelle(0, 20, "Satz", true), zelle(20, 45, "Zeitpunkt", true), zelle(65, 25, "Zeit h", true),
                             zelle(90, 30, "i D mA", true), zelle(120, 30, "i R mA", true), zelle(150, 30, "Temp °C", true)};
    auto m = [](const QString &f) { return QStringLiteral("[PrintMessdaten.%1]").arg(f); };
    // The three value cells read their columns through the same variables, so the table shows the
    // same columns as the chart.
    QJsonArray zeile{zelle(0, 20, m("\"SATZNR\""), false), zelle(20, 45, m("\"ZEITPUNKT\""), false),
                     zelle(65, 25, m("\"ZEIT_STD\""), false), zelle(90, 30, m("<" + p + ".SerieIDRM>"), false),
                     zelle(120, 30, m("<" + p + ".SerieIRRM>"), false), zelle(150, 30, m("<" + p + ".SerieT>"), false)};
    // Every page names the order and the device.
    QJsonArray seitenkopf{text(0, 0, 95, 5, "Mess-Nr. " + feld("MESSNR"), 8),
                          text(95, 0, 95, 5, "[" + p + ".Title]", 8, false, "right"),
                          QJsonObject{{"kind", "line"}, {"x", 0}, {"y", 5.5}, {"w", 190}, {"h", 0}}};
    // The bands in order: a page header on every page, the order header, the chart, the column
    // headings, then one data row per PrintMessdaten record and the page footer.
    QJsonArray bands{
        QJsonObject{{"type", "pageheader"}, {"height", 7}, {"objects", seitenkopf}},
        QJsonObject{{"type", "title"}, {"height", kopfhoehe}, {"objects", kopf}},
        QJsonObject{{"type", "title"}, {"height", 100}, {"objects", QJsonArray{chart}}},
        QJsonObject{{"type", "header"}, {"height", 6}, {"objects", spaltenkoepfe}},
        QJsonObject{{"type", "masterdata"}, {"dataset", "PrintMessdaten"}, {"height", 5}, {"objects", zeile}},
        QJsonObject{{"type", "pagefooter"}, {"height", 6},
                    {"objects", QJsonArray{text(0, 0, 190, 5, "Seite [Page#] von [TotalPages#]", 8, false, "right")}}},
    };
    QJsonObject root{{"format", "RERI-Report"}, {"version", 1},
                     {"page", QJsonObject{{"paper", "A4"}, {"orientation", "portrait"},
                                          {"margins", QJsonArray{10, 10, 10, 10}},
                                          {"font", QJsonObject{{"family", "Arial"}, {"size", 10}}}}},
                     {"datasets", QJsonArray{"PrintAuftrag", "PrintMessdaten"}},
                     {"variables", QJsonArray{}},
                     {"bands", bands}};
    // The indented JSON bytes are what the constructor registers as the template for a new
    // Detail.fr3.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
