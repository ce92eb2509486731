// The nine device charts in a 3 x 3 grid, copying chart settings between them, the legends
// under the mouse, the chart editor entry, and the axis and series settings they rely on.
#include "ufoauswertunguebersicht_charts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "firebird/format.h"
#include "platform/decimalspinbox.h"
#include "ufoauswertunguebersicht.h"
#include "ui_ufoauswertunguebersicht.h"
#include "zklib_ini.h"

// ---- Axis labels ----

void TAchsenTicker::generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision,
                             QVector<double> &ticks, QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    // While the axis is automatic and holds no points, the tick, sub-tick and label lists are
    // emptied instead of generated, so the chart shows no ticks, labels or grid lines. Nachrechnen
    // and the setters below decide the flag.
    if (OhneDaten) {
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            tickLabels->clear();
        return;
    }
    // Otherwise the library computes the ticks, calling back getTickStep and getTickLabel, which
    // this class overrides.
    QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
}

double TAchsenTicker::getTickStep(const QCPRange &range)
{
    // Value axes keep the library's step choice; only date-time axes use the table below.
    if (!DatumZeit)
        return QCPAxisTicker::getTickStep(range);
    // Readable steps of a time axis, in days: minutes, hours, days, weeks.
    static const QVector<double> schritte = [] {
        QVector<double> s;
        for (double m : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
            s << m / 1440.0;
        for (double h : {1.0, 2.0, 3.0, 6.0, 12.0})
            s << h / 24.0;
        for (double d : {1.0, 2.0, 7.0, 14.0, 28.0, 56.0, 112.0, 364.0})
            s << d;
        return s;
    }();
    // The target step is the visible span divided by the wanted tick count (at least 1, so a zero
    // count cannot divide by zero). The first table step not smaller than it wins. Example: a span
    // of 2 days with 5 ticks gives 0.4 days, so the step is 12 hours (0.5); a span of 1 hour with
    // 5 ticks gives 0.0083 days, so the step is 15 minutes.
    const double ziel = range.size() / std::max(1, tickCount());
    for (double s : schritte)
        if (s >= ziel)
            return s;
    // A span so long that even 364 days per tick is too small falls back to the library's step.
    return QCPAxisTicker::getTickStep(range);
}

QString TAchsenTicker::getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision)
{
    // Date-time ticks are day numbers and are formatted with DatumZeitformat, whatever Wertformat
    // holds.
    if (DatumZeit)
        return firebird::formatDateTime(DatumZeitformat, tick);
    // Without an own number format the library's label is used, with the given locale and
    // precision.
    if (Wertformat.isEmpty())
        return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
    // A tick that should be zero may come out as a tiny rest of the step arithmetic.
    if (std::fabs(tick) < 1e-12)
        tick = 0;
    return firebird::formatFloat(Wertformat, tick);
}

// ---- Legend entries with a check box ----

namespace {
int kaestchenSeite(const QCPLegend *legend)
{
    // The box side is the smaller of icon height and font height, less 2 pixels, but never under
    // 8. Example: an icon of 10 and a font of 16 pixels give 8.
    return std::max(8, std::min(legend->iconSize().height(), QFontMetrics(legend->font()).height()) - 2);
}
}  // namespace

bool TLegendenEintrag::Angehakt() const
{
    // Ticked means the series exists and is visible, so the box mirrors chartgitter::Aktiv and
    // needs no state of its own.
    return mPlottable && mPlottable->visible();
}

QRect TLegendenEintrag::Kaestchen() const
{
    const int s = kaestchenSeite(parentLegend());
    // h is the height of the entry's line, icon or text, whichever is taller, and the box is
    // centred in it. With h 16 and side 8 the box starts 4 pixels below the entry's top.
    const int h = std::max(parentLegend()->iconSize().height(), QFontMetrics(getFont()).height());
    return QRect(mRect.x(), mRect.y() + (h - s) / 2, s, s);
}

