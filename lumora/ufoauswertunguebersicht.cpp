// Lumora's main window: order pick, header values, the measurement arrays and the charts.
#include "ufoauswertunguebersicht.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "firebird/format.h"
#include "kopffelder.h"
#include "platform/msgbox.h"
#include "ufoauswertunguebersicht_charts.h"
#include "udmhtrb.h"
#include "ufoauswertungalle.h"
#include "ufoauswertungdetail.h"
#include "uforohdatenansicht.h"
#include "ui_ufoauswertunguebersicht.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "platform/returnkey.h"

// The window that other windows read the order's arrays and charts through; the constructor sets
// it and the destructor clears it only while it still points to that window.
TFOLumora *FOLumora = nullptr;
// Read from the settings file in FormCreate (default true), then applied at chart setup and again
// by SerieFuellen after every fill.
bool Fastpen = true;

namespace {

// Name of a property kept on each chart. It is true from a double click until the next mouse
// press, and the legend-click handler ignores clicks while it is set.
const char *const kDoppelklick = "reriDoppelklick";

// Two digits, zero-padded: 3 gives "03" and 12 gives "12". Builds field names such as N03,
// I_DRM_03 and T_03.
QString nummer(int d)
{
    return QString::number(d).rightJustified(2, QLatin1Char('0'));
}

// True while the row is being edited or inserted. Typing into the path field writes only then, and
// kopfNeuLesen does not reload then.
bool bearbeitet(const firebird::Dataset &ds)
{
    return ds.state() == firebird::DatasetState::Edit || ds.state() == firebird::DatasetState::Insert;
}

}  // namespace

// Fills a series from the first count points. count is clamped to 0 .. the shorter vector: count
// 500 with 480 times and 500 values gives n = 480, and a negative count gives 0. The sorted flag
// lets the chart skip sorting the keys when the times ascend.
void SerieFuellen(QCPGraph *serie, const QVector<double> &y, const QVector<double> &x, int count)
{
    const qsizetype n = std::clamp<qsizetype>(count, 0, std::min(x.size(), y.size()));
    // Rows come ordered by record number; their times ascend unless a clock was set back.
    const bool sortiert = std::is_sorted(x.cbegin(), x.cbegin() + n);
    // When n covers both vectors they are handed over whole; otherwise only their first n entries
    // are.
    if (n == x.size() && n == y.size())
        serie->setData(x, y, sortiert);
    else
        serie->setData(x.first(n), y.first(n), sortiert);
    // Filling resets the pen, so the current Fastpen setting is applied after each fill.
    chartgitter::SetFastPen(serie, Fastpen);
}

TFOLumora::TFOLumora(QWidget *parent) : QMainWindow(parent), ui(new Ui::TFOLumora)
{
    FOLumora = this;
    ui->setupUi(this);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    FormCreate();
}

// Clears the global only if it still names this window, so a pointer to another instance is left
// alone.
TFOLumora::~TFOLumora()
{
    if (FOLumora == this)
        FOLumora = nullptr;
    delete ui;
}

// The combo's current text, which can be edit text kept when the order is no longer listed. An
// empty text means no order is picked.
QString TFOLumora::AngezeigterAuftrag() const
{
    return ui->LookupAuftrag->currentText();
}

