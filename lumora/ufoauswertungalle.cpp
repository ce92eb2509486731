// The all-curves window: 27 series in one chart, chosen by device and by kind of curve.
#include "ufoauswertungalle.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <qcustomplot.h>

#include "firebird/format.h"
#include "kopffelder.h"
#include "udmhtrb.h"
#include "ufoauswertunguebersicht.h"
#include "ufoauswertunguebersicht_charts.h"
#include "ui_ufoauswertungalle.h"
#include "platform/returnkey.h"

// The one window the rest of the program reaches through this pointer. The constructor claims it
// only while it is unset, and the destructor clears it only if it still points here, so a second
// instance never replaces or clears the first.
TFOHTRBAlle *FOHTRBAlle = nullptr;

namespace {

// Ticks or unticks an item as the program does: the list's change handler does not run.
void setzen(QListWidgetItem *item, bool an)
{
    // setCheckState on its own does emit itemChanged. Every caller in this file holds a
    // QSignalBlocker on the item's list, and that blocker is what keeps CheckListenClickCheck from
    // running once per item.
    item->setCheckState(an ? Qt::Checked : Qt::Unchecked);
}

bool angehakt(const QListWidget *liste, int i)
{
    const QListWidgetItem *item = liste->item(i);
    // A row that does not exist counts as unticked, so an index past the list's end hides its
    // series instead of dereferencing null.
    return item && item->checkState() == Qt::Checked;
}

}  // namespace

TFOHTRBAlle::TFOHTRBAlle(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFOHTRBAlle>())
{
    ui->setupUi(this);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    // A sizeable tool window whose only border icon is the maximise button: it closes by
    // "&Zurück".
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    BitBtn1 = ui->BitBtn1;
    Button4 = ui->Button4;
    Button3 = ui->Button3;
    Kurven = ui->Kurven;
    Kanaele = ui->Kanaele;
    Achart = ui->Achart;
    if (!FOHTRBAlle)
        FOHTRBAlle = this;

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Bearbeiten1 = PopupMenu1->addAction(QStringLiteral("Charteinstellung ändern"));
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    ChartEditor1 = new TChartEditor(this);
    ChartEditor1->setObjectName(QStringLiteral("ChartEditor1"));
    ChartEditor1->setChart(Achart);

    // The order of the items fixes their indices: "i R" is 0, "i D" is 1 and "Temp" is 2, matching
    // KurveIR, KurveID and KurveTemp. Reordering these texts without changing those constants
    // would tie the wrong tick to the wrong kind of series.
    for (const char *text : {"i R", "i D", "Temp"})
        Kurven->addItem(QString::fromLatin1(text));
    // Nine rows, where row i stands for device position i + 1. KurvenSichtbarkeit reads rows 0..8
    // with exactly this mapping.
    for (int d = 1; d <= 9; ++d)
        Kanaele->addItem(QLatin1Char(' ') + QString::number(d));
    // The flags replace the defaults; ItemIsUserCheckable is what gives each row its check box.
    for (QListWidget *liste : {Kurven, Kanaele})
        for (int i = 0; i < liste->count(); ++i)
            liste->item(i)->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);

    // The 27 graphs must exist before FormCreate and the connects below, because Serie() only
    // indexes into the graphs created here.
    chartEinrichten();
    FormCreate();

    connect(BitBtn1, &QPushButton::clicked, this, &TFOHTRBAlle::BitBtn1Click);
    connect(Button4, &QPushButton::clicked, this, &TFOHTRBAlle::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TFOHTRBAlle::Button3Click);
    connect(Bearbeiten1, &QAction::triggered, this, &TFOHTRBAlle::Bearbeiten1Click);
    connect(Kurven, &QListWidget::itemChanged, this, &TFOHTRBAlle::CheckListenClickCheck);
    connect(Kanaele, &QListWidget::itemChanged, this, &TFOHTRBAlle::CheckListenClickCheck);
    if (DMHTRB)
        connect(&DMHTRB->DsAuftraganzeige, &TDataSource::DataChange, this, [this] { kopfdatenAnzeigen(); });

    // Centred on the screen.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TFOHTRBAlle::~TFOHTRBAlle()
{
    if (FOHTRBAlle == this)
        FOHTRBAlle = nullptr;
}

