#pragma once
// The data module shared by all three programs: the database connection, its transactions, the
// order and measurement datasets with their data sources, the two procedure calls and the
// delete query, and the operations on them (order header loading and progress, measurement
// record storage with its fallback file, new-order defaults, deletion of an order's rows).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "firebird/statement.h"
#include "udmhtrb_types.h"

// The select statement the order dataset receives when the data module is created; at most
// 80 characters (a longer one is cut). The controller replaces it before it creates the module.
extern QString AuftraegeSQL;
// Values of the named parameters of AuftraegeSQL (name -> value), applied whenever the order
// dataset is opened; values never become part of the statement text.
extern QHash<QString, firebird::Value> AuftraegeSQLParams;

// A data source: the link between a dataset and the controls bound to it. It reports every
// change of the dataset's data (a field set while editing, another current row, other rows)
// while it is enabled.
class TDataSource : public QObject {
    Q_OBJECT
public:
    TDataSource(firebird::Dataset *dataset, QObject *parent = nullptr);
    firebird::Dataset *DataSet() const { return dataset_; }
    bool Enabled = true;
    bool AutoEdit = true;   // controls put the dataset into edit mode when the user types

signals:
    // field is the field that changed, or nullptr when the row or the rows changed.
    void DataChange(firebird::Field *field);

private:
    firebird::Dataset *dataset_;
};

// The trace of a failed progress update: kind and text. The controller installs its telegram
// log here; the other programs leave it empty.
using UPDAuftragTrace = void (*)(int kind, const QString &text);
UPDAuftragTrace SetUPDAuftragTrace(UPDAuftragTrace trace);  // gives the previous one

class TDMhtrb : public QObject {
    Q_OBJECT
public:
    // Creates the components and runs the connection set-up (DataModuleCreate). A failure is
    // written into the log and shown once in the standard error box, which waits for no answer;
    // the module then stays with closed datasets and tries the connection again by itself (every
    // 10 s, as VerbindungSicherstellen does) until it is there, whether or not the program calls
    // the database meanwhile.
    explicit TDMhtrb(QObject *parent = nullptr);
    ~TDMhtrb() override;

    // ---- Components ----
    firebird::Database reriDB;
    firebird::Transaction TaAuftraege;
    firebird::Transaction TaMessdaten;
    firebird::Transaction Tahtrb;
    firebird::Dataset Auftraege;
    firebird::Dataset Messdaten;
    firebird::Dataset PrintAuftrag;
    firebird::Dataset PrintMessdaten;
    TDataSource DSAuftraege;
    TDataSource DsAuftraganzeige;
    TDataSource DSMessdaten;
    firebird::Statement Ins_Messdaten;
    firebird::Statement upd_Auftrag;
    firebird::Statement delMessdaten;

    // ---- Order dataset ----
    // Applied voltage of the order row being edited or inserted: U_S := PROZ_AUFDRUCK / 100 x
    // U_AUFDRUCK. Errors are ignored.
    void WerteBerechnen();

    // ---- Order header ----
    // Finds the order by measurement number (without letter case) and copies it into kopf.
    // False, with kopf unchanged, when there is none. Errors reach the caller; the order dataset
    // is never left filtered.
    bool AuftragLaden(const QString &messnr, TAuftragskopf &kopf);
    bool AuftragLadenKey(int32_t key, TAuftragskopf &kopf);
    // Writes the header's progress through UPD_AUFTRAG. True when written or when the key is 0.
    // Only the columns the caller changed since the order was loaded or last written are its
    // own; every other column is written as it is stored now, and the header takes it over.
    bool UPDAuftrag(TAuftragskopf &kopf);

    // ---- Measurement records ----
    // What became of a record handed to INSMessdaten.
    enum class InsErgebnis {
        Gespeichert,     // stored (or found stored already); the header's count was raised
        NichtVersucht,   // key or number 0, number not above the count, or year 2099
        Inhalt,          // the database cannot take its content; fallback file written
        Fehlgeschlagen,  // any other failure (connection, lock, disk); fallback file written
    };
    // Stores the record, or writes its fallback file into Temppath when the database does not
    // take it; raises the header's record count when it is stored.
    InsErgebnis INSMessdaten(TMessdaten &m, TAuftragskopf &kopf);
    // Inserts the record of one fallback file with the limits of the given header. False (and
    // "Fehler in Nachtragen") when the file could not be read completely or the insert failed.
    bool Nachtragen(const QString &dateiname, TAuftragskopf kopf);

    // ---- Administration ----
    // Fills the inserted order row with the new-order defaults.
    void AuftragVorbelegen();
    // The measurement numbers of the rows of the order list bound to DSAuftraege, in their
    // order (empty while it is closed): the entries of the programs' order pick lists.
    QStringList Messnummern() const;
    // Deletes all measurement rows of an order; silent on every error.
    void MessdatenLoeschen(int32_t auftragkey);

