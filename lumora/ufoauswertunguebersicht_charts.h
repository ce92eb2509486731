#pragma once
// The chart side of Lumora's main window: the axis and series settings the evaluation charts
// work with (automatic or fixed ranges, label formats, stairs, fast pen), copying them from one
// chart onto another, and the small chart editor dialog. The 3 x 3 grid, the legends under the
// mouse and the editor entry are methods of TFOLumora, implemented in this unit's source.
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>
#include <qcustomplot.h>

// Axis labels in the program's own formats: numbers as "#,##0.0" (with the program's decimal
// separator), date-time values (day numbers) as "dd.mm  hh:mm".
class TAchsenTicker : public QCPAxisTicker {
public:
    bool DatumZeit = false;
    QString Wertformat;
    QString DatumZeitformat = QStringLiteral("dd.mm.yy hh:mm");
    // An automatic axis without any points on it: no ticks, labels or grid lines, so that an empty
    // chart shows no dates or values that belong to nothing (an earlier order's, the library's
    // default range).
    bool OhneDaten = false;

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override;

protected:
    double getTickStep(const QCPRange &range) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override;
};

// A legend entry with a check box before the series' line sample and title: ticked while the
// series is active. A click on the entry switches the series (the chart decides when).
class TLegendenEintrag : public QCPPlottableLegendItem {
public:
    TLegendenEintrag(QCPLegend *legend, QCPAbstractPlottable *plottable) : QCPPlottableLegendItem(legend, plottable) {}
    bool Angehakt() const;
    // The check box, in the chart's pixels.
    QRect Kaestchen() const;

protected:
    void draw(QCPPainter *painter) override;
    QSize minimumOuterSizeHint() const override;
};

namespace chartgitter {

// The axis's ticker as a TAchsenTicker (installed when the axis has another one).
TAchsenTicker &Ticker(QCPAxis *axis);
// Automatic axes follow the data of the chart's visible series; fixed ones keep their range.
bool Automatisch(const QCPAxis *axis);
void SetAutomatisch(QCPAxis *axis, bool automatic);
// A fixed range; ends in the wrong order are swapped.
void FestSetzen(QCPAxis *axis, double a, double b);
// Recalculates an automatic axis from the visible series on it. When no series on it holds a
// point, the axis shows no ticks or labels until one does (or it is fixed); hidden series that
// hold points keep the range as it is.
void Nachrechnen(QCPAxis *axis);
// Every property the charts use: range, fixed or automatic, title and its visibility, label
// formats and rotation, grid, pens and fonts.
void AchseKopieren(QCPAxis *von, QCPAxis *nach);

// Series settings.
bool Stairs(const QCPGraph *g);
bool InvertedStairs(const QCPGraph *g);
bool FastPen(const QCPGraph *g);
void SetStairs(QCPGraph *g, bool stairs, bool inverted);
void SetFastPen(QCPGraph *g, bool fast);
bool Aktiv(const QCPGraph *g);
void SetAktiv(QCPGraph *g, bool aktiv);

// The look of a whole chart (not its series, data and title): axes, legend style, position and
// visibility, margins, background and frame.
void ChartKopieren(QCustomPlot *von, QCustomPlot *nach);
// The chart's title line (created when missing); an empty text removes the line.
void SetTitel(QCustomPlot *chart, const QString &titel);
QString Titel(const QCustomPlot *chart);
void SetLegendeSichtbar(QCustomPlot *chart, bool sichtbar);
// Gives the chart's legend one check-box entry per series, in series order.
void CheckboxLegende(QCustomPlot *chart);
// Greys the legend entries of inactive series (the legend's check-box look).
void LegendeAktualisieren(QCustomPlot *chart);
// One redraw in the next pass of the event loop, however often it is asked for.
void NeuZeichnen(QCustomPlot *chart);

}  // namespace chartgitter

// The chart editor: series (active, colour, stairs, inverted stairs, fast pen), the three axes
// (automatic or fixed range, title) and the legend of one chart. Shown modally; OK applies.
class TChartEditor : public QDialog {
    Q_OBJECT
public:
    explicit TChartEditor(QWidget *parent = nullptr);
    void setChart(QCustomPlot *chart);
    QCustomPlot *chart() const { return chart_; }

    void accept() override;

private:
    void aufbauen();
    QCustomPlot *chart_ = nullptr;
    QWidget *inhalt_ = nullptr;
    std::function<void()> uebernehmen_;
};