void TFOHTRBAlle::chartEinrichten()
{
    QCustomPlot *c = Achart;
    // An empty set of interactions: the chart cannot be dragged, zoomed or selected with the
    // mouse.
    c->setInteractions(QCP::Interactions());
    c->legend->setVisible(false);
    c->xAxis->setLabel(QStringLiteral("h"));
    c->yAxis->setLabel(QStringLiteral("mA"));
    c->yAxis2->setLabel(QStringLiteral("°C"));
    c->yAxis2->setVisible(true);
    c->yAxis2->setTickLabels(true);
    chartgitter::Ticker(c->yAxis).Wertformat = QStringLiteral("###0,0");
    chartgitter::Ticker(c->yAxis2).Wertformat = QStringLiteral("#,##0");
    chartgitter::Ticker(c->xAxis).DatumZeit = true;

    // Graphs are added position by position and, within each position, in the order IDRM, IRRM,
    // Temp. Their index is therefore 3 * (d - 1) + k, which is what SerienIndex assumes; for
    // example, d = 2 with k = 2 (Temp) is graph 5.
    for (int d = 1; d <= 9; ++d) {
        const QString n = QString::number(d);
        struct Art {
            const char *name;
            QColor farbe;
            QCPAxis *achse;
        };
        const Art arten[3] = {
            {"IDRM", Qt::red, c->yAxis},
            {"IRRM", Qt::blue, c->yAxis},
            {"Temp", QColor(64, 0, 0), c->yAxis2},
        };
        for (int k = 0; k < 3; ++k) {
            // The two current series use the left axis and the temperature uses the right one, so
            // each kind keeps its own scale.
            QCPGraph *g = c->addGraph(c->xAxis, arten[k].achse);
            const QString name = QString::fromLatin1(arten[k].name) + n;
            g->setObjectName(name);
            // The temperature of position 6 has no title.
            g->setName(d == 6 && k == SerieTemp ? QString() : name);
            g->setPen(QPen(arten[k].farbe));
            chartgitter::SetStairs(g, true, false);
            chartgitter::SetFastPen(g, Fastpen);
        }
    }

    c->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c, &QCustomPlot::customContextMenuRequested, this,
            [this, c](const QPoint &p) { PopupMenu1->popup(c->mapToGlobal(p)); });
}

QCPGraph *TFOHTRBAlle::Serie(int d, int k) const
{
    return Achart->graph(SerienIndex(d, k));
}

// ---- Filling ----

void TFOHTRBAlle::KurvenFuellen(const TFOLumora &hauptfenster)
{
    QCustomPlot *c = Achart;
    // The current axis runs from a tenth of the maximum below zero up to the maximum. For example,
    // a StromachseMax of 50 gives the range -5..50.
    chartgitter::FestSetzen(c->yAxis, -hauptfenster.StromachseMax / 10, hauptfenster.StromachseMax);
    chartgitter::FestSetzen(c->yAxis2, 0, hauptfenster.TemperaturachseMax);
    // The bottom axis is copied from the main window's chart with index 1, and only when that
    // chart exists. Otherwise it keeps its own state.
    if (QCustomPlot *chart1 = hauptfenster.Charts[1])
        chartgitter::AchseKopieren(chart1->xAxis, c->xAxis);

    const TKurvendaten &daten = hauptfenster.Kurvendaten;
    for (int d = 1; d <= 9; ++d) {
        const TGeraetekurven &k = daten[d];
        // Each position gets its own point count, taken by position number, while the time values
        // are shared by all positions.
        const int anzahl = hauptfenster.PunktAnzahl[size_t(d)];
        SerieFuellen(Serie(d, SerieIDRM), k.IDRM, daten.Zeitpunkte, anzahl);
        SerieFuellen(Serie(d, SerieIRRM), k.IRRM, daten.Zeitpunkte, anzahl);
        SerieFuellen(Serie(d, SerieTemp), k.T, daten.Zeitpunkte, anzahl);
    }
    // An automatic bottom axis follows the time values just handed over.
    chartgitter::Nachrechnen(c->xAxis);
}

int TFOHTRBAlle::ModalZeigen()
{
    // Disabled when the window has closed, also when showing it failed.
    struct Abschalten {
        QCustomPlot *chart;
        // The destructor runs when ModalZeigen leaves, whether exec() returns or throws.
        ~Abschalten() { chart->setEnabled(false); }
    } abschalten{Achart};
    return exec();
}

// ---- Handlers ----