    // ---- Connection upkeep ----
    // Before a database call: after a lost connection, connects again (at most once every
    // 5 s) and reopens the order dataset; after a start that could not connect, tries again at
    // most once every 10 s and opens both datasets; once that succeeds, the log notes the
    // connection and the start's refusal box closes. True when the connection is there.
    bool VerbindungSicherstellen();
    // Attaches to the database anew and opens the datasets that were open (a controller does
    // it before it loads an order to start). The engine looks for free room in a table's pages
    // only from the place where this attachment last found some, so an attachment kept for
    // weeks stores every record at the end of the file while the pages of deleted orders stand
    // empty; a fresh one fills those first. Nothing happens while a dataset is being edited or
    // the connection is lost; a failure leaves the reconnection to VerbindungSicherstellen.
    void AnbindungErneuern();
    // Closes the order dataset and opens it again with all its rows, so that orders created or
    // changed meanwhile by another program appear. Errors reach the caller.
    void AuftraegeNeuOeffnen();
    // The clock of the reconnection wait; tests replace it.
    std::function<std::chrono::steady_clock::time_point()> Uhr = [] { return std::chrono::steady_clock::now(); };

private:
    void DataModuleCreate();
    void auftraegeParameterSetzen();
    void AuftraegeAfterPost();
    void DSAuftraegeDataChange(firebird::Field *field);
    void kopfKopieren(TAuftragskopf &kopf);
    bool auftragSuchen(const std::function<bool(int)> &gefunden, TAuftragskopf &kopf);
    void fehlerBeachten(const std::exception &e);
    // An idle program holds no transaction open: the engine removes a deleted or changed row's
    // old versions only once every transaction that began before the change has ended, so one
    // dataset transaction left open since a program's start keeps every deleted order's pages
    // from the next orders. The datasets hold their rows in memory; once the program is back in
    // its event loop, a dataset transaction whose datasets are all browsing is committed.
    void transaktionenBeendenPlanen();
    void ruhendeTransaktionenBeenden();

    bool BerechnungLaeuft = false;
    bool beendenGeplant_ = false;
    bool verbindungVerloren_ = false;
    bool warVerbunden_ = false;
    std::chrono::steady_clock::time_point letzterVersuch_{};
    QPointer<QWidget> verweigerung_;  // the box of the start's refusal while it stands
    QTimer *nachholen_ = nullptr;     // the attempts after a start that could not connect
};

extern TDMhtrb *DMHTRB;

// Deletes an order and all its measurement rows as one unit: the order row and the rows go in
// one transaction, so that a failure or the program's end in between leaves the order with all
// its rows. It works on a connection of its own, made like the given one, and may run in a
// worker thread while the data module's connection serves the window; a controller storing
// records meanwhile is not held up (other rows, no lock in common). The rows go in parts, so
// that the caller can show the progress.
//
// Once the deletion is committed, the deleted rows are read once more in a transaction of its
// own: a reader that meets record versions that no transaction can see any longer removes them,
// so the pages of a deleted order are free for the next orders without a sweep or a backup.
class AuftragLoeschung {
public:
    enum class Schritt {
        Loeschen,     // rows deleted so far, of all rows of the order
        Geloescht,    // committed: the order and its rows are gone (erledigt = gesamt = rows)
        Freigeben,    // the deleted rows are being visited so that their space is reused
    };
    // Called in the running thread.
    using Fortschritt = std::function<void(Schritt schritt, int erledigt, int gesamt)>;

    AuftragLoeschung(const firebird::Database &vorlage, int32_t auftragkey);
    // Deletes, commits, then frees. Throws firebird::Error or std::exception when the deletion
    // fails (nothing is deleted then); a failure while freeing is not reported (the deletion
    // stands, the engine frees the space later).
    void ausfuehren(const Fortschritt &fortschritt = {});
    // Rows in a part of the deletion.
    static constexpr int kTeil = 5000;

private:
    firebird::Database vorlage_;
    int32_t key_;
};

// The end of a program once its windows are gone: the program log is written and closed first,
// so that nothing the database client does at its end can take the queued lines with it; then
// the data module goes (its connection is closed) and the client is shut down. Nothing the
// client throws or reports on its way out ends the program abnormally; what comes after (the
// program's own end) is not covered by that. Returns exitCode, for main to return.
int DatenbankBeenden(std::unique_ptr<TDMhtrb> &dm, int exitCode);

// Assigns value to the field when the field holds no value; otherwise nothing.
void FeldVorbelegen(firebird::Field &field, const QVariant &value);
