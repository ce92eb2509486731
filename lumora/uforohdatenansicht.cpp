/*
 * Shows the measurement rows of the current order in a grid bound to the data module's measurement
 * dataset, and from there exports those rows as a workbook or archives the order as one
 * Windows-1252 text file. Every grid signal that changes the arrangement sets LayoutGeaendert,
 * which the back button turns into a save prompt; each programmatic show reloads the saved layout,
 * so an unsaved arrangement is dropped. Export walks the dataset by row index with the grid's data
 * source disabled and streams each row to a WorkbookWriter once the file is chosen. Archiving
 * saves the layout, shows every column so the grid's text holds them all, and reloads the layout
 * after the file is written; meanwhile the Archivierung flag lets the grid's node-change signal
 * advance the progress bar.
 */
#include "uforohdatenansicht.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QPushButton>
#include <QTableView>
#include <stdexcept>

#include "platform/msgbox.h"
#include "platform/textcodec.h"
#include "platform/wholefilewriter.h"
#include "rohdatengrid.h"
#include "ui_uforohdatenansicht.h"
#include "udmhtrb.h"
#include "workbook.h"
#include "zklib_db.h"
#include "zklib_ini.h"
#include "platform/returnkey.h"

// Holds the first instance created; the constructor sets it only while it is null, and the
// destructor clears it only when it points to that instance.
TFoRohdatenansicht *FoRohdatenansicht = nullptr;

TFoRohdatenansicht::TFoRohdatenansicht(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFoRohdatenansicht>())
{
    ui->setupUi(this);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    // The designer's widgets are copied into public members, which the handlers below use instead
    // of going through ui.
    Rohdatengrid = ui->Rohdatengrid;
    SMDBNavigator1 = ui->SMDBNavigator1;
    Btn_Zurueck = ui->Btn_Zurueck;
    BTN_Aktualisieren = ui->BTN_Aktualisieren;
    BTN_Export_XLS = ui->BTN_Export_XLS;
    BTN_Archivieren = ui->BTN_Archivieren;
    exportpanel = ui->exportpanel;
    ProgressBar = ui->ProgressBar;
    exportpanelText_ = ui->exportpanelCaption;
    // The wait panel stays hidden until wartepanelZeigen shows it for an export or an archive;
    // both hide it again when they end.
    exportpanel->hide();
    if (!FoRohdatenansicht)
        FoRohdatenansicht = this;

    connect(Btn_Zurueck, &QPushButton::clicked, this, &TFoRohdatenansicht::Btn_ZurueckClick);
    connect(BTN_Aktualisieren, &QPushButton::clicked, this, &TFoRohdatenansicht::BTN_AktualisierenClick);
    connect(BTN_Export_XLS, &QPushButton::clicked, this, &TFoRohdatenansicht::BTN_Export_XLSClick);
    connect(BTN_Archivieren, &QPushButton::clicked, this, &TFoRohdatenansicht::BTN_ArchivierenClick);
    // Each of these seven grid signals only marks the layout as changed; changeNode instead counts
    // rows while archiving.
    connect(Rohdatengrid, &TRohdatengrid::setupChanged, this, &TFoRohdatenansicht::Rohdatengridsetupchanged);
    connect(Rohdatengrid, &TRohdatengrid::columnSorting, this, &TFoRohdatenansicht::RohdatengridColumnSorting);
    connect(Rohdatengrid, &TRohdatengrid::changedColumnsWidth, this, &TFoRohdatenansicht::RohdatengridChangedColumnsWidth);
    connect(Rohdatengrid, &TRohdatengrid::changeColumn, this, &TFoRohdatenansicht::RohdatengridChangeColumn);
    connect(Rohdatengrid, &TRohdatengrid::hideHeader, this, &TFoRohdatenansicht::RohdatengridHideHeader);
    connect(Rohdatengrid, &TRohdatengrid::headerMoved, this, &TFoRohdatenansicht::RohdatengridHeaderMoved);
    connect(Rohdatengrid, &TRohdatengrid::endColumnsCustomizing, this,
            &TFoRohdatenansicht::RohdatengridEndColumnsCustomizing);
    connect(Rohdatengrid, &TRohdatengrid::changeNode, this, &TFoRohdatenansicht::RohdatengridChangeNodeEx);
    // Binding needs DMHTRB; if the data module does not exist yet, FormActivate retries the
    // binding on every programmatic show.
    FormCreate();
}