void TFOHTRBAlle::FormCreate()
{
    // The chart stays disabled until the window is shown; FormShow enables it.
    Achart->setEnabled(false);
    // This blocker and the one for Kurven both last until the function returns, so none of the
    // ticks set here reaches KurvenSichtbarkeit.
    const QSignalBlocker sperre(Kanaele);
    for (int i = 0; i < Kanaele->count(); ++i) {
        QListWidgetItem *item = Kanaele->item(i);
        item->setFlags(item->flags() | Qt::ItemIsEnabled);
        setzen(item, true);
    }
    const QSignalBlocker sperreKurven(Kurven);
    for (int i = 0; i < Kurven->count(); ++i)
        setzen(Kurven->item(i), true);
}

void TFOHTRBAlle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show requested by the program runs FormShow, so restoring the window does
    // not reset the curve ticks.
    if (!event->spontaneous())
        FormShow();
}

void TFOHTRBAlle::FormShow()
{
    kopfdatenAnzeigen();
    chartgitter::NeuZeichnen(Achart);
    Achart->setEnabled(true);
    {
        const QSignalBlocker sperre(Kurven);
        // Every kind of curve is ticked again on each show, while the device ticks keep whatever
        // the user set last time.
        for (int i = 0; i < Kurven->count(); ++i) {
            QListWidgetItem *item = Kurven->item(i);
            item->setFlags(item->flags() | Qt::ItemIsEnabled);
            setzen(item, true);
        }
    }
    // Runs once here with its signals blocked, instead of once per ticked item.
    KurvenSichtbarkeit();
}

void TFOHTRBAlle::done(int result)
{
    // Every way of closing the dialog passes through done(), so FormClose runs after accept() as
    // well.
    QDialog::done(result);
    FormClose();
}

void TFOHTRBAlle::FormClose()
{
    Achart->setEnabled(false);
}

void TFOHTRBAlle::keyPressEvent(QKeyEvent *event)
{
    // No close box and no cancel button: the window closes by "&Zurück" only.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key keeps QDialog from turning Escape into reject().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFOHTRBAlle::CheckListenClickCheck()
{
    KurvenSichtbarkeit();
}

void TFOHTRBAlle::alleKanaeleSetzen(bool an)
{
    const QSignalBlocker sperre(Kanaele);
    for (int i = 0; i < Kanaele->count(); ++i) {
        QListWidgetItem *item = Kanaele->item(i);
        // "Alle ein" ticks the enabled items only; "Alle aus" unticks all of them.
        if (!an || (item->flags() & Qt::ItemIsEnabled))
            setzen(item, an);
    }
}

void TFOHTRBAlle::Button4Click()
{
    alleKanaeleSetzen(true);
    KurvenSichtbarkeit();
}

void TFOHTRBAlle::Button3Click()
{
    alleKanaeleSetzen(false);
    KurvenSichtbarkeit();
}

void TFOHTRBAlle::Bearbeiten1Click()
{
    ChartEditor1->setChart(Achart);
    ChartEditor1->exec();
}

void TFOHTRBAlle::BitBtn1Click()
{
    accept();
}

void TFOHTRBAlle::KurvenSichtbarkeit()
{
    // The "i D" tick sits at index 1 and controls the IDRM series, while index 0 controls IRRM.
    const bool id = angehakt(Kurven, KurveID);
    const bool ir = angehakt(Kurven, KurveIR);
    const bool temp = angehakt(Kurven, KurveTemp);
    for (int i = 0; i < 9; ++i) {
        const bool kanal = angehakt(Kanaele, i);
        const int d = i + 1;
        // A series is shown only when both its device row and its kind of curve are ticked.
        chartgitter::SetAktiv(Serie(d, SerieIDRM), kanal && id);
        chartgitter::SetAktiv(Serie(d, SerieIRRM), kanal && ir);
        chartgitter::SetAktiv(Serie(d, SerieTemp), kanal && temp);
        for (int k = 0; k < 3; ++k)
            chartgitter::SetFastPen(Serie(d, k), Fastpen);
    }
    // An automatic bottom axis follows the series shown.
    chartgitter::Nachrechnen(Achart->xAxis);
    // Redraws once, after all 27 series have been updated.
    chartgitter::NeuZeichnen(Achart);
}

// ---- Header ----

void TFOHTRBAlle::kopfdatenAnzeigen()
{
    // A disabled data source shows nothing in its controls.
    KopffelderAnzeigen(this, DMHTRB && DMHTRB->DsAuftraganzeige.Enabled ? DMHTRB->DsAuftraganzeige.DataSet() : nullptr);
}
