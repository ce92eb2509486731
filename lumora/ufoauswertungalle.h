#pragma once
// The all-curves window: the curves of all nine device positions of the open order in one
// chart (27 series: the two leakage currents and the temperature of each device), with two
// check lists that choose the devices and the kinds of curve shown. The window keeps no data
// of its own: the main window hands it its arrays (KurvenFuellen) and shows it modally.
#include <QDialog>
#include <memory>

class QAction;
class QCPGraph;
class QCustomPlot;
class QKeyEvent;
class QListWidget;
class QMenu;
class QPushButton;
class QShowEvent;
class TChartEditor;
class TFOLumora;
namespace Ui {
class TFOHTRBAlle;
}

class TFOHTRBAlle : public QDialog {
    Q_OBJECT
public:
    explicit TFOHTRBAlle(QWidget *parent = nullptr);
    ~TFOHTRBAlle() override;

    // Series of the chart, in the order the code relies on: for position d = 1..9 the series
    // 3 * (d - 1) + k, k = 0 IDRM, 1 IRRM, 2 Temp.
    static constexpr int SerieIDRM = 0;
    static constexpr int SerieIRRM = 1;
    static constexpr int SerieTemp = 2;
    static int SerienIndex(int d, int k) { return 3 * (d - 1) + k; }
    QCPGraph *Serie(int d, int k) const;

    // Items of the curve list, in their order.
    static constexpr int KurveIR = 0;    // "i R": the IRRM series
    static constexpr int KurveID = 1;    // "i D": the IDRM series
    static constexpr int KurveTemp = 2;  // "Temp"

    // ---- Components ----
    QPushButton *BitBtn1 = nullptr;  // "&Zurück"
    QPushButton *Button4 = nullptr;  // "Alle &ein"
    QPushButton *Button3 = nullptr;  // "Alle &aus"
    QListWidget *Kurven = nullptr;
    QListWidget *Kanaele = nullptr;
    QCustomPlot *Achart = nullptr;
    TChartEditor *ChartEditor1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Bearbeiten1 = nullptr;

    // ---- What the main window's "Alle in einem Chart" runs ----
    // Axis ranges of the last order pick, the bottom axis of its first device chart, and the
    // curves of the nine positions with their point counts: a position without a device gets
    // three empty series. Nothing is drawn until the window is shown.
    void KurvenFuellen(const TFOLumora &hauptfenster);
    // Shows the window modally; the chart is disabled again when it has closed, in any case.
    int ModalZeigen();

    // ---- Handlers ----
    void FormShow();
    void FormClose();
    void CheckListenClickCheck();
    void Button4Click();
    void Button3Click();
    void Bearbeiten1Click();
    void BitBtn1Click();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void KurvenSichtbarkeit();
    void chartEinrichten();
    void kopfdatenAnzeigen();
    void alleKanaeleSetzen(bool an);

    std::unique_ptr<Ui::TFOHTRBAlle> ui;
};

// The all-curves window, created once at program start; absent until it is created.
extern TFOHTRBAlle *FOHTRBAlle;
