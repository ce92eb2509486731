#pragma once
// The raw-data window: every measurement row of the order shown in the main window, as a
// table whose arrangement the user changes and saves; from here the rows are exported as a
// workbook, the order is archived as one text file, and the main window's data are reloaded.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TRohdatengrid;
class TSMDBNavigator;
namespace firebird {
class Dataset;
}
namespace Ui {
class TFoRohdatenansicht;
}

class TFoRohdatenansicht : public QDialog {
    Q_OBJECT
public:
    explicit TFoRohdatenansicht(QWidget *parent = nullptr);
    ~TFoRohdatenansicht() override;

    // ---- Components ----
    TRohdatengrid *Rohdatengrid = nullptr;
    TSMDBNavigator *SMDBNavigator1 = nullptr;
    QPushButton *Btn_Zurueck = nullptr;
    QPushButton *BTN_Aktualisieren = nullptr;
    QPushButton *BTN_Export_XLS = nullptr;
    QPushButton *BTN_Archivieren = nullptr;
    QFrame *exportpanel = nullptr;
    QProgressBar *ProgressBar = nullptr;

    // ---- What the main window provides ----
    // Its reload of the order's measurement rows and charts ("aktualisieren").
    std::function<void()> DatenLaden;
    // The text of its order pick list (the measurement number shown); unset, the order
    // header's measurement number.
    std::function<QString()> AuftragText;

    // ---- Handlers ----
    void FormCreate();
    void FormActivate();
    void Btn_ZurueckClick();
    void BTN_AktualisierenClick();
    void BTN_Export_XLSClick();
    void BTN_ArchivierenClick();
    void Rohdatengridsetupchanged();
    void RohdatengridColumnSorting();
    void RohdatengridChangedColumnsWidth();
    void RohdatengridChangeColumn();
    void RohdatengridHideHeader();
    void RohdatengridHeaderMoved();
    void RohdatengridEndColumnsCustomizing();
    void RohdatengridChangeNodeEx();

    // ---- Methods ----
    void GridLayoutLaden();
    void GridLayoutSpeichern();
    void AlleSpaltenZeigen();
    void DatenExportieren(firebird::Dataset &dataset, const QString &dateiname);

    // The layout file and its section.
    static QString LayoutDatei();
    static QString LayoutSektion();
    // The caption of the wait panel.
    QString exportpanelCaption() const;
    bool layoutGeaendert() const { return LayoutGeaendert; }
    int zeilenzaehler() const { return Zeilenzaehler; }
    bool archivierung() const { return Archivierung; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void anbinden();
    void wartepanelZeigen(const QString &text, int maximum);
    void auftragZeileHalten();
    static QString dateiname(const QString &ordner, const QString &messnr, const QString &endung);

    std::unique_ptr<Ui::TFoRohdatenansicht> ui;
    QLabel *exportpanelText_ = nullptr;
    bool angebunden_ = false;

    int Zeilenzaehler = 0;
    bool Archivierung = false;
    bool LayoutGeaendert = false;
};

extern TFoRohdatenansicht *FoRohdatenansicht;