TFoRohdatenansicht::~TFoRohdatenansicht()
{
    if (FoRohdatenansicht == this)
        FoRohdatenansicht = nullptr;
}

// The grid is bound to the data module's measurement rows as soon as the module exists.
void TFoRohdatenansicht::anbinden()
{
    // angebunden_ makes the binding happen once; without a data module nothing is bound and the
    // flag stays false, so a later call tries again.
    if (angebunden_ || !DMHTRB)
        return;
    // Grid and navigator are given the same data source object, the data module's DSMessdaten.
    Rohdatengrid->setDataSource(&DMHTRB->DSMessdaten);
    SMDBNavigator1->setDataSource(&DMHTRB->DSMessdaten);
    angebunden_ = true;
}

void TFoRohdatenansicht::FormCreate()
{
    anbinden();
    GridLayoutLaden();
}

void TFoRohdatenansicht::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example restoring a minimised
    // window; skipping them keeps an unsaved arrangement instead of reloading the layout.
    if (!event->spontaneous())
        FormActivate();
}

void TFoRohdatenansicht::FormActivate()
{
    anbinden();
    GridLayoutLaden();   // an arrangement not saved is dropped
    // Reset after loading, so the save prompt on closing only follows changes made since this
    // show.
    LayoutGeaendert = false;
    // Example: with AuftragText unset and MESSNR "4711" the band caption reads "Versuch 4711".
    const QString auftrag = AuftragText ? AuftragText() : Auftragskopf.MESSNR;
    Rohdatengrid->setBandCaption(QStringLiteral("Versuch ") + auftrag);
    Rohdatengrid->focusLastRow();
}

void TFoRohdatenansicht::Btn_ZurueckClick()
{
    // Only Yes saves; No and Cancel both reach accept() below, so the dialog closes either way.
    if (LayoutGeaendert) {
        const platform::MsgButton antwort =
            platform::showMessage(QStringLiteral("Änderungen der Darstellung speichern ?"), platform::MsgIcon::None,
                                  {platform::MsgButton::Yes, platform::MsgButton::No, platform::MsgButton::Cancel},
                                  platform::MsgButton::Cancel);
        if (antwort == platform::MsgButton::Yes)
            GridLayoutSpeichern();
    }
    accept();
}

// Keeps the order dataset's current row on the order shown (the order header), so that the
// main window's header fields and the archive's order lines belong to it.
void TFoRohdatenansicht::auftragZeileHalten()
{
    // Only an open order dataset in browse mode is repositioned; a row being edited or inserted is
    // left alone.
    if (!DMHTRB || !DMHTRB->Auftraege.isOpen() || DMHTRB->Auftraege.state() != firebird::DatasetState::Browse)
        return;
    firebird::Dataset &a = DMHTRB->Auftraege;
    firebird::Field *key = a.findField(QStringLiteral("AUFTRAGKEY"));
    // A missing AUFTRAGKEY field or an order key of 0 leaves the current row where it is.
    if (!key || Auftragskopf.AUFTRAGKEY == 0)
        return;
    // The current row already belongs to the order shown, so no move is needed.
    if (!a.isEmpty() && a.field(key->index()).asInt64() == Auftragskopf.AUFTRAGKEY)
        return;
    // Linear search over the loaded records; the first matching row wins, and no match leaves the
    // current row unchanged.
    for (int row = 0; row < a.recordCount(); ++row) {
        if (a.valueAt(row, key->index()).toInt64() == Auftragskopf.AUFTRAGKEY) {
            a.moveTo(row);
            return;
        }
    }
}

