#pragma once
// Editor of the test orders and their measurement presets ("Bearbeiten Vorgaben Messreihe"): works
// directly on the data module's order dataset through its data source DSAuftraege; a row is
// stored when it is posted. Guards which orders may still be changed by typing or deleted (by
// their status) and the contact and current-limit rules of the device positions.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>

#include "ufoauftraege_widgets.h"

namespace Ui {
class TFoVorgabenMessreihe;
}
namespace firebird {
class DatasetModel;
class Field;
}
class QCheckBox;
class QLabel;
class QThread;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QSortFilterProxyModel;
class TDMhtrb;

class TFoVorgabenMessreihe : public QDialog {
    Q_OBJECT
public:
    explicit TFoVorgabenMessreihe(QWidget *parent = nullptr);
    ~TFoVorgabenMessreihe() override;

    // ---- Handlers ----
    void FormCreate();
    void FormActivate();
    void AuftraegeGridChangeNode();
    void DBNaviBeforeAction(TDBNavigator::Btn button, bool &weiter);
    void DBNaviAfterAction(TDBNavigator::Btn button);
    void EdDatenpfadButtonClick();
    void EdGesamtzeitspanneValidate();
    void EdModuldefChange();
    void Ed_NameChange();
    void EdSperrstromMaxChange();
    void EdSpannungbeitempChange();
    void EdNachlaufmessenChange();

    // ---- Methods ----
    // Order status: open orders may be changed by typing and deleted.
    void StatusAuswerten();
    // Contact and current-limit rules of the whole order.
    void KontakteAuswerten();
    // One group of three positions; adds to the two sums.
    void GruppeAuswerten(QLineEdit *name1, QLineEdit *name2, QLineEdit *name3, TLed *plus1, TLed *plus2, TLed *plus3,
                         TLed *minus1, TLed *minus2, TLed *minus3, int &summePlus, int &summeMinus);

    // The folder dialog of the data-folder button: initial folder in, chosen folder out (empty
    // when cancelled). Tests replace it.
    std::function<QString(const QString &)> SelectDatenpfad;

    // Read access for the window's state.
    int loeschKey() const { return LoeschKey; }
    // True from "Ja" to the deletion's commit or failure: the window takes no input meanwhile.
    bool loeschtGerade() const { return loeschungenOffen_ > 0; }
    // True while a deletion or the freeing of its space still runs in the background.
    bool loeschungLaeuft() const { return !loeschThreads_.isEmpty(); }
    int summePlus() const { return SummePlus; }
    int summeMinus() const { return SummeMinus; }
    int kontaktePlus() const { return KontaktePlus; }
    int kontakteMinus() const { return KontakteMinus; }

public slots:
    void reject() override;   // Escape does not close the editor; only the navigator does

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Art { Text, Auswahl, Datum, Zahl, Memo, Haken };
    struct Bindung {
        QWidget *widget;
        QString feld;
        Art art;
    };

    void anbinden();
    void editorenEinrichten();
    void editorenBreite();
    bool bearbeitet() const;
    bool schreibbar();
    void schreiben(const Bindung &b);
    bool zeigenBindung(const Bindung &b);
    void datenGeaendert(firebird::Field *field);
    void gridNachDataset();
    void gridOhneZeile();   // no row highlighted (while a new row is entered)
    void gridZeileGewaehlt(int proxyZeile);
    const Bindung *bindungVon(QWidget *w) const;
    // Deletes the order and its rows in a worker thread; the window keeps painting, shows the
    // progress in LoeschHinweis and a busy cursor, and takes no input until the commit.
    void loeschenStarten(int key, const QString &messnr);
    void loeschFortschritt(const QString &messnr, int schritt, int erledigt, int gesamt);
    void loeschenGescheitert(const QString &messnr, const QString &fehler);
    void eingabeSperren(bool sperren);

    Ui::TFoVorgabenMessreihe *ui;
    QList<Bindung> bindungen_;
    QLineEdit *namen_[9] = {};
    TLed *plusLeds_[9] = {};
    TLed *minusLeds_[9] = {};

    TDMhtrb *dm_ = nullptr;
    firebird::DatasetModel *modell_ = nullptr;
    QSortFilterProxyModel *proxy_ = nullptr;
    QList<QMetaObject::Connection> dmVerbindungen_;
    bool kontakteLaufen_ = false;
    bool gridSync_ = false;
    bool schliessen_ = false;

    int LoeschKey = 0;
    int loeschungenOffen_ = 0;          // deletions not yet committed or failed
    QList<QThread *> loeschThreads_;    // deletions and their freeing still running
    QLabel *loeschHinweis_ = nullptr;
    int KontaktePlus = 1;
    int KontakteMinus = 1;
    int SummePlus = 0;
    int SummeMinus = 0;
};

extern TFoVorgabenMessreihe *FoVorgabenMessreihe;
