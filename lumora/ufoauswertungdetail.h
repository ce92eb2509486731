#pragma once
// The detail window: the curves of one device position of the order the main window has open
// (both leakage currents and the temperature over time) with the order's header values, a pick
// list to switch to another device, and the detail report Detail.fr3 (preview or designer).
// It keeps no data of its own: it reads the main window's arrays through FOLumora.
#include <QByteArray>
#include <QDialog>

class QAction;
class QCPGraph;
class QCustomPlot;
class QMenu;
class TChartEditor;
namespace Ui {
class TFOHTRBDetail;
}

class TFOHTRBDetail : public QDialog {
    Q_OBJECT
public:
    explicit TFOHTRBDetail(QWidget *parent = nullptr);
    ~TFOHTRBDetail() override;

    Ui::TFOHTRBDetail *ui = nullptr;
    QCPGraph *Series_ID = nullptr;
    QCPGraph *Series_IR = nullptr;
    QCPGraph *Series_T = nullptr;
    TChartEditor *ChartEditor1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Bearbeiten1 = nullptr;

    // Opens the window modally for position d (1 .. 9), taking over the axes of the chart that
    // was double-clicked; returns the modal result. Afterwards the series are inactive and the
    // chart disabled, also when the showing failed.
    int Oeffnen(int d, QCustomPlot *geklickt);

    // ---- Handlers ----
    void FormShow();
    void PrueflingChange();
    void BitBtn1Click();
    void BitBtn2Click();   // "&Report anzeigen"
    void BitBtn3Click();   // "Report &bearbeiten"
    void Bearbeiten1Click();

    // No close box: Escape and a close request leave the window open; it closes by "&Zurück".
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormCreate();
    void PrueflingAnzeigen();
    // The position (0-based) of the first item equal to the pick list's text, letter case
    // ignored; -1 when none is.
    int PrueflingIndex() const;
    void Report(bool designer);
    void chartListeFuellen();
    void kopfdatenAnzeigen();
};

// Created at program start and reused.
extern TFOHTRBDetail *FOHTRBDetail;

// The layout a new Detail.fr3 starts from in the report designer: the program's report
// variables, the order header of PrintAuftrag, the device's curves and its rows of
// PrintMessdaten.
QByteArray DetailVorlage();