void TFoRohdatenansicht::BTN_AktualisierenClick()
{
    // DatenLaden is optional; when unset only the orders are reread.
    if (DatenLaden)
        DatenLaden();
    if (DMHTRB) {
        // Reopening rereads the orders and can move the current row, so auftragZeileHalten puts it
        // back on the order shown.
        DMHTRB->Auftraege.close();
        DMHTRB->Auftraege.open();
        auftragZeileHalten();
    }
}

QString TFoRohdatenansicht::dateiname(const QString &ordner, const QString &messnr, const QString &endung)
{
    // The measurement number becomes a file name: it must not lead out of the folder.
    if (!isPlainFileName(messnr))
        throw std::runtime_error(
            QStringLiteral("Ungültige Mess-Nr. \"%1\" für einen Dateinamen").arg(messnr).toStdString());
    // Example: ordner "C:/Export", messnr "4711", endung ".xlsx" give "C:/Export/4711.xlsx"; a
    // name such as "../4711" throws before any file is touched.
    return ordner + QLatin1Char('/') + messnr + endung;
}

void TFoRohdatenansicht::BTN_Export_XLSClick()
{
    if (!DMHTRB)
        return;
    // Only the file-name part of this path goes to the save dialog as its proposal, together with
    // Exportpath as folder; the user may pick another name or format.
    DatenExportieren(DMHTRB->Messdaten, dateiname(Exportpath, Auftragskopf.MESSNR, QStringLiteral(".xlsx")));
}

// These seven handlers do nothing but set the flag that Btn_ZurueckClick turns into a save prompt.
void TFoRohdatenansicht::Rohdatengridsetupchanged() { LayoutGeaendert = true; }
void TFoRohdatenansicht::RohdatengridColumnSorting() { LayoutGeaendert = true; }
void TFoRohdatenansicht::RohdatengridChangedColumnsWidth() { LayoutGeaendert = true; }
void TFoRohdatenansicht::RohdatengridChangeColumn() { LayoutGeaendert = true; }
void TFoRohdatenansicht::RohdatengridHideHeader() { LayoutGeaendert = true; }
void TFoRohdatenansicht::RohdatengridHeaderMoved() { LayoutGeaendert = true; }
void TFoRohdatenansicht::RohdatengridEndColumnsCustomizing() { LayoutGeaendert = true; }

void TFoRohdatenansicht::RohdatengridChangeNodeEx()
{
    // Rows are counted only while an archive is being written.
    if (!Archivierung)
        return;
    ++Zeilenzaehler;
    // The bar moves every 100th node change, for example at 100, 200, 300, and only while the wait
    // panel is visible.
    if (exportpanel->isVisible() && Zeilenzaehler % 100 == 0)
        ProgressBar->setValue(Zeilenzaehler);
}

QString TFoRohdatenansicht::LayoutDatei()
{
    // The file lies in Configpath and its section is a fixed name, so all instances share one
    // saved layout.
    return Configpath + QStringLiteral("/Rohdatengrid.ini");
}

QString TFoRohdatenansicht::LayoutSektion()
{
    return QStringLiteral("FoRohdatenansicht_Rohdatengrid");
}

void TFoRohdatenansicht::GridLayoutLaden()
{
    try {
        // Unlike saving, any exception from loading is swallowed.
        Rohdatengrid->loadLayout(LayoutDatei(), LayoutSektion());
    } catch (...) {
        // A missing or unreadable layout leaves the grid as it is.
    }
}

void TFoRohdatenansicht::GridLayoutSpeichern()
{
    // Exceptions from saving are not caught here and reach the caller.
    Rohdatengrid->saveLayout(LayoutDatei(), LayoutSektion());
}