void TFOLumora::FormCreate()
{
    // The chart library has no texts of its own here; the chart editor speaks German.
    setWindowTitle(Produkinfo);
    ErsteAktivierung = true;
    // Slot 0 stays null so that a device position 1 .. 9 indexes its chart directly;
    // chartsEinrichten and DatenLaden rely on this.
    Charts = {nullptr, ui->Chart1, ui->chart2, ui->chart3, ui->chart4, ui->chart5,
              ui->chart6, ui->chart7, ui->chart8, ui->chart9};
    // Read before chartsEinrichten, which gives each new series this pen setting.
    Fastpen = ReadIniBool(QStringLiteral("Charteinstellungen"), QStringLiteral("Fastpen"), true);

    // Centred on the screen; the first activation maximises the window.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    // One menu is shared by the nine device charts and the voltage chart; each opens it at the
    // click point.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Bearbeiten1 = PopupMenu1->addAction(QStringLiteral("Charteinstellung ändern"));
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    connect(Bearbeiten1, &QAction::triggered, this, &TFOLumora::Bearbeiten1Click);
    ChartEditor = new TChartEditor(this);

    // Non-native directory picker used by EdDatenpfadButtonClick.
    SelectDatenpfad = new QFileDialog(this);
    SelectDatenpfad->setObjectName(QStringLiteral("SelectDatenpfad"));
    SelectDatenpfad->setFileMode(QFileDialog::Directory);
    SelectDatenpfad->setOption(QFileDialog::ShowDirsOnly);
    SelectDatenpfad->setOption(QFileDialog::DontUseNativeDialog);
    JvOpenDialog = new QFileDialog(this);
    JvOpenDialog->setObjectName(QStringLiteral("JvOpenDialog"));
    JvOpenDialog->setFileMode(QFileDialog::ExistingFiles);
    JvOpenDialog->setDefaultSuffix(QStringLiteral("txt"));

    chartsEinrichten();

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFOLumora::BitBtn1Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFOLumora::BitBtn4Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &TFOLumora::BitBtn5Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &TFOLumora::BitBtn6Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &TFOLumora::BitBtn8Click);

    // The pick text changes only by choosing from the list or by the Delete/Backspace clearing in
    // eventFilter.
    ui->LookupAuftrag->lineEdit()->setReadOnly(true);
    // auswahlAbgekoppelt_ is set by a close request. From then on, a pick no longer loads an
    // order.
    connect(ui->LookupAuftrag, &QComboBox::currentIndexChanged, this, [this] {
        if (!auswahlAbgekoppelt_)
            LookupAuftragSelectionChange();
    });
    QAction *ordner = ui->EdDatenpfad->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    ordner->setObjectName(QStringLiteral("EdDatenpfadButton"));
    connect(ordner, &QAction::triggered, this, &TFOLumora::EdDatenpfadButtonClick);
    connect(ui->EdDatenpfad, &QLineEdit::textEdited, this, &TFOLumora::datenpfadGetippt);

    // Without the data module there are no data connections, and the order list stays empty.
    if (DMHTRB) {
        // A refusal of the folder names it as this window does.
        DMHTRB->Auftraege.setDisplayLabel(QStringLiteral("DATENPFAD"), ui->LblEdDatenpfad->text());
        // Header values follow the display source, the path follows the order source, and a reset
        // of the order rows refills the pick list.
        connect(&DMHTRB->DsAuftraganzeige, &TDataSource::DataChange, this, [this] { kopfdatenAnzeigen(); });
        connect(&DMHTRB->DSAuftraege, &TDataSource::DataChange, this, [this] { datenpfadAnzeigen(); });
        connect(&DMHTRB->Auftraege, &firebird::Dataset::rowsReset, this, [this] { auftragslisteFuellen(); });
        auftragslisteFuellen();
        datenpfadAnzeigen();
    }

    // Key preview and the mouse moves of the legends: every control of the window reports here
    // (not those of the dialogs the window owns).
    for (QWidget *w : findChildren<QWidget *>()) {
        // Dialogs owned by the window are top-level windows of their own, so their controls are
        // skipped.
        if (w->window() != this)
            continue;
        w->installEventFilter(this);
        // Tracking delivers mouse moves without a pressed button, which the hover handling in
        // eventFilter needs.
        w->setMouseTracking(true);
    }
    // Its resizes drive FormResize.
    ui->ChartPanel->installEventFilter(this);
}

