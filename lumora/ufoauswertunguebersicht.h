#pragma once
// Lumora's main window: the order picked by its measurement number, its header values, one
// chart per device position (leakage currents and temperature over time) and the voltage chart.
// The window holds the measurement values of the open order as one array per curve; the
// secondary windows read them through the global instance FOLumora and never write them.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVector>
#include <array>

class QCustomPlot;
class QCPGraph;
class QEvent;
class QFileDialog;
class QMenu;
class QTimer;
class QAction;
class TChartEditor;
namespace firebird {
class Field;
}
namespace Ui {
class TFOLumora;
}

// The three curves of one device position.
struct TGeraetekurven {
    QVector<double> IDRM;  // mA, column I_DRM_0d
    QVector<double> IRRM;  // mA, column I_RRM_0d
    QVector<double> T;     // °C, column T_0d
};

// The measurement values of the open order. Index 0 of every array is the first row (lowest
// SATZNR). Positions are addressed 1 .. 9: Kurvendaten[d].IDRM.
struct TKurvendaten {
    std::array<TGeraetekurven, 9> Geraete;
    QVector<double> UDRM;        // V
    QVector<double> URRM;        // V
    QVector<double> Zeitpunkte;  // day numbers

    TGeraetekurven &operator[](int d) { return Geraete.at(static_cast<size_t>(d - 1)); }
    const TGeraetekurven &operator[](int d) const { return Geraete.at(static_cast<size_t>(d - 1)); }
};

// Fast line drawing for every series the evaluation windows fill (Charteinstellungen/Fastpen),
// read when the main window is created.
extern bool Fastpen;

// Hands a curve to a series as a whole: the first count values of x and y (x ascending).
void SerieFuellen(QCPGraph *serie, const QVector<double> &y, const QVector<double> &x, int count);

class TFOLumora : public QMainWindow {
    Q_OBJECT
public:
    explicit TFOLumora(QWidget *parent = nullptr);
    ~TFOLumora() override;

    Ui::TFOLumora *ui = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Bearbeiten1 = nullptr;
    TChartEditor *ChartEditor = nullptr;
    QFileDialog *SelectDatenpfad = nullptr;
    QFileDialog *JvOpenDialog = nullptr;

    // ---- Data of the open order (read by the secondary windows, written here only) ----
    TKurvendaten Kurvendaten;
    std::array<QString, 10> Geraetenamen;     // 1 .. 9; empty: no device at that position
    std::array<QCustomPlot *, 10> Charts{};   // 1 .. 9: Chart1, chart2 .. chart9
    std::array<int, 10> PunktAnzahl{};        // 1 .. 9: points handed to the position's series
    int ChartUnterMaus = 0;                   // device chart last under the mouse, 0: voltage chart
    int Satzanzahl = 0;                       // measurement rows of the open order
    bool ErsteAktivierung = true;
    double TemperaturachseMax = 0;            // T_C + 20 of the picked order
    double StromachseMax = 0;                 // I_RM_MAX + 1 of the picked order

    // The measurement number shown (the pick list's text).
    QString AngezeigterAuftrag() const;

    // ---- Handlers ----
    void FormActivate();
    void FormResize();
    bool FormCloseQuery();
    void FormKeyDown(int key);
    void LookupAuftragSelectionChange();
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn8Click();
    void EdDatenpfadButtonClick();
    void chartDblClick(QObject *sender);

    // Chart grid handlers.
    void ChartMouseMove(QObject *sender);
    void SpannungChartMouseMove();
    void KopfdatenPanelMouseMove();
    void MouseMoveOver(QObject *sender);
    void ChartClickLegend(QObject *sender);
    // A click into a chart's legend that was no double click: the entry's series switched on or
    // off (serie null: a click beside the entries), then the device charts take that chart's
    // settings.
    void LegendeGeklickt(QCustomPlot *chart, QCPGraph *serie);
    void Bearbeiten1Click();

    // Reopens the measurement rows of the order shown and draws them again.
    void DatenLaden();

    // ---- Chart grid ----
    void ChartsAnordnen();
    void ChartPlatzieren(QCustomPlot *chart, int top, int left, int width, int height);
    void ChartEinstellungUebernehmen(int q);
    void LegendenAusblenden();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void FormCreate();
    void AuftragOeffnen();
    // Reads the shown order's header again (the row as stored now) and shows it.
    void kopfNeuLesen();
    void KurvenZuweisen(QCustomPlot *chart, const TGeraetekurven &kurven, int count);
    void AchsenSetzen();
    void ProgrammBeenden();

    void chartsEinrichten();
    void auftragslisteFuellen();
    void kopfdatenAnzeigen();
    void datenpfadAnzeigen();
    void datenpfadGetippt(const QString &text);
    int positionVon(QObject *sender) const;

    void legendenKlicksEinrichten(QCustomPlot *chart);
    // Sizes the voltage chart to the header panel; the panel's own resize runs it as well, since
    // the layout may size the chart panel before it when the window grows.
    void SpannungChartPlatzieren();

    bool auswahlAbgekoppelt_ = false;
    QTimer *legendenKlick_ = nullptr;             // a legend click waiting to be no double click
    QPointer<QCustomPlot> legendenKlickChart_;
    QPointer<QCPGraph> legendenKlickSerie_;
};

// The program's main window; absent until it is created.
extern TFOLumora *FOLumora;