void TFoRohdatenansicht::AlleSpaltenZeigen()
{
    // Makes every column visible so the archive's text lines include hidden ones; the saved
    // arrangement comes back through GridLayoutLaden afterwards.
    for (int i = 0; i < Rohdatengrid->columnCount(); ++i)
        Rohdatengrid->setColumnVisible(i, true);
}

QString TFoRohdatenansicht::exportpanelCaption() const
{
    return exportpanelText_->text();
}

void TFoRohdatenansicht::wartepanelZeigen(const QString &text, int maximum)
{
    exportpanelText_->setText(text);
    exportpanel->show();
    ProgressBar->setRange(0, maximum);
    ProgressBar->setValue(0);
    // Lets the panel and bar be drawn before the long loop that follows blocks the event loop.
    QCoreApplication::processEvents();
}

void TFoRohdatenansicht::DatenExportieren(firebird::Dataset &dataset, const QString &dateiname)
{
    // The grid does not follow the cursor while the rows are walked.
    TDataSource *quelle = Rohdatengrid->dataSource();
    // The previous Enabled state is kept only when the grid's source drives this dataset;
    // otherwise nothing is disabled or restored.
    const bool warAktiv = quelle && quelle->DataSet() == &dataset ? quelle->Enabled : false;
    if (quelle && quelle->DataSet() == &dataset)
        quelle->Enabled = false;
    // Guard object: on every way out, a cancelled dialog or an exception from the writer included,
    // it restores Enabled and resynchronises the grid.
    struct Wiederanbinden {
        TDataSource *quelle;
        firebird::Dataset *ds;
        bool aktiv;
        TRohdatengrid *grid;
        ~Wiederanbinden()
        {
            if (quelle && quelle->DataSet() == ds) {
                quelle->Enabled = aktiv;
                grid->syncFromDataset();
            }
        }
    } wiederanbinden{quelle, &dataset, warAktiv, Rohdatengrid};

    // The cursor goes to the first row once; the loop reads by index with valueAt, so the cursor
    // does not move while rows are written.
    if (dataset.isOpen())
        dataset.first();
    // The file is chosen first, so that each row goes to the writer as it is read and the
    // workbook is never held in memory whole.
    const std::optional<WorkbookSaveChoice> wahl = chooseWorkbookFile(QFileInfo(dateiname).fileName(), Exportpath);
    // A cancelled dialog ends here; the guard re-enables the data source.
    if (!wahl)
        return;
    // Opening the writer can throw, for example when the file cannot be created, before any row
    // has been read.
    const std::unique_ptr<WorkbookWriter> mappe = openWorkbookWriter(wahl->fileName, wahl->format);
    mappe->beginSheet(QStringLiteral("data"));
    mappe->addRow();
    // Header: every field but the first (the order key), bold; numbers take the decimals of
    // the grid column bound to the field.
    std::vector<int> stellen(static_cast<size_t>(std::max(0, dataset.fieldCount())), 0);
    for (int i = 1; i < dataset.fieldCount(); ++i) {
        const firebird::Field &f = dataset.field(i);
        mappe->addText(f.fieldName());
        mappe->setLastBold();
        if (f.dataType() == firebird::FieldType::Numeric || f.dataType() == firebird::FieldType::Float) {
            const int spalte = Rohdatengrid->findColumnByField(f.fieldName());
            // A field with no grid column gets 0 decimals.
            stellen[static_cast<size_t>(i)] = spalte >= 0 ? Rohdatengrid->columnDecimals(spalte) : 0;
        }
    }

    // Hides the wait panel on every exit, exceptions included.
    struct Panel {
        QFrame *panel;
        ~Panel() { panel->hide(); }
    } panel{exportpanel};
    // A closed dataset yields 0 rows, so only the header row is written.
    const int anzahl = dataset.isOpen() ? dataset.recordCount() : 0;
    wartepanelZeigen(QStringLiteral("Daten werden aufbereitet. Bitte warten sie"), anzahl);
    int zaehler = 0;
    // The position moves every 100 rows; the bar is drawn at most ten times a second (a drawing
    // costs about a millisecond: at every 100th of 60 000 rows a third of the export's time).
    QElapsedTimer gezeichnet;
    gezeichnet.start();
    // Example: at row 100 the value is set; the repaint follows only if at least 100 ms have
    // passed since the last drawing.
    for (int row = 0; row < anzahl; ++row) {
        ++zaehler;
        if (zaehler % 100 == 0) {
            ProgressBar->setValue(zaehler);
            if (gezeichnet.elapsed() >= 100) {
                ProgressBar->repaint();
                gezeichnet.restart();
            }
        }
        // Each addRow hands the previous row's cells to the writer.
        mappe->addRow();
        for (int i = 1; i < dataset.fieldCount(); ++i) {
            const firebird::Value v = dataset.valueAt(row, i);
            // A null value still adds a cell, so the columns stay aligned under their headers.
            if (v.isNull()) {
                mappe->addEmpty();
                continue;
            }
            switch (dataset.field(i).dataType()) {
            case firebird::FieldType::Integer:
                // Integers are written as numbers with 0 decimals.
                mappe->addNumber(v.toDouble(), 0);
                break;
            case firebird::FieldType::Boolean:
                mappe->addBoolean(v.toInt64() != 0);
                break;
            case firebird::FieldType::Numeric:
            case firebird::FieldType::Float:
                mappe->addNumber(v.toDouble(), stellen[static_cast<size_t>(i)]);
                break;
            case firebird::FieldType::Date:
            case firebird::FieldType::Time:
            case firebird::FieldType::DateTime:
                mappe->addDateTime(v.toDateTime());
                break;
            case firebird::FieldType::Text:
                mappe->addText(v.toText());
                break;
            }
        }
    }
    // Writes the last row and closes the writer, which commits the file.
    mappe->finish();
}