void TFOLumora::chartsEinrichten()
{
    // Each device chart gets three graphs in a fixed order: index 0 IDRM, 1 IRRM, 2 Temp.
    // KurvenZuweisen fills them by these indices.
    for (int d = 1; d <= 9; ++d) {
        QCustomPlot *c = Charts[size_t(d)];
        const QString n = QString::number(d);
        struct Serie {
            QString name, titel;
            QColor farbe;
            bool rechts;
        };
        const Serie serien[3] = {
            {QStringLiteral("IDRM") + n, QStringLiteral("IDRM"), Qt::red, false},
            {d == 1 ? QStringLiteral("Irrm1") : QStringLiteral("IRRM") + n, QStringLiteral("IRRM"), Qt::blue, false},
            {QStringLiteral("Temp") + n, QStringLiteral("Temp"), QColor(64, 0, 0), true},
        };
        for (const Serie &s : serien) {
            // Only the temperature series uses the right axis, since its scale in °C differs from
            // the currents in mA.
            QCPGraph *g = c->addGraph(c->xAxis, s.rechts ? c->yAxis2 : c->yAxis);
            g->setObjectName(s.name);
            g->setName(s.titel);
            g->setPen(QPen(s.farbe));
            chartgitter::SetStairs(g, true, false);
            chartgitter::SetFastPen(g, Fastpen);
        }
        // The right axis carries the temperature scale.
        c->yAxis2->setVisible(true);
        c->legend->setVisible(false);
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(c, &QCustomPlot::customContextMenuRequested, this,
                [this, c](const QPoint &p) { PopupMenu1->popup(c->mapToGlobal(p)); });
        // Legend entries get check boxes, and legend clicks are delayed so that double clicks are
        // not mistaken for them.
        chartgitter::CheckboxLegende(c);
        legendenKlicksEinrichten(c);
    }

    // The look the other eight charts take over.
    QCustomPlot *c1 = ui->Chart1;
    c1->setInteractions(QCP::Interactions());
    c1->xAxis->setLabel(QStringLiteral("h"));
    c1->yAxis->setLabel(QStringLiteral("mA"));
    c1->yAxis2->setLabel(QStringLiteral("°C"));
    TAchsenTicker &unten = chartgitter::Ticker(c1->xAxis);
    unten.DatumZeit = true;
    unten.Wertformat = QStringLiteral("###0.0");
    unten.DatumZeitformat = QStringLiteral("dd.mm  hh:mm");
    // Vertical labels leave room for the long date-and-time ticks.
    c1->xAxis->setTickLabelRotation(-90);
    chartgitter::Ticker(c1->yAxis).Wertformat = QStringLiteral("#,##0.0");
    chartgitter::Ticker(c1->yAxis2).Wertformat = QStringLiteral("#,##0");
    c1->yAxis2->setTickLabels(true);
    c1->yAxis2->grid()->setVisible(false);
    // The legend sits in the top-right corner of the plot area.
    c1->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    for (QCPAxis *a : {c1->xAxis, c1->yAxis, c1->yAxis2})
        chartgitter::SetAutomatisch(a, true);

    // The voltage chart.
    QCustomPlot *u = ui->SpannungChart;
    u->setInteractions(QCP::Interactions());
    chartgitter::SetTitel(u, QStringLiteral("Spannung"));
    struct Serie {
        const char *name, *titel;
        QColor farbe;
    };
    // Index 0 is U_DRM and index 1 is U_RRM; DatenLaden fills them by these indices.
    for (const Serie &s : {Serie{"U_DRM", "u D", Qt::red}, Serie{"U_RRM", "u R", Qt::blue}}) {
        QCPGraph *g = u->addGraph();
        g->setObjectName(QString::fromLatin1(s.name));
        g->setName(QString::fromUtf8(s.titel));
        g->setPen(QPen(s.farbe));
        chartgitter::SetStairs(g, true, false);
        chartgitter::SetFastPen(g, Fastpen);
    }
    u->yAxis->setLabel(QStringLiteral("V"));
    TAchsenTicker &uUnten = chartgitter::Ticker(u->xAxis);
    uUnten.DatumZeit = true;
    uUnten.DatumZeitformat = QStringLiteral("hh:mm");
    // Automatic axes; without an order they show no labels.
    for (QCPAxis *a : {u->xAxis, u->yAxis})
        chartgitter::SetAutomatisch(a, true);
    u->legend->setVisible(false);
    u->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    u->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(u, &QCustomPlot::customContextMenuRequested, this,
            [this, u](const QPoint &p) { PopupMenu1->popup(u->mapToGlobal(p)); });
    chartgitter::CheckboxLegende(u);
    legendenKlicksEinrichten(u);
}

void TFOLumora::legendenKlicksEinrichten(QCustomPlot *c)
{
    // A click into the legend (its entry's check box switches the series) takes effect once it
    // is sure to be no double click: the legend shows under the mouse, so the first click of a
    // double click that opens the detail window often lands on it.
    connect(c, &QCustomPlot::mousePress, this, [c] { c->setProperty(kDoppelklick, false); });
    connect(c, &QCustomPlot::mouseDoubleClick, this, [this, c] {
        // A legend click still pending on this chart was the first half of this double click and
        // is dropped.
        if (legendenKlick_ && legendenKlickChart_ == c) {
            legendenKlick_->stop();
            legendenKlickChart_ = nullptr;
        }
        // The release that ends the double click is no click into the legend either.
        c->setProperty(kDoppelklick, true);
        chartDblClick(c);
    });
    connect(c, &QCustomPlot::legendClick, this, [this, c](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *) {
        if (c->property(kDoppelklick).toBool())
            return;
        // A guarded pointer: a series destroyed before the timer fires arrives as null, and then
        // only ChartClickLegend runs.
        QPointer<QCPGraph> serie;
        if (auto *pi = qobject_cast<QCPPlottableLegendItem *>(item))
            serie = qobject_cast<QCPGraph *>(pi->plottable());
        // One timer is created on first use and shared by all charts. A legend click on another
        // chart within the interval replaces the pending one.
        if (!legendenKlick_) {
            legendenKlick_ = new QTimer(this);
            legendenKlick_->setSingleShot(true);
            connect(legendenKlick_, &QTimer::timeout, this, [this] {
                // The chart is guarded too, and the pending mark is cleared before acting, so a
                // chart destroyed in the meantime is skipped.
                QPointer<QCustomPlot> chart = legendenKlickChart_;
                legendenKlickChart_ = nullptr;
                if (chart)
                    LegendeGeklickt(chart, legendenKlickSerie_);
            });
        }
        legendenKlickChart_ = c;
        legendenKlickSerie_ = serie;
        // Restarting the timer makes the toggle happen one double-click interval after the last
        // click. With a 400 ms interval, a click at 0 ms toggles at 400 ms unless a double click
        // comes first.
        legendenKlick_->start(QApplication::doubleClickInterval());
    });
}