void TLegendenEintrag::draw(QCPPainter *painter)
{
    const QRect k = Kaestchen();
    // save/restore keep the pen and brush of the box out of the base class's drawing.
    painter->save();
    painter->setPen(QPen(getTextColor(), 1));
    painter->setBrush(Qt::white);
    painter->drawRect(k);
    if (Angehakt()) {
        // The tick's width is a sixth of the box side, but never thinner than 1.5 pixels. Its
        // three points are fractions of the box, so it scales with it.
        QPen haken(Qt::black, std::max(1.5, k.width() / 6.0));
        painter->setPen(haken);
        painter->drawPolyline(QPolygonF{QPointF(k.left() + k.width() * 0.2, k.top() + k.height() * 0.55),
                                        QPointF(k.left() + k.width() * 0.42, k.top() + k.height() * 0.78),
                                        QPointF(k.left() + k.width() * 0.82, k.top() + k.height() * 0.25)});
    }
    painter->restore();
    // The line sample and the title follow the box.
    painter->save();
    // Shifting the painter by the box width plus padding moves the base class's icon and text to
    // the right. minimumOuterSizeHint adds the same amount, so the entry is wide enough for both.
    painter->translate(k.width() + parentLegend()->iconTextPadding(), 0);
    QCPPlottableLegendItem::draw(painter);
    painter->restore();
}

QSize TLegendenEintrag::minimumOuterSizeHint() const
{
    QSize s = QCPPlottableLegendItem::minimumOuterSizeHint();
    // This must match the translation in draw; otherwise the title would be clipped or the legend
    // would leave a gap.
    s.rwidth() += kaestchenSeite(parentLegend()) + parentLegend()->iconTextPadding();
    return s;
}