void TFoRohdatenansicht::BTN_ArchivierenClick()
{
    if (!DMHTRB)
        return;
    // The name is checked before anything is shown or changed, so an invalid MESSNR throws first.
    const QString datei = dateiname(Archivpath, Auftragskopf.MESSNR, QStringLiteral(".dat"));
    wartepanelZeigen(QStringLiteral("Erstelle Archiv. Bitte warten sie"),
                     DMHTRB->Messdaten.isOpen() ? DMHTRB->Messdaten.recordCount() : 0);
    Zeilenzaehler = 0;
    // Turns on the row counting in RohdatengridChangeNodeEx.
    Archivierung = true;
    QStringList zeilen;
    // Saved before showing all columns, so GridLayoutLaden at the end brings back the user's
    // arrangement.
    GridLayoutSpeichern();
    AlleSpaltenZeigen();
    // Puts the order dataset on the order shown, so its record is the one written below.
    auftragZeileHalten();
    firebird::Dataset &auftraege = DMHTRB->Auftraege;
    QString name;
    // A closed or empty order dataset leaves the name empty, giving the section "[.Messdaten]".
    if (auftraege.isOpen() && !auftraege.isEmpty())
        name = auftraege.fieldByName(QStringLiteral("MESSNR")).asText().trimmed();
    // The file holds the order record's lines, then a section named after the trimmed MESSNR ("
    // 4711 " gives "[4711.Messdaten]"), then the grid's text lines.
    RecordToIniLines(auftraege, name, zeilen);
    zeilen << QLatin1Char('[') + name + QStringLiteral(".Messdaten]");
    zeilen << Rohdatengrid->textLines();
    // Handed on like an export: the permissions of a new file, also over an older archive.
    QString grund;
    if (!platform::writeCp1252File(datei, platform::joinLinesCrLf(zeilen), platform::FilePermissions::OfNewFile, &grund))
        throw std::runtime_error(
            QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(datei, grund).toStdString());
    // Counting stops only after the file was written.
    Archivierung = false;
    exportpanel->hide();
    GridLayoutLaden();
}