void TFOLumora::LegendeGeklickt(QCustomPlot *chart, QCPGraph *serie)
{
    // A click beside any entry has no series; nothing is toggled then.
    if (serie) {
        chartgitter::SetAktiv(serie, !chartgitter::Aktiv(serie));
        chartgitter::LegendeAktualisieren(chart);
        chartgitter::NeuZeichnen(chart);
    }
    // Only the nine device charts pass the click on.
    if (chart != ui->SpannungChart)
        ChartClickLegend(chart);
}

// ---- Window events ----

bool TFOLumora::event(QEvent *e)
{
    // FormActivate acts only on the first activation.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

bool TFOLumora::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // End in any control of the window ends the program, and the key is consumed.
        if (k->key() == Qt::Key_End) {
            FormKeyDown(k->key());
            return true;
        }
        if (watched == ui->LookupAuftrag || watched == ui->LookupAuftrag->lineEdit()) {
            // Delete and backspace clear the pick.
            if ((k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) && !AngezeigterAuftrag().isEmpty()) {
                {
                    // Signals are blocked while both the index and the edit text are cleared. The
                    // selection handler then runs once, after both are empty.
                    const QSignalBlocker sperre(ui->LookupAuftrag);
                    ui->LookupAuftrag->setCurrentIndex(-1);
                    ui->LookupAuftrag->setEditText(QString());
                }
                if (!auswahlAbgekoppelt_)
                    LookupAuftragSelectionChange();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        // The voltage chart is tested first. Device charts are found by object name through
        // positionVon, then the two panels, then their direct children and the pick field.
        if (watched == ui->SpannungChart) {
            SpannungChartMouseMove();
        } else if (positionVon(watched) > 0) {
            ChartMouseMove(watched);
        } else if (watched == ui->Bedienpanel || watched == ui->KopfdatenPanel) {
            KopfdatenPanelMouseMove();
        } else if (auto *w = qobject_cast<QWidget *>(watched);
                   w && (w->parentWidget() == ui->KopfdatenPanel || w->parentWidget() == ui->Bedienpanel ||
                         w == ui->LookupAuftrag->lineEdit())) {
            MouseMoveOver(watched);
        }
        break;
    }
    case QEvent::Resize:
        // Both are skipped while the program is ending.
        if (watched == ui->ChartPanel)
            FormResize();
        else if (watched == ui->KopfdatenPanel && !AppClosing)
            SpannungChartPlatzieren();
        break;
    default:
        break;
    }
    // Apart from the consumed keys, every event goes on to its control.
    return QMainWindow::eventFilter(watched, e);
}