namespace chartgitter {

namespace {
// These are names of dynamic Qt properties on axes and graphs; they keep settings the library has
// no field for.
const char *const kAutomatisch = "reriAutomatisch";
const char *const kStairs = "reriStairs";
const char *const kInverted = "reriInvertedStairs";

void linienstilAnwenden(QCPGraph *g)
{
    const bool stairs = Stairs(g);
    // With stairs off the graph draws a plain line; with stairs on it uses lsStepRight when
    // inverted and lsStepLeft otherwise.
    g->setLineStyle(!stairs ? QCPGraph::lsLine : InvertedStairs(g) ? QCPGraph::lsStepRight : QCPGraph::lsStepLeft);
}

QCPTextElement *titelElement(const QCustomPlot *chart)
{
    // The first text element in the top-level layout is taken as the title; SetTitel puts it
    // there.
    QCPLayoutGrid *layout = chart->plotLayout();
    for (int i = 0; i < layout->elementCount(); ++i)
        if (auto *t = qobject_cast<QCPTextElement *>(layout->elementAt(i)))
            return t;
    return nullptr;
}
}  // namespace

TAchsenTicker &Ticker(QCPAxis *axis)
{
    // Any other ticker, such as the library's default, is replaced by a fresh TAchsenTicker with
    // default settings. The axis's shared pointer keeps it alive, so the returned reference stays
    // valid while the axis keeps that ticker.
    auto *t = dynamic_cast<TAchsenTicker *>(axis->ticker().data());
    if (!t) {
        QSharedPointer<TAchsenTicker> neu(new TAchsenTicker);
        t = neu.data();
        axis->setTicker(neu);
    }
    return *t;
}

bool Automatisch(const QCPAxis *axis)
{
    const QVariant v = axis->property(kAutomatisch);
    // An axis that never had the property set counts as automatic, so new axes follow their data.
    return !v.isValid() || v.toBool();
}

void SetAutomatisch(QCPAxis *axis, bool automatic)
{
    axis->setProperty(kAutomatisch, automatic);
    // Switching to automatic recalculates the range at once. Switching to fixed keeps the current
    // range and only clears OhneDaten, so a fixed axis shows its ticks.
    if (automatic)
        Nachrechnen(axis);
    else
        Ticker(axis).OhneDaten = false;
}

void FestSetzen(QCPAxis *axis, double a, double b)
{
    // The property is set before the range, so a later Nachrechnen leaves this range alone.
    // Example: a 10 and b 2 give the range 2 .. 10.
    axis->setProperty(kAutomatisch, false);
    Ticker(axis).OhneDaten = false;
    // QCPRange would keep the ends as given; a fixed range takes the smaller value as minimum.
    axis->setRange(std::min(a, b), std::max(a, b));
}

void Nachrechnen(QCPAxis *axis)
{
    if (!Automatisch(axis))
        return;
    // gefunden means some visible series gave a range; punkte means some series on the axis,
    // visible or not, holds data. The two differ when only hidden series have points.
    bool gefunden = false, punkte = false;
    QCPRange bereich;
    for (QCPAbstractPlottable *p : axis->plottables()) {
        auto *g = qobject_cast<QCPGraph *>(p);
        // punkte is set before the visibility check, so hidden series with data still keep the
        // ticks on.
        if (g && g->dataCount() > 0)
            punkte = true;
        if (!g || !g->visible() || g->dataCount() == 0)
            continue;
        bool ok = false;
        // The same axis may be a graph's key axis or its value axis, and the matching range is
        // taken. ok is false when no usable value is found, and that graph is skipped.
        const QCPRange r = g->keyAxis() == axis ? g->getKeyRange(ok) : g->getValueRange(ok);
        if (!ok)
            continue;
        if (!gefunden) {
            bereich = r;
            gefunden = true;
        } else {
            // This builds the union of the ranges: [0, 5] and [3, 8] give [0, 8].
            bereich.expand(r);
        }
    }
    Ticker(axis).OhneDaten = !punkte;
    // With no visible series holding data, the range stays as it was.
    if (!gefunden)
        return;
    if (bereich.size() == 0) {
        // One value: a small range around it, so that the point is drawn.
        const double rand = bereich.lower == 0 ? 1 : std::fabs(bereich.lower) * 0.05;
        bereich.lower -= rand;
        bereich.upper += rand;
    }
    axis->setRange(bereich);
}

void AchseKopieren(QCPAxis *von, QCPAxis *nach)
{
    // Copying an axis onto itself would change nothing, and Nachrechnen would run for no reason.
    if (von == nach)
        return;
    // The automatic flag goes first, so that the Nachrechnen at the end honours the copied mode.
    nach->setProperty(kAutomatisch, Automatisch(von));
    nach->setRange(von->range());
    nach->setVisible(von->visible());
    nach->setLabel(von->label());
    nach->setLabelFont(von->labelFont());
    nach->setLabelColor(von->labelColor());
    nach->setTickLabels(von->tickLabels());
    nach->setTickLabelRotation(von->tickLabelRotation());
    nach->setTickLabelFont(von->tickLabelFont());
    nach->setTickLabelColor(von->tickLabelColor());
    nach->setTickPen(von->tickPen());
    nach->setSubTickPen(von->subTickPen());
    nach->setBasePen(von->basePen());
    nach->setSubTicks(von->subTicks());
    nach->setScaleType(von->scaleType());
    nach->setRangeReversed(von->rangeReversed());
    nach->grid()->setVisible(von->grid()->visible());
    nach->grid()->setSubGridVisible(von->grid()->subGridVisible());
    nach->grid()->setPen(von->grid()->pen());
    nach->grid()->setZeroLinePen(von->grid()->zeroLinePen());
    // Both tickers are made TAchsenTicker if needed, then the label formats and the tick count are
    // copied field by field.
    TAchsenTicker &q = Ticker(von);
    TAchsenTicker &z = Ticker(nach);
    z.DatumZeit = q.DatumZeit;
    z.Wertformat = q.Wertformat;
    z.DatumZeitformat = q.DatumZeitformat;
    z.setTickCount(q.tickCount());
    z.OhneDaten = q.OhneDaten;
    // A copied automatic axis takes its range from its own series, not from the source's. The
    // range copied above only remains for fixed axes, or when no visible series has data.
    if (Automatisch(nach))
        Nachrechnen(nach);
}

bool Stairs(const QCPGraph *g)
{
    return g->property(kStairs).toBool();
}

bool InvertedStairs(const QCPGraph *g)
{
    return g->property(kInverted).toBool();
}

bool FastPen(const QCPGraph *g)
{
    return !g->antialiased();
}

void SetStairs(QCPGraph *g, bool stairs, bool inverted)
{
    g->setProperty(kStairs, stairs);
    g->setProperty(kInverted, inverted);
    linienstilAnwenden(g);
}

void SetFastPen(QCPGraph *g, bool fast)
{
    // The fast pen draws without antialiasing and thins out points closer than a pixel.
    g->setAntialiased(!fast);
    g->setAdaptiveSampling(true);
}

bool Aktiv(const QCPGraph *g)
{
    return g->visible();
}

void SetAktiv(QCPGraph *g, bool aktiv)
{
    g->setVisible(aktiv);
}

void ChartKopieren(QCustomPlot *von, QCustomPlot *nach)
{
    // The series, their data and the title stay on the target.
    nach->setBackground(von->background());
    nach->axisRect()->setBackground(von->axisRect()->background());
    nach->axisRect()->setAutoMargins(von->axisRect()->autoMargins());
    nach->axisRect()->setMargins(von->axisRect()->margins());
    nach->axisRect()->setMinimumMargins(von->axisRect()->minimumMargins());
    nach->axisRect()->setRangeDrag(von->axisRect()->rangeDrag());
    nach->axisRect()->setRangeZoom(von->axisRect()->rangeZoom());
    nach->setInteractions(von->interactions());
    // All four axes are copied in the same way; each target axis takes its source axis's automatic
    // or fixed mode.
    for (auto [q, z] : {std::pair{von->xAxis, nach->xAxis}, std::pair{von->yAxis, nach->yAxis},
                        std::pair{von->xAxis2, nach->xAxis2}, std::pair{von->yAxis2, nach->yAxis2}})
        AchseKopieren(q, z);
    QCPLegend *lq = von->legend, *lz = nach->legend;
    lz->setVisible(lq->visible());
    lz->setBorderPen(lq->borderPen());
    lz->setBrush(lq->brush());
    lz->setFont(lq->font());
    lz->setTextColor(lq->textColor());
    lz->setIconSize(lq->iconSize());
    lz->setIconTextPadding(lq->iconTextPadding());
    QCPLayoutInset *iq = von->axisRect()->insetLayout(), *iz = nach->axisRect()->insetLayout();
    // Index 0 of the inset layout is where the library places the legend by default. Its
    // placement, alignment and rectangle are copied only when both charts have an element there.
    if (iq->elementCount() > 0 && iz->elementCount() > 0) {
        iz->setInsetPlacement(0, iq->insetPlacement(0));
        iz->setInsetAlignment(0, iq->insetAlignment(0));
        iz->setInsetRect(0, iq->insetRect(0));
    }
    nach->setStyleSheet(von->styleSheet());
}

void SetTitel(QCustomPlot *chart, const QString &titel)
{
    QCPTextElement *t = titelElement(chart);
    // An empty text removes the title element, and simplify drops the row left empty, so the axis
    // rect moves up.
    if (titel.isEmpty()) {
        if (t) {
            chart->plotLayout()->remove(t);
            chart->plotLayout()->simplify();
        }
        return;
    }
    if (!t) {
        // A new row 0 is inserted above the axis rect; the title font is the chart's family and
        // size, in bold.
        chart->plotLayout()->insertRow(0);
        t = new QCPTextElement(chart, titel, QFont(chart->font().family(), chart->font().pointSize(), QFont::Bold));
        chart->plotLayout()->addElement(0, 0, t);
    }
    t->setText(titel);
}

QString Titel(const QCustomPlot *chart)
{
    const QCPTextElement *t = titelElement(chart);
    return t ? t->text() : QString();
}

void SetLegendeSichtbar(QCustomPlot *chart, bool sichtbar)
{
    // This returns early when nothing changes, since the mouse handlers call it on every move and
    // each change asks for a redraw.
    if (chart->legend->visible() == sichtbar)
        return;
    chart->legend->setVisible(sichtbar);
    NeuZeichnen(chart);
}

void CheckboxLegende(QCustomPlot *chart)
{
    QCPLegend *legende = chart->legend;
    // Items are removed from the end, so the remaining indices stay valid while deleting.
    for (int i = legende->itemCount() - 1; i >= 0; --i)
        legende->removeItem(i);
    for (int i = 0; i < chart->graphCount(); ++i)
        legende->addItem(new TLegendenEintrag(legende, chart->graph(i)));
    LegendeAktualisieren(chart);
}

void LegendeAktualisieren(QCustomPlot *chart)
{
    for (int i = 0; i < chart->graphCount(); ++i) {
        QCPGraph *g = chart->graph(i);
        // Graphs without a legend entry are skipped.
        if (QCPPlottableLegendItem *item = chart->legend->itemWithPlottable(g))
            item->setTextColor(Aktiv(g) ? chart->legend->textColor() : QColor(Qt::gray));
    }
}

void NeuZeichnen(QCustomPlot *chart)
{
    // A chart without an area draws at its next resize.
    if (chart->width() <= 0 || chart->height() <= 0)
        return;
    // rpQueuedReplot merges all requests until the event loop runs, so several changes in a row
    // cost one redraw.
    chart->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace chartgitter

// ---- The chart editor ----

TChartEditor::TChartEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChartEditor"));
    setWindowTitle(QStringLiteral("Charteinstellung ändern"));
    auto *layout = new QVBoxLayout(this);
    // This is a placeholder; aufbauen deletes it and inserts the real content at index 0, above
    // the buttons.
    inhalt_ = new QWidget(this);
    layout->addWidget(inhalt_);
    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    knoepfe->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    knoepfe->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(knoepfe, &QDialogButtonBox::accepted, this, &TChartEditor::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &TChartEditor::reject);
    layout->addWidget(knoepfe);
}

void TChartEditor::setChart(QCustomPlot *chart)
{
    chart_ = chart;
    aufbauen();
}

void TChartEditor::accept()
{
    // OK applies the collected steps before closing. Cancel closes without calling them, so the
    // chart keeps its settings.
    if (uebernehmen_)
        uebernehmen_();
    QDialog::accept();
}

void TChartEditor::aufbauen()
{
    // The previous chart's widgets are deleted with their parent. uebernehmen_ is cleared, so OK
    // without a chart applies nothing.
    delete inhalt_;
    inhalt_ = new QWidget(this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, inhalt_);
    uebernehmen_ = nullptr;
    if (!chart_)
        return;
    QCustomPlot *chart = chart_;
    auto *layout = new QVBoxLayout(inhalt_);
    // Each row pushes one closure that writes its widgets' values back to the chart; the closures
    // run only on OK.
    std::vector<std::function<void()>> schritte;

    // Series.
    auto *serienBox = new QGroupBox(QStringLiteral("Serien"), inhalt_);
    auto *sg = new QGridLayout(serienBox);
    const QStringList koepfe{QStringLiteral("Serie"), QStringLiteral("Aktiv"), QStringLiteral("Farbe"),
                             QStringLiteral("Stufen"), QStringLiteral("Stufen umgekehrt"), QStringLiteral("Schnell zeichnen")};
    for (int c = 0; c < koepfe.size(); ++c)
        sg->addWidget(new QLabel(koepfe[c], serienBox), 0, c);
    for (int i = 0; i < chart->graphCount(); ++i) {
        QCPGraph *g = chart->graph(i);
        const QString n = QString::number(i);
        sg->addWidget(new QLabel(g->name(), serienBox), i + 1, 0);
        auto *aktiv = new QCheckBox(serienBox);
        aktiv->setObjectName(QStringLiteral("Aktiv") + n);
        aktiv->setChecked(chartgitter::Aktiv(g));
        auto *farbe = new QPushButton(serienBox);
        farbe->setObjectName(QStringLiteral("Farbe") + n);
        auto farbeZeigen = [farbe](const QColor &c) {
            // The chosen colour is kept in the button's "farbe" property until OK; the style sheet
            // only shows it.
            farbe->setProperty("farbe", c);
            farbe->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
        };
        farbeZeigen(g->pen().color());
        connect(farbe, &QPushButton::clicked, farbe, [this, farbe, farbeZeigen] {
            const QColor c = QColorDialog::getColor(farbe->property("farbe").value<QColor>(), this,
                                                    QStringLiteral("Farbe"));
            // A cancelled colour dialog returns an invalid colour and leaves the button as it was.
            if (c.isValid())
                farbeZeigen(c);
        });
        auto *stairs = new QCheckBox(serienBox);
        stairs->setObjectName(QStringLiteral("Stairs") + n);
        stairs->setChecked(chartgitter::Stairs(g));
        auto *inverted = new QCheckBox(serienBox);
        inverted->setObjectName(QStringLiteral("InvertedStairs") + n);
        inverted->setChecked(chartgitter::InvertedStairs(g));
        auto *fast = new QCheckBox(serienBox);
        fast->setObjectName(QStringLiteral("FastPen") + n);
        fast->setChecked(chartgitter::FastPen(g));
        sg->addWidget(aktiv, i + 1, 1);
        sg->addWidget(farbe, i + 1, 2);
        sg->addWidget(stairs, i + 1, 3);
        sg->addWidget(inverted, i + 1, 4);
        sg->addWidget(fast, i + 1, 5);
        // The closure captures the graph and widget pointers by value; they live as long as the
        // chart and the dialog content.
        schritte.push_back([=] {
            chartgitter::SetAktiv(g, aktiv->isChecked());
            QPen pen = g->pen();
            pen.setColor(farbe->property("farbe").value<QColor>());
            g->setPen(pen);
            chartgitter::SetStairs(g, stairs->isChecked(), inverted->isChecked());
            chartgitter::SetFastPen(g, fast->isChecked());
        });
    }
    layout->addWidget(serienBox);

    // Axes.
    auto *achsenBox = new QGroupBox(QStringLiteral("Achsen"), inhalt_);
    auto *ag = new QGridLayout(achsenBox);
    const QStringList achsKoepfe{QStringLiteral("Achse"), QStringLiteral("Automatisch"), QStringLiteral("Minimum"),
                                 QStringLiteral("Maximum"), QStringLiteral("Titel")};
    for (int c = 0; c < achsKoepfe.size(); ++c)
        ag->addWidget(new QLabel(achsKoepfe[c], achsenBox), 0, c);
    const std::array<std::pair<QCPAxis *, QString>, 3> achsen{
        {{chart->yAxis, QStringLiteral("Links")}, {chart->yAxis2, QStringLiteral("Rechts")}, {chart->xAxis, QStringLiteral("Unten")}}};
    int zeile = 1;
    for (const auto &[achse, name] : achsen) {
        // Only visible axes get a row, so zeile counts the rows written, not the index in the axis
        // array.
        if (!achse->visible())
            continue;
        QCPAxis *a = achse;
        ag->addWidget(new QLabel(name, achsenBox), zeile, 0);
        auto *autom = new QCheckBox(achsenBox);
        autom->setObjectName(QStringLiteral("Automatisch") + name);
        autom->setChecked(chartgitter::Automatisch(a));
        // The lambda is used at once in this iteration, so its captures by reference are still
        // valid. Each spin box is disabled while its axis's automatic box is ticked, and it
        // follows later toggles.
        auto zahl = [&](double v, const QString &n) {
            auto *s = new platform::DecimalSpinBox(achsenBox);
            s->setObjectName(n + name);
            s->setRange(-1e12, 1e12);
            s->setDecimals(4);
            s->setValue(v);
            s->setEnabled(!autom->isChecked());
            connect(autom, &QCheckBox::toggled, s, [s](bool on) { s->setEnabled(!on); });
            return s;
        };
        QDoubleSpinBox *min = zahl(a->range().lower, QStringLiteral("Minimum"));
        QDoubleSpinBox *max = zahl(a->range().upper, QStringLiteral("Maximum"));
        auto *titel = new QLineEdit(a->label(), achsenBox);
        titel->setObjectName(QStringLiteral("Titel") + name);
        ag->addWidget(autom, zeile, 1);
        ag->addWidget(min, zeile, 2);
        ag->addWidget(max, zeile, 3);
        ag->addWidget(titel, zeile, 4);
        ++zeile;
        schritte.push_back([=] {
            a->setLabel(titel->text());
            // When automatic, the spin box values are ignored and the range is recalculated. When
            // fixed, FestSetzen takes the two values in either order.
            if (autom->isChecked())
                chartgitter::SetAutomatisch(a, true);
            else
                chartgitter::FestSetzen(a, min->value(), max->value());
        });
    }
    layout->addWidget(achsenBox);

    // Series steps were pushed before axis steps, so a recalculated automatic axis already sees
    // the new active states. The legend colours and one redraw follow.
    uebernehmen_ = [chart, schritte] {
        for (const auto &s : schritte)
            s();
        chartgitter::LegendeAktualisieren(chart);
        chartgitter::NeuZeichnen(chart);
    };
}

// ---- The grid of the main window ----

void TFOLumora::ChartsAnordnen()
{
    // Each cell is a third of the panel's content, and the remainder of the division stays unused.
    // Example: 900 x 600 gives cells of 300 x 200, and position 5 (row 1, column 1) goes to top
    // 201, left 301.
    const int w = ui->ChartPanel->contentsRect().width() / 3;
    const int h = ui->ChartPanel->contentsRect().height() / 3;
    QCustomPlot *const charts[9] = {ui->Chart1, ui->chart2, ui->chart3, ui->chart4, ui->chart5,
                                    ui->chart6, ui->chart7, ui->chart8, ui->chart9};
    for (int d = 1; d <= 9; ++d) {
        const int r = (d - 1) / 3, c = (d - 1) % 3;
        // Positions run row by row: 1 .. 3 in the top row and 7 .. 9 in the bottom one. The offset
        // of 1 keeps a pixel to the panel edge.
        ChartPlatzieren(charts[d - 1], r * h + 1, c * w + 1, w, h);
    }
    SpannungChartPlatzieren();
}

void TFOLumora::SpannungChartPlatzieren()
{
    // The voltage chart keeps to the panel's bottom and reaches up to 10 pixels below the memo.
    const QRect k = ui->KopfdatenPanel->contentsRect();
    // Example: a content height of 500 and a memo at y 100 with height 150 give 240 pixels, placed
    // at the bottom of the panel. A memo reaching lower gives 0, never a negative height.
    const int hoehe = std::max(0, k.height() - ui->Kommentar->y() - ui->Kommentar->height() - 10);
    ui->SpannungChart->setGeometry(k.left(), k.top() + k.height() - hoehe, k.width(), hoehe);
}

void TFOLumora::ChartPlatzieren(QCustomPlot *chart, int top, int left, int width, int height)
{
    // During the first activation each chart takes Chart1's look first; later placements only move
    // and size it.
    if (ErsteAktivierung)
        chartgitter::ChartKopieren(ui->Chart1, chart);
    chart->setGeometry(left, top, width, height);
    chart->setEnabled(true);
    chart->setVisible(true);
}

void TFOLumora::ChartEinstellungUebernehmen(int q)
{
    // q must be a device position, and nothing is copied while the program closes.
    if (AppClosing || q < 1 || q > 9)
        return;
    QCustomPlot *quelle = Charts[size_t(q)];
    for (int i = 1; i <= 9; ++i) {
        if (i == q)
            continue;
        QCustomPlot *ziel = Charts[size_t(i)];
        // The other charts' legends are hidden, so only the chart under the mouse shows its
        // legend.
        ziel->legend->setVisible(false);
        // Series 0 .. 2 must exist on both charts; their active states are matched by index.
        for (int k = 0; k < 3; ++k)
            chartgitter::SetAktiv(ziel->graph(k), chartgitter::Aktiv(quelle->graph(k)));
        chartgitter::Ticker(ziel->xAxis).DatumZeit = true;
        chartgitter::AchseKopieren(quelle->yAxis, ziel->yAxis);
        chartgitter::AchseKopieren(quelle->yAxis2, ziel->yAxis2);
        chartgitter::AchseKopieren(quelle->xAxis, ziel->xAxis);
        for (int k = 0; k < 3; ++k) {
            QCPGraph *von = quelle->graph(k), *nach = ziel->graph(k);
            chartgitter::SetStairs(nach, chartgitter::Stairs(von), chartgitter::InvertedStairs(von));
            chartgitter::SetFastPen(nach, chartgitter::FastPen(von));
            // The pen is only touched when the colour differs, and only its colour changes; the
            // target's width and style stay.
            if (nach->pen().color() != von->pen().color()) {
                QPen pen = nach->pen();
                pen.setColor(von->pen().color());
                nach->setPen(pen);
            }
        }
        // This greys the target's legend entries for series just switched off, then redraws once.
        chartgitter::LegendeAktualisieren(ziel);
        chartgitter::NeuZeichnen(ziel);
    }
}

void TFOLumora::LegendenAusblenden()
{
    for (int d = 1; d <= 9; ++d)
        chartgitter::SetLegendeSichtbar(Charts[size_t(d)], false);
    chartgitter::SetLegendeSichtbar(ui->SpannungChart, false);
}

void TFOLumora::ChartMouseMove(QObject *sender)
{
    const QString name = sender ? sender->objectName() : QString();
    for (int d = 1; d <= 9; ++d) {
        // Charts are matched by object name. A null sender or an unknown name hides every device
        // legend and leaves ChartUnterMaus as it was.
        const bool dieser = Charts[size_t(d)]->objectName() == name;
        chartgitter::SetLegendeSichtbar(Charts[size_t(d)], dieser);
        if (dieser)
            ChartUnterMaus = d;
    }
    chartgitter::SetLegendeSichtbar(ui->SpannungChart, false);
}

void TFOLumora::SpannungChartMouseMove()
{
    // 0 marks the voltage chart for Bearbeiten1Click.
    ChartUnterMaus = 0;
    for (int d = 1; d <= 9; ++d)
        chartgitter::SetLegendeSichtbar(Charts[size_t(d)], false);
    chartgitter::SetLegendeSichtbar(ui->SpannungChart, true);
}

void TFOLumora::KopfdatenPanelMouseMove()
{
    LegendenAusblenden();
}

void TFOLumora::MouseMoveOver(QObject *sender)
{
    // Moving over anything other than a chart hides all legends; a chart's own handler shows its
    // legend.
    if (!qobject_cast<QCustomPlot *>(sender))
        LegendenAusblenden();
}

void TFOLumora::ChartClickLegend(QObject *sender)
{
    const int d = positionVon(sender);
    // Only a known device position passes its settings to the other charts; other senders are
    // ignored.
    if (d > 0)
        ChartEinstellungUebernehmen(d);
}

void TFOLumora::Bearbeiten1Click()
{
    // Any value outside 1 .. 9 edits the voltage chart, whose settings are not passed on.
    if (ChartUnterMaus < 1 || ChartUnterMaus > 9) {
        ChartEditor->setChart(ui->SpannungChart);
        ChartEditor->exec();
        return;
    }
    const int d = ChartUnterMaus;
    ChartEditor->setChart(Charts[size_t(d)]);
    ChartEditor->exec();
    // This runs whatever exec returned; after Cancel the chart is unchanged, and its current
    // settings go to the other eight.
    ChartEinstellungUebernehmen(d);
}