void TFOLumora::closeEvent(QCloseEvent *e)
{
    // FormCloseQuery always answers true, so the close always goes ahead. It only decouples the
    // pick first.
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TFOLumora::FormActivate()
{
    // ErsteAktivierung is set in FormCreate, so charts are arranged and the window maximised only
    // once.
    if (AppClosing || !ErsteAktivierung)
        return;
    ChartsAnordnen();
    ErsteAktivierung = false;
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFOLumora::FormResize()
{
    if (!AppClosing)
        ChartsAnordnen();
}

bool TFOLumora::FormCloseQuery()
{
    // After ProgrammBeenden has started closing, the pick is left as it is.
    if (!AppClosing)
        auswahlAbgekoppelt_ = true;
    return true;
}

void TFOLumora::FormKeyDown(int key)
{
    if (key == Qt::Key_End)
        ProgrammBeenden();
}

// ---- Order pick ----

void TFOLumora::auftragslisteFuellen()
{
    QComboBox *liste = ui->LookupAuftrag;
    // The shown text survives the refill. It gets its index in the new list, or -1 if it is gone,
    // and is put back as edit text. Example: "1234" missing from the new list gives index -1, but
    // "1234" still shows.
    const QString text = liste->currentText();
    const QStringList messnrn = DMHTRB ? DMHTRB->Messnummern() : QStringList();
    // Blocked so that refilling does not load an order.
    const QSignalBlocker sperre(liste);
    liste->clear();
    liste->addItems(messnrn);
    liste->setCurrentIndex(text.isEmpty() ? -1 : static_cast<int>(messnrn.indexOf(text)));
    liste->setEditText(text);
}

void TFOLumora::LookupAuftragSelectionChange()
{
    if (AppClosing)
        return;
    const QString text = AngezeigterAuftrag();
    const bool gewaehlt = !text.isEmpty();
    // With no pick, the three order buttons are disabled and the charts keep what they show.
    ui->BitBtn4->setEnabled(gewaehlt);
    ui->BitBtn5->setEnabled(gewaehlt);
    ui->BitBtn6->setEnabled(gewaehlt);
    if (!gewaehlt)
        return;
    // The display source is enabled before the header is shown; kopfdatenAnzeigen does nothing
    // while it is off.
    DMHTRB->DsAuftraganzeige.Enabled = true;
    kopfdatenAnzeigen();
    AuftragOeffnen();
    // Lets pending layout and paint events run before the charts are arranged and filled.
    QCoreApplication::processEvents();
    ChartsAnordnen();
    DatenLaden();
    // Axis limits come from the header that AuftragOeffnen has just loaded into Auftragskopf.
    AchsenSetzen();
    ChartEinstellungUebernehmen(1);
    SetVariable(QStringLiteral("AktAuftrag"), text, false, 0);
}

void TFOLumora::AuftragOeffnen()
{
    // Fills Auftragskopf for the picked order number; AUFTRAGKEY then drives the rows that are
    // read.
    DMHTRB->AuftragLaden(AngezeigterAuftrag(), Auftragskopf);
    firebird::Dataset &m = DMHTRB->Messdaten;
    // The controls bound to the rows see nothing of the reopening.
    TDataSource &quelle = DMHTRB->DSMessdaten;
    const bool vorher = quelle.Enabled;
    quelle.Enabled = false;
    // The destructor restores the source's previous state at scope end, also when an exception
    // leaves the scope.
    struct Zurueck {
        TDataSource &q;
        bool v;
        ~Zurueck() { q.Enabled = v; }
    } zurueck{quelle, vorher};
    m.close();
    m.setParam(QStringLiteral("AUFTRAGKEY"), firebird::Value(static_cast<int>(Auftragskopf.AUFTRAGKEY)));
    // The rows are read once, by the DatenLaden that every pick runs next; reading them here
    // as well would only double the time of a pick.
}

// ---- Loading ----

void TFOLumora::DatenLaden()
{
    firebird::Dataset &m = DMHTRB->Messdaten;
    firebird::Dataset &a = DMHTRB->Auftraege;
    // Reopening runs the query with the AUFTRAGKEY set by AuftragOeffnen; first puts the walk at
    // the first row.
    m.close();
    m.open();
    m.first();

    // The device names belong to the order shown: the order dataset may stand on another row
    // (a failed search, a reopened list), so it is put back on the shown order's row first.
    if (a.isOpen() && a.state() == firebird::DatasetState::Browse && Auftragskopf.AUFTRAGKEY != 0) {
        const int feld = a.fieldByName(QStringLiteral("AUFTRAGKEY")).index();
        if (a.isEmpty() || a.valueAt(a.recNo(), feld).toInt64() != Auftragskopf.AUFTRAGKEY) {
            for (int row = 0; row < a.recordCount(); ++row) {
                if (a.valueAt(row, feld).toInt64() == Auftragskopf.AUFTRAGKEY) {
                    a.moveTo(row);
                    break;
                }
            }
        }
    }
    for (int d = 1; d <= 9; ++d)
        Geraetenamen[size_t(d)] = a.fieldByName(QStringLiteral("N") + nummer(d)).asText();

    // The arrays take the rows as read: every row has its entry and no entry is left unfilled.
    Satzanzahl = m.recordCount();
    for (int d = 1; d <= 9; ++d) {
        chartgitter::SetTitel(Charts[size_t(d)], Geraetenamen[size_t(d)]);
        TGeraetekurven &k = Kurvendaten[d];
        k.IDRM.resize(Satzanzahl);
        k.IRRM.resize(Satzanzahl);
        k.T.resize(Satzanzahl);
    }
    Kurvendaten.UDRM.resize(Satzanzahl);
    Kurvendaten.URRM.resize(Satzanzahl);
    Kurvendaten.Zeitpunkte.resize(Satzanzahl);

    // Fields are looked up once before the walk: per row, 30 values are read (time, two voltages,
    // and three values for each of nine devices) without name lookups.
    firebird::Field *zeit = &m.fieldByName(QStringLiteral("ZEITPUNKT"));
    firebird::Field *udrm = &m.fieldByName(QStringLiteral("U_DRM"));
    firebird::Field *urrm = &m.fieldByName(QStringLiteral("U_RRM"));
    std::array<firebird::Field *, 9> idrm{}, irrm{}, t{};
    for (int d = 1; d <= 9; ++d) {
        idrm[size_t(d - 1)] = &m.fieldByName(QStringLiteral("I_DRM_") + nummer(d));
        irrm[size_t(d - 1)] = &m.fieldByName(QStringLiteral("I_RRM_") + nummer(d));
        t[size_t(d - 1)] = &m.fieldByName(QStringLiteral("T_") + nummer(d));
    }
    {
        // Walking the rows is no change the bound controls need to follow row by row.
        TDataSource &quelle = DMHTRB->DSMessdaten;
        const bool vorher = quelle.Enabled;
        quelle.Enabled = false;
        struct Zurueck {
            TDataSource &q;
            bool v;
            ~Zurueck() { q.Enabled = v; }
        } zurueck{quelle, vorher};
        // Raw pointers are taken after all resizes; nothing resizes the arrays during the walk.
        double *zp = Kurvendaten.Zeitpunkte.data();
        double *ud = Kurvendaten.UDRM.data();
        double *ur = Kurvendaten.URRM.data();
        std::array<double *, 9> pd{}, pr{}, pt{};
        for (int d = 1; d <= 9; ++d) {
            pd[size_t(d - 1)] = Kurvendaten[d].IDRM.data();
            pr[size_t(d - 1)] = Kurvendaten[d].IRRM.data();
            pt[size_t(d - 1)] = Kurvendaten[d].T.data();
        }
        int i = 0;
        while (!m.eof() && i < Satzanzahl) {
            zp[i] = zeit->asDouble();
            for (size_t d = 0; d < 9; ++d) {
                pd[d][i] = idrm[d]->asDouble();
                pr[d][i] = irrm[d]->asDouble();
                pt[d][i] = t[d]->asDouble();
            }
            ud[i] = udrm->asDouble();
            ur[i] = urrm->asDouble();
            m.next();
            ++i;
        }
    }

    for (int d = 1; d <= 9; ++d) {
        QCustomPlot *c = Charts[size_t(d)];
        // A position without a device name is hidden, gets zero points and empty arrays, and its
        // series are emptied (count 0 clamps to n = 0).
        if (!Geraetenamen[size_t(d)].isEmpty()) {
            c->setVisible(true);
            KurvenZuweisen(c, Kurvendaten[d], Satzanzahl);
            PunktAnzahl[size_t(d)] = Satzanzahl;
        } else {
            c->setVisible(false);
            PunktAnzahl[size_t(d)] = 0;
            TGeraetekurven &k = Kurvendaten[d];
            k.IDRM.clear();
            k.IRRM.clear();
            k.T.clear();
            KurvenZuweisen(c, k, 0);
        }
        chartgitter::NeuZeichnen(c);
    }

    QCustomPlot *u = ui->SpannungChart;
    // Both voltage series share the time array as keys, as the device series do.
    SerieFuellen(u->graph(0), Kurvendaten.UDRM, Kurvendaten.Zeitpunkte, Satzanzahl);
    SerieFuellen(u->graph(1), Kurvendaten.URRM, Kurvendaten.Zeitpunkte, Satzanzahl);
    chartgitter::Nachrechnen(u->xAxis);
    chartgitter::Nachrechnen(u->yAxis);
    chartgitter::NeuZeichnen(u);
}

void TFOLumora::KurvenZuweisen(QCustomPlot *chart, const TGeraetekurven &kurven, int count)
{
    // Order matches the graph indices 0 .. 2 set up in chartsEinrichten; every series uses
    // Zeitpunkte as its x values.
    const QVector<double> *werte[3] = {&kurven.IDRM, &kurven.IRRM, &kurven.T};
    for (int k = 0; k < 3; ++k)
        SerieFuellen(chart->graph(k), *werte[k], Kurvendaten.Zeitpunkte, count);
    // Axes recompute their ranges from the new data.
    for (QCPAxis *a : {chart->xAxis, chart->yAxis, chart->yAxis2})
        chartgitter::Nachrechnen(a);
}

void TFOLumora::AchsenSetzen()
{
    // Example: I_RM_MAX 5 and T_C 150 give a current-axis top of 6 and a temperature-axis top of
    // 170. The current axis reaches a tenth of its top below zero.
    StromachseMax = Auftragskopf.I_RM_MAX + 1;
    TemperaturachseMax = Auftragskopf.T_C + 20;
    // Only Chart1 gets fixed limits; the voltage chart is put back to automatic scaling.
    chartgitter::FestSetzen(ui->Chart1->yAxis, -StromachseMax / 10, StromachseMax);
    chartgitter::FestSetzen(ui->Chart1->yAxis2, 0, TemperaturachseMax);
    chartgitter::SetAutomatisch(ui->SpannungChart->yAxis, true);
    chartgitter::SetAutomatisch(ui->SpannungChart->xAxis, true);
    chartgitter::NeuZeichnen(ui->Chart1);
    chartgitter::NeuZeichnen(ui->SpannungChart);
}

// ---- Header ----

void TFOLumora::kopfdatenAnzeigen()
{
    // The header stays unchanged until the first pick enables the display source.
    if (!DMHTRB || !DMHTRB->DsAuftraganzeige.Enabled)
        return;
    firebird::Dataset &a = DMHTRB->Auftraege;
    KopffelderAnzeigen(this, &a);
    const bool zeile = a.isOpen() && !a.isEmpty();
    // With no row, the comment box is emptied.
    ui->Kommentar->setPlainText(zeile ? a.fieldByName(QStringLiteral("KOMMENTAR")).asText() : QString());
}

void TFOLumora::kopfNeuLesen()
{
    firebird::Dataset &a = DMHTRB->Auftraege;
    // Skipped with no order loaded (key 0) or while the order row is being edited, so an edit in
    // progress is not overwritten.
    if (Auftragskopf.AUFTRAGKEY == 0 || bearbeitet(a))
        return;
    DMHTRB->AuftragLadenKey(Auftragskopf.AUFTRAGKEY, Auftragskopf);
    kopfdatenAnzeigen();
    datenpfadAnzeigen();
}

void TFOLumora::datenpfadAnzeigen()
{
    firebird::Dataset &a = DMHTRB->Auftraege;
    // An empty dataset still shows the field while a row is being inserted.
    const QString text = a.isOpen() && (!a.isEmpty() || bearbeitet(a))
                             ? a.fieldByName(QStringLiteral("DATENPFAD")).asText()
                             : QString();
    // A path longer than the field is shortened in its middle, so that its end (the order's own
    // folder) shows; the whole path is the field's tool tip.
    QLineEdit *e = ui->EdDatenpfad;
    // The folder button is taken as a square of the field's height. Example: width 300 and height
    // 24 leave 264 pixels.
    const int platz = e->width() - e->height() - 12;   // without the folder button and margins
    const QFontMetrics fm(e->font());
    const QString gezeigt = fm.horizontalAdvance(text) <= platz ? text : fm.elidedText(text, Qt::ElideMiddle, platz);
    e->setToolTip(text);
    // An unchanged text is not set again, so the cursor keeps its place.
    if (e->text() != gezeigt)
        e->setText(gezeigt);
}

void TFOLumora::datenpfadGetippt(const QString &text)
{
    firebird::Dataset &a = DMHTRB->Auftraege;
    // Typing changes the folder only while the row is being edited (no automatic edit).
    if (a.isOpen() && bearbeitet(a))
        a.fieldByName(QStringLiteral("DATENPFAD")).setValue(firebird::Value(text));
    else
        datenpfadAnzeigen();
}

void TFOLumora::EdDatenpfadButtonClick()
{
    firebird::Dataset &a = DMHTRB->Auftraege;
    // Needs an open dataset with a current row.
    if (!a.isOpen() || a.isEmpty())
        return;
    const QString gelesen = a.fieldByName(QStringLiteral("DATENPFAD")).asText();
    // The dialog starts at the stored folder, and that value is kept for comparing after a
    // refusal.
    SelectDatenpfad->setDirectory(gelesen);
    // The row is edited only to write the chosen folder: a cancelled choice leaves nothing open.
    if (SelectDatenpfad->exec() != QDialog::Accepted)
        return;
    const QString ordner = SelectDatenpfad->selectedFiles().value(0);
    try {
        // An edit already in progress is reused, not restarted.
        if (!bearbeitet(a))
            a.edit();
        a.fieldByName(QStringLiteral("DATENPFAD")).setValue(firebird::Value(ordner));
        a.post();
        return;
    } catch (const firebird::Error &e) {
        // Nothing of the refused choice stays: the order is shown as it is stored now, and the
        // message says what to do in this window.
        if (bearbeitet(a))
            a.cancel();
        const QString label = ui->LblEdDatenpfad->text();
        QString text;
        // Failures while rereading are swallowed, so the general message below is still shown.
        try {
            kopfNeuLesen();
            // Whether the dataset's current row is still the shown order after the reread.
            const bool da = a.isOpen() && !a.isEmpty()
                            && a.fieldByName(QStringLiteral("AUFTRAGKEY")).asInt64() == Auftragskopf.AUFTRAGKEY;
            if (!da)
                text = QStringLiteral("Der Auftrag wurde inzwischen von einem anderen Programm gelöscht. '%1' wurde "
                                      "nicht gespeichert.").arg(label);
            else if (a.fieldByName(QStringLiteral("DATENPFAD")).asText() != gelesen)
                text = QStringLiteral("'%1' wurde inzwischen von einem anderen Programm geändert und ist jetzt so "
                                      "angezeigt, wie es gespeichert ist. Das gewählte Verzeichnis wurde nicht "
                                      "gespeichert: bitte es noch einmal wählen.").arg(label);
        } catch (const std::exception &) {
        }
        // Neither a deletion nor a change by another program was seen, so the database's own
        // message is shown.
        if (text.isEmpty())
            text = QStringLiteral("'%1' wurde nicht gespeichert: %2").arg(label, e.message());
        platform::showMessage(text, platform::MsgIcon::Warning);
    }
}

// ---- Buttons ----

void TFOLumora::ProgrammBeenden()
{
    // Set first: handlers reached while closing (selection change, resize, activation) check it
    // and stop.
    AppClosing = true;
    if (DMHTRB) {
        for (firebird::Dataset *ds : {&DMHTRB->Auftraege, &DMHTRB->Messdaten, &DMHTRB->PrintAuftrag, &DMHTRB->PrintMessdaten})
            ds->close();
        // Open transactions are committed before the connection is dropped.
        for (firebird::Transaction *t : {&DMHTRB->TaAuftraege, &DMHTRB->TaMessdaten, &DMHTRB->Tahtrb})
            if (t->isActive())
                t->commit();
        if (DMHTRB->reriDB.isConnected())
            DMHTRB->reriDB.disconnect();
    }
    QCoreApplication::processEvents();
    DelayMs(200);
    // Goes through closeEvent, which always accepts.
    close();
}

void TFOLumora::BitBtn1Click()
{
    ProgrammBeenden();
}

void TFOLumora::BitBtn4Click()
{
    if (AppClosing)
        return;
    // Reloads the header and the rows of the shown order with the key from the last
    // AuftragOeffnen.
    kopfNeuLesen();
    DatenLaden();
}

void TFOLumora::BitBtn5Click()
{
    // Created once; the callbacks are set again on each opening so that they reach this window and
    // the current pick.
    if (!FoRohdatenansicht)
        FoRohdatenansicht = new TFoRohdatenansicht(this);
    FoRohdatenansicht->DatenLaden = [this] { DatenLaden(); };
    FoRohdatenansicht->AuftragText = [this] { return AngezeigterAuftrag(); };
    FoRohdatenansicht->exec();
}

void TFOLumora::BitBtn6Click()
{
    // Created once. Its curves are filled from this window's arrays before each modal showing.
    if (!FOHTRBAlle)
        FOHTRBAlle = new TFOHTRBAlle(this);
    FOHTRBAlle->KurvenFuellen(*this);
    FOHTRBAlle->ModalZeigen();
}

void TFOLumora::BitBtn8Click()
{
    // The button stays disabled: nothing to do.
}

void TFOLumora::chartDblClick(QObject *sender)
{
    if (AppClosing || !qobject_cast<QCustomPlot *>(sender))
        return;
    // Only the nine device charts have a position; the voltage chart gives 0 and opens no detail
    // window.
    const int d = positionVon(sender);
    if (d == 0)
        return;
    // The detail window may not exist yet; then the double click does nothing.
    if (FOHTRBDetail)
        FOHTRBDetail->Oeffnen(d, Charts[size_t(d)]);
}

int TFOLumora::positionVon(QObject *sender) const
{
    // Matching is by object name against charts 1 .. 9. Null or any other object gives 0.
    if (!sender)
        return 0;
    const QString name = sender->objectName();
    for (int d = 1; d <= 9; ++d)
        if (Charts[size_t(d)] && Charts[size_t(d)]->objectName() == name)
            return d;
    return 0;
}
