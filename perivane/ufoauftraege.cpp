/*
 * Edits the orders in the data module's order dataset: a sortable grid lists the stored orders,
 * and editors bound to the current row's fields show and change it. User input goes through
 * schreiben into the row, and the data source's change reports come back through datenGeaendert
 * into the editors, whose change handlers then re-run the status, temperature and contact rules.
 * The grid selection and the dataset cursor follow each other through gridNachDataset and
 * gridZeileGewaehlt, with gridSync_ stopping the echo. Nothing is bound to the data module until
 * the dialog is shown (showEvent, FormActivate, anbinden). Deleting a stored order runs on a
 * worker thread that reports back through queued calls, while an application-wide event filter
 * keeps input from this window.
 */
#include "ufoauftraege.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include "firebird/dataset.h"
#include "firebird/tablemodel.h"
#include "firebird/value.h"
#include "platform/application.h"
#include "platform/datetime.h"
#include "udmhtrb.h"
#include "ufoauftraege_kontakte.h"
#include "ui_ufoauftraege.h"
#include "zklib_eingabe.h"
#include "zklib_logging.h"
#include "zklib_msg.h"
#include "zklib_str.h"
#include "platform/returnkey.h"

// The destructor sets this back to null only when it points at the instance being destroyed.
TFoVorgabenMessreihe *FoVorgabenMessreihe = nullptr;

using firebird::DatasetState;
using firebird::Value;

namespace {

// The grid's columns: field, caption, display format ("" plain, "d" date, "m" memo).
struct Spalte {
    const char *feld;
    const char *titel;
    const char *format;
};

// The position of an entry is its source column: anbinden passes the fields to setColumns in this
// order, and data() and headerData() index this array by column. A format other than "", "d" or
// "m" goes to FormatMitEinheit together with the value as a number.
const Spalte kSpalten[] = {
    {"MESSNR", "Mess-Nr.", ""},
    {"BAUNR", "Bau-Nr.", ""},
    {"BAUFORM", "Bauform", ""},
    {"TYP", "Typ", ""},
    {"GENERATORKONFIG", "Generatorkonfig", ""},
    {"DATENPFAD", "Pfad", ""},
    {"DATUM", "Testbeginn", "d"},
    {"BEDIENER", "Bediener", ""},
    {"I_RM_MAX", "i r max", ",0.0 mA"},
    {"I_RM_SUM_MAX", "i r sum max", ",0.0 mA"},
    {"U_AUFDRUCK", "Vdrm/Vrrm", ",0.0 V;-,0.0 V"},
    {"PROZ_AUFDRUCK", "% Vdrm/Vrrm", ",0.00 %"},
    {"DAUER_GESAMT_STD", "Gesamtdauer", ",0 h;-,0 h"},
    {"SPEICHERFREQ_GESAMT_MIN", "Speicherfreq.", ",0 min;-,0 min"},
    {"RESTLAUFZEIT", "Restlaufzeit", ",0.00 h;-,0.00 h"},
    {"KOMMENTAR", "Kommentar", "m"},
};
// DATENPFAD is the sixth entry of kSpalten, so this index must follow any reordering of that
// array; the grid hides that column.
constexpr int kSpalteDatenpfad = 5;

// The order grid's view of the dataset: its captions and display formats, sorting by value.
class AuftragsGridModell : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The static_cast relies on anbinden giving the proxy a DatasetModel as its source.
    firebird::DatasetModel *quelle() const { return static_cast<firebird::DatasetModel *>(sourceModel()); }

    // Reads the typed value straight from the dataset row, rather than the model's display text,
    // so that formatting and sorting work on numbers and nulls; a column without a field gives a
    // null Value.
    Value wert(const QModelIndex &quellIndex) const
    {
        firebird::Field *f = quelle()->fieldOf(quellIndex.column());
        if (!f)
            return {};
        return quelle()->dataset()->valueAt(quellIndex.row(), f->index());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Plain and date columns keep the source model's own display text; only number and memo
        // columns are formatted here.
        if (role != Qt::DisplayRole || !index.isValid())
            return QSortFilterProxyModel::data(index, role);
        const QModelIndex q = mapToSource(index);
        // Looked up by the source column, because kSpalten is in source-column order.
        const char *format = kSpalten[q.column()].format;
        if (!*format || *format == 'd')
            return QSortFilterProxyModel::data(index, role);
        const Value v = wert(q);
        if (v.isNull())
            return QString();
        // A memo shows only its first line, e.g. "Riss\nsiehe Protokoll" shows as "Riss".
        if (*format == 'm')
            return v.toText().section(QLatin1Char('\n'), 0, 0);
        return FormatMitEinheit(QString::fromUtf8(format), v.toDouble());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Horizontal captions come from kSpalten while the section is within its range; any other
        // section falls back to the source model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < int(std::size(kSpalten)))
            return QString::fromUtf8(kSpalten[section].titel);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

protected:
    bool lessThan(const QModelIndex &links, const QModelIndex &rechts) const override
    {
        // Nulls sort before any value, and two nulls count as equal: null against 5 gives true, 5
        // against null gives false, null against null gives false.
        const Value a = wert(links), b = wert(rechts);
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        // When either side is text, the values compare as locale-aware text; otherwise they
        // compare as numbers.
        if (a.kind() == Value::Kind::Text || b.kind() == Value::Kind::Text)
            return QString::localeAwareCompare(a.toText(), b.toText()) < 0;
        return a.toDouble() < b.toDouble();
    }
};

// Settings for one numeric editor, found by its object name: display format, range, whether it may
// be empty, whether it only displays, and the text it shows while empty.
struct ZahlVorgabe {
    const char *name;
    const char *format;
    double min, max;
    bool leerErlaubt;
    bool nurAnzeige;
    const char *platzhalter;
};

// Used as both bounds for editors that have no practical range.
constexpr double kOffen = 1e9;

// Each name must be the object name of a TZahlEdit in the form, because editorenEinrichten uses
// the result of findChild without a check.
const ZahlVorgabe kZahlen[] = {
    {"EdGesamtzeitspanne", ",0 h", 1, 2000, false, false, ""},
    {"EdSpeicherfreqgesamt", ",0 min", 1, 30, false, false, ""},
    {"EdZeit1", ",0 h", 1, 48, false, false, ""},
    {"edSpeicherfreq1", ",0 min", 1, 10, false, false, ""},
    {"edrestlaufzeit", ",0.00 h", -kOffen, kOffen, true, true, "____,__ h"},
    {"EdAnzDatensaetze", ",0", -kOffen, kOffen, true, true, "_____"},
    {"EdAufdruckspannung", ",0 V", -kOffen, kOffen, false, false, ""},
    {"edSperrspannung", ",0 %", 0, 100, false, false, ""},
    {"edrthjc", ",0.0 °C", -kOffen, kOffen, true, false, "°C"},
    {"dxDBSpinEdit3", ",0 V", -kOffen, kOffen, true, true, "V"},
    {"EdSperrstromMax", ",0.0 mA", 0, kSperrstromMaximum, false, false, ""},
    {"EdSperrStromMaxGesamt", ",0 mA", 0, 1000, false, false, ""},
    {"EdVorlauftemp", ",0.0 °C", -273, 200, true, false, "°C"},
    {"edNachlauftemp", ",0.0 °C", -273, 200, true, false, "°C"},
};

// The date editor's minimum, which shows as blank through its special value text; a null DATUM is
// shown as this date, and this date is written back as null.
const QDate kKeinDatum(1900, 1, 1);

// The width a line edit needs to show a text of this width whole: its frame and the margins it
// keeps around its text.
int zeilenBreite(const QLineEdit *e, int textBreite)
{
    // The frame width goes into the style option so that the style's size calculation includes it.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QMargins m = e->textMargins();
    // The 4 px are the 2 px a line edit keeps on either side of its text, added to its own text
    // margins.
    const QSize inhalt(textBreite + 4 + m.left() + m.right(), e->fontMetrics().height());
    return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inhalt, e).width();
}

// The width an editable pick list needs to show its longest item whole in its edit field.
int auswahlBreite(const QComboBox *c)
{
    // Only the widest item counts, measured in the combo box's own font.
    int text = 0;
    for (int i = 0; i < c->count(); ++i)
        text = std::max(text, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    // The edit field holds a frameless line edit with its own margins of 2 px either side.
    const QSize inhalt(text + 4, c->fontMetrics().height());
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, inhalt, c).width();
}

// Widens every section of the header to what its caption (and a sort arrow) needs.
void kopfBreiten(QHeaderView *kopf)
{
    // Sections are only widened, never narrowed, and hidden sections are skipped.
    for (int i = 0; i < kopf->count(); ++i)
        if (!kopf->isSectionHidden(i) && kopf->sectionSize(i) < kopf->sectionSizeHint(i))
            kopf->resizeSection(i, kopf->sectionSizeHint(i));
}

// An order is open when its status equals one of the texts at indexes 0, 1, 8 and 9 of
// AuftragsStatus_Texte, ignoring case; StatusAuswerten lets only such orders be edited
// automatically and deleted.
bool offenerStatus(const QString &status)
{
    for (int i : {0, 1, 8, 9})
        if (QString::compare(status, AuftragsStatus_Texte[size_t(i)], Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

// The set-up order matters: editorenEinrichten needs the widgets from setupUi, and FormCreate
// fills the pick lists before their widths are measured. Binding to the data module waits until
// the dialog is shown.
TFoVorgabenMessreihe::TFoVorgabenMessreihe(QWidget *parent)
    : QDialog(parent), ui(new Ui::TFoVorgabenMessreihe)
{
    ui->setupUi(this);
    // Tool window with a title bar and no window buttons of its own.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    setWindowTitle(QStringLiteral("Bearbeiten Vorgaben Messreihe"));
    setMinimumSize(1000, 500);
    // Replaceable picker used by EdDatenpfadButtonClick; by default it asks for a folder, starting
    // at the current path.
    SelectDatenpfad = [this](const QString &start) { return QFileDialog::getExistingDirectory(this, QString(), start); };
    editorenEinrichten();
    loeschHinweis_ = new QLabel(this);
    loeschHinweis_->setObjectName(QStringLiteral("LoeschHinweis"));
    loeschHinweis_->hide();
    ui->Hauptlayout->addWidget(loeschHinweis_);
    FormCreate();
    resize(1069, 500);
    // Centres the window on the available area of its screen.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TFoVorgabenMessreihe::~TFoVorgabenMessreihe()
{
    // A deletion still running ends first: committed whole or rolled back whole.
    for (QThread *t : std::as_const(loeschThreads_)) {
        t->wait();
        delete t;
    }
    loeschThreads_.clear();
    // Takes the application-wide event filter and the wait cursor back off, since the counts of
    // unfinished deletions can no longer come down.
    if (loeschungenOffen_ > 0) {
        loeschungenOffen_ = 0;
        eingabeSperren(false);
    }
    // Connections to the data module are dropped so that no signal from it reaches the destroyed
    // dialog.
    for (const auto &c : dmVerbindungen_)
        disconnect(c);
    if (FoVorgabenMessreihe == this)
        FoVorgabenMessreihe = nullptr;
    delete ui;
}

// ---- Set-up ----

void TFoVorgabenMessreihe::editorenEinrichten()
{
    // Nine name fields with their plus and minus LEDs; KontakteAuswerten treats them as three
    // groups of three consecutive entries.
    QLineEdit *namen[9] = {ui->Ed_n01, ui->ed_n02, ui->ed_n03, ui->ed_n04, ui->ed_n05,
                           ui->ed_n06, ui->ed_n07, ui->ed_n08, ui->ed_n09};
    TLed *plus[9] = {ui->ledp1, ui->ledp2, ui->ledp3, ui->ledp4, ui->ledp5, ui->ledp6, ui->ledp7, ui->ledp8, ui->ledp9};
    TLed *minus[9] = {ui->ledm1, ui->ledm2, ui->ledm3, ui->ledm4, ui->ledm5, ui->ledm6, ui->ledm7, ui->ledm8, ui->ledm9};
    for (int i = 0; i < 9; ++i) {
        namen_[i] = namen[i];
        plusLeds_[i] = plus[i];
        minusLeds_[i] = minus[i];
        // A lit plus LED shows red and a lit minus LED dark grey.
        plus[i]->setOnColor(Qt::red);
        minus[i]->setOnColor(Qt::darkGray);
    }

    for (const ZahlVorgabe &z : kZahlen) {
        auto *e = findChild<TZahlEdit *>(QString::fromLatin1(z.name));
        e->setDisplayFormat(QString::fromUtf8(z.format));
        e->setRange(z.min, z.max);
        e->setAllowEmpty(z.leerErlaubt);
        e->setPlaceholder(QString::fromUtf8(z.platzhalter));
        e->setNurAnzeige(z.nurAnzeige);
    }
    // The date editor shows dates as day.month.year and shows its minimum date, which stands for
    // "no date", as blank.
    ui->EdDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    ui->EdDatum->setMinimumDate(kKeinDatum);
    ui->EdDatum->setSpecialValueText(QStringLiteral(" "));
    ui->EdDatum->setCalendarPopup(true);

    // Field bindings, in tab order: the editors from "Mess-Nr." on, the check boxes with their
    // temperatures after the current limits, the names, the comment, the read-only ones last.
    bindungen_ = {
        {ui->EdMessnr, "MESSNR", Art::Text},
        {ui->EdBaunr, "BAUNR", Art::Text},
        {ui->EdModuldef, "BAUFORM", Art::Auswahl},
        {ui->dxDBEdit1, "TYP", Art::Text},
        {ui->EdBediener, "BEDIENER", Art::Auswahl},
        {ui->EdDatenpfad, "DATENPFAD", Art::Text},
        {ui->EdStrang, "STRANG", Art::Auswahl},
        {ui->EdDatum, "DATUM", Art::Datum},
        {ui->EdGesamtzeitspanne, "DAUER_GESAMT_STD", Art::Zahl},
        {ui->EdSpeicherfreqgesamt, "SPEICHERFREQ_GESAMT_MIN", Art::Zahl},
        {ui->EdZeit1, "DAUER_1_STD", Art::Zahl},
        {ui->edSpeicherfreq1, "SPEICHERFREQ_1_MIN", Art::Zahl},
        {ui->EdAuftragsStatus, "STATUS", Art::Auswahl},
        {ui->edGenkonfig, "GENERATORKONFIG", Art::Auswahl},
        {ui->EdAufdruckspannung, "U_AUFDRUCK", Art::Zahl},
        {ui->edSperrspannung, "PROZ_AUFDRUCK", Art::Zahl},
        {ui->edrthjc, "T_C", Art::Zahl},
        {ui->EdSperrstromMax, "I_RM_MAX", Art::Zahl},
        {ui->EdSperrStromMaxGesamt, "I_RM_SUM_MAX", Art::Zahl},
        {ui->EdSpannungbeitemp, "WARTENBISTEMP", Art::Haken},
        {ui->EdVorlauftemp, "VORLAUFTEMP", Art::Zahl},
        {ui->EdNachlaufmessen, "NACHLAUFMESSEN", Art::Haken},
        {ui->edNachlauftemp, "NACHLAUFTEMP", Art::Zahl},
        {ui->EdKuehlenbeiende, "KUEHLENBEIENDE", Art::Haken},
    };
    // The names bind to N01 to N09: i = 0 gives "N01", and i = 8 gives "N09".
    for (int i = 0; i < 9; ++i)
        bindungen_.append({namen_[i], QStringLiteral("N%1").arg(i + 1, 2, 10, QLatin1Char('0')), Art::Text});
    bindungen_.append({ui->EdKommentar, "KOMMENTAR", Art::Memo});
    bindungen_.append({ui->dxDBSpinEdit3, "U_S", Art::Zahl});
    bindungen_.append({ui->edrestlaufzeit, "RESTLAUFZEIT", Art::Zahl});
    bindungen_.append({ui->EdAnzDatensaetze, "ANZAHLDATENSAETZE", Art::Zahl});

    // Chains the focusable editors in the order of bindungen_ and puts the folder button straight
    // after the data-path field. Editors with NoFocus are skipped so that the chain runs on past
    // them.
    QWidget *vorher = nullptr;
    for (const Bindung &b : bindungen_) {
        if (vorher && b.widget->focusPolicy() != Qt::NoFocus)
            setTabOrder(vorher, b.widget);
        if (b.widget == ui->EdDatenpfad)
            setTabOrder(ui->EdDatenpfad, ui->EdDatenpfadButton);
        if (b.widget->focusPolicy() != Qt::NoFocus)
            vorher = b.widget == ui->EdDatenpfad ? ui->EdDatenpfadButton : b.widget;
    }

    // What the user enters goes into the row.
    for (const Bindung &b : bindungen_) {
        QWidget *w = b.widget;
        switch (b.art) {
        case Art::Text:
            // textEdited fires only on user typing, so zeigenBindung's setText does not write back
            // into the row.
            connect(static_cast<QLineEdit *>(w), &QLineEdit::textEdited, this, [this, w] { schreiben(*bindungVon(w)); });
            break;
        case Art::Auswahl: {
            auto *c = static_cast<QComboBox *>(w);
            // The pick lists keep their items; what is typed goes into the row as typed.
            c->setInsertPolicy(QComboBox::NoInsert);
            // Without a completer, typing is not extended to a matching item; what is typed is
            // what is written.
            c->setCompleter(nullptr);
            connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, w] { schreiben(*bindungVon(w)); });
            // activated covers picking an item from the list, which sends no textEdited.
            connect(c, &QComboBox::activated, this, [this, w] { schreiben(*bindungVon(w)); });
            break;
        }
        case Art::Datum:
            // dateChanged also fires on programmatic changes; zeigenBindung blocks the editor's
            // signals while it sets the date.
            connect(static_cast<QDateEdit *>(w), &QDateEdit::dateChanged, this, [this, w] { schreiben(*bindungVon(w)); });
            break;
        case Art::Zahl:
            connect(static_cast<TZahlEdit *>(w), &TZahlEdit::wertEingegeben, this, [this, w] { schreiben(*bindungVon(w)); });
            break;
        case Art::Memo:
            connect(static_cast<QPlainTextEdit *>(w), &QPlainTextEdit::textChanged, this,
                    [this, w] { schreiben(*bindungVon(w)); });
            break;
        case Art::Haken:
            // clicked fires only on user action, not on setChecked.
            connect(static_cast<QCheckBox *>(w), &QCheckBox::clicked, this, [this, w] { schreiben(*bindungVon(w)); });
            break;
        }
    }

    connect(ui->EdDatenpfadButton, &QToolButton::clicked, this, &TFoVorgabenMessreihe::EdDatenpfadButtonClick);

    ui->DBNavi->BeforeAction = [this](TDBNavigator::Btn b, bool &weiter) { DBNaviBeforeAction(b, weiter); };
    ui->DBNavi->AfterAction = [this](TDBNavigator::Btn b) { DBNaviAfterAction(b); };
    // Called before the row is stored (gridZeileGewaehlt does so before post); it calls
    // uebernehmen on every numeric editor.
    ui->DBNavi->UpdateRecord = [this] {
        for (const Bindung &b : bindungen_)
            if (b.art == Art::Zahl)
                static_cast<TZahlEdit *>(b.widget)->uebernehmen();
    };

    QTableView *grid = ui->AuftraegeGrid;
    // The grid is a read-only list in which one whole row at a time is chosen; the columns can be
    // sorted by header and moved.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(true);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->verticalHeader()->hide();
    // The headers show their whole captions, whenever the grid gets its columns.
    QHeaderView *kopf = grid->horizontalHeader();
    connect(kopf, &QHeaderView::sectionCountChanged, this, [kopf] { kopfBreiten(kopf); });
}

// Linear search; null when the widget is not bound. The lambdas in editorenEinrichten dereference
// the result, and they are connected only for bound widgets.
const TFoVorgabenMessreihe::Bindung *TFoVorgabenMessreihe::bindungVon(QWidget *w) const
{
    for (const Bindung &b : bindungen_)
        if (b.widget == w)
            return &b;
    return nullptr;
}

void TFoVorgabenMessreihe::FormCreate()
{
    // The Bauform list starts with kFreieEingabe, followed by the text of each module type.
    QStringList bauformen{kFreieEingabe};
    for (const TModultyp &t : Modultypen)
        bauformen << t.Text;
    ui->EdModuldef->clear();
    ui->EdModuldef->addItems(bauformen);

    ui->edGenkonfig->clear();
    for (const QString &t : GenKonfig_Texte)
        ui->edGenkonfig->addItem(t);
    // The fields show their whole texts: the data folder as long as its column holds
    // (40 characters of the width of a digit), the generator configuration its longest item.
    ui->EdDatenpfad->setMinimumWidth(
        zeilenBreite(ui->EdDatenpfad, ui->EdDatenpfad->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('0')))));
    ui->edGenkonfig->setMinimumWidth(auswahlBreite(ui->edGenkonfig));

    ui->EdStrang->clear();
    // Strands 1 to 3 of Straenge are offered; index 0 is left out.
    for (int i = 1; i <= 3; ++i)
        ui->EdStrang->addItem(Straenge[size_t(i)].Kennung);

    ui->EdAuftragsStatus->clear();
    // Only the first two status texts are offered, although the field accepts any typed text.
    ui->EdAuftragsStatus->addItems({AuftragsStatus_Texte[0], AuftragsStatus_Texte[1]});
}

// Connects the editor to the program's data module (once per module).
void TFoVorgabenMessreihe::anbinden()
{
    // Does nothing when it is already bound to the current data module. Otherwise it drops the old
    // connections and models and rebuilds them; when there is no module, it leaves the editor
    // unbound.
    if (dm_ == DMHTRB)
        return;
    for (const auto &c : dmVerbindungen_)
        disconnect(c);
    dmVerbindungen_.clear();
    // The proxy goes before the model it is built on.
    delete proxy_;
    delete modell_;
    proxy_ = nullptr;
    modell_ = nullptr;
    dm_ = DMHTRB;
    if (!dm_)
        return;
    firebird::Dataset *ds = &dm_->Auftraege;
    modell_ = new firebird::DatasetModel(ds, this);
    QStringList felder;
    for (const Spalte &s : kSpalten)
        felder << QString::fromLatin1(s.feld);
    // The columns follow kSpalten, so the source columns match the array indexes used by the
    // proxy. The model is read-only because edits go through the editors.
    modell_->setColumns(felder);
    modell_->setReadOnly(true);
    proxy_ = new AuftragsGridModell(this);
    proxy_->setSourceModel(modell_);
    ui->AuftraegeGrid->setModel(proxy_);
    ui->AuftraegeGrid->setColumnHidden(kSpalteDatenpfad, true);
    // The orders come sorted by Mess-Nr.; the grid keeps that order, also for rows added later,
    // until the user sorts by another header.
    ui->AuftraegeGrid->sortByColumn(0, Qt::AscendingOrder);
    // A row chosen in the grid moves the dataset (gridZeileGewaehlt); an invalid index, as after
    // clearing, is ignored.
    dmVerbindungen_ << connect(ui->AuftraegeGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                               [this](const QModelIndex &jetzt) {
                                   if (jetzt.isValid())
                                       gridZeileGewaehlt(jetzt.row());
                               });
    // After sorting or filtering moves the rows, the selection is put back on the dataset's
    // current row.
    dmVerbindungen_ << connect(proxy_, &QAbstractItemModel::layoutChanged, this, [this] { gridNachDataset(); });
    // A reset shows the columns again, so the path column is hidden once more before the grid
    // follows the dataset.
    dmVerbindungen_ << connect(proxy_, &QAbstractItemModel::modelReset, this, [this] {
        ui->AuftraegeGrid->setColumnHidden(kSpalteDatenpfad, true);
        gridNachDataset();
    });

    dmVerbindungen_ << connect(&dm_->DSAuftraege, &TDataSource::DataChange, this, &TFoVorgabenMessreihe::datenGeaendert);
    // After the cursor moves, the grid follows it, and the status and contact rules run for the
    // new row.
    dmVerbindungen_ << connect(ds, &firebird::Dataset::afterScroll, this, [this] {
        gridNachDataset();
        AuftraegeGridChangeNode();
    });
    // The lambda's copy of the state cannot change, so the previous state lives in shared storage
    // that each call updates.
    auto vorher = std::make_shared<DatasetState>(ds->state());
    dmVerbindungen_ << connect(ds, &firebird::Dataset::stateChanged, this, [this, ds, vorher] {
        const DatasetState jetzt = ds->state();
        const DatasetState alt = *vorher;
        *vorher = jetzt;
        // A new row is not in the grid until it is stored: meanwhile no stored order is
        // highlighted.
        if (jetzt == DatasetState::Insert)
            gridOhneZeile();
        // Leaving a new row without storing it puts the grid's focus back on a stored order.
        if (alt == DatasetState::Insert && jetzt == DatasetState::Browse) {
            gridNachDataset();
            AuftraegeGridChangeNode();
        }
        // An order that is not open for typing, put into edit mode ("Bearbeiten", "Werte
        // berechnen", the data folder button): the contact and current-limit rules apply to it
        // now.
        if (alt == DatasetState::Browse && jetzt == DatasetState::Edit && DMHTRB && !DMHTRB->DSAuftraege.AutoEdit)
            KontakteAuswerten();
    });
}

// ---- Data binding ----

bool TFoVorgabenMessreihe::bearbeitet() const
{
    if (!DMHTRB)
        return false;
    const DatasetState s = DMHTRB->Auftraege.state();
    // A new, unstored row counts as edited as well.
    return s == DatasetState::Edit || s == DatasetState::Insert;
}

// Before a value from an editor goes into the row: the row must be edited, or automatic editing
// of the data source starts editing it.
bool TFoVorgabenMessreihe::schreibbar()
{
    if (!DMHTRB || !DMHTRB->Auftraege.isOpen())
        return false;
    if (bearbeitet())
        return true;
    // With AutoEdit on, an empty dataset still refuses, because there is no row to edit.
    if (!DMHTRB->DSAuftraege.AutoEdit || DMHTRB->Auftraege.isEmpty())
        return false;
    DMHTRB->Auftraege.edit();
    return true;
}

// When the row cannot take the value, or when writing throws, the editor is reset to what the row
// holds. Only after a successful write does the editor's change handler run.
void TFoVorgabenMessreihe::schreiben(const Bindung &b)
{
    try {
        if (!schreibbar()) {
            zeigenBindung(b);   // the editor keeps what the row holds
            return;
        }
        firebird::Field &f = DMHTRB->Auftraege.fieldByName(b.feld);
        switch (b.art) {
        case Art::Text:
            f.setValue(Value(static_cast<QLineEdit *>(b.widget)->text()));
            break;
        case Art::Auswahl:
            f.setValue(Value(static_cast<QComboBox *>(b.widget)->currentText()));
            break;
        case Art::Datum: {
            const QDate d = static_cast<QDateEdit *>(b.widget)->date();
            // The blank minimum date is stored as null, and any other date as a date-time.
            f.setValue(d == kKeinDatum ? Value() : Value::dateTime(platform::fromQDate(d)));
            break;
        }
        case Art::Zahl: {
            const auto v = static_cast<TZahlEdit *>(b.widget)->value();
            // An empty number is stored as null.
            f.setValue(v ? Value(*v) : Value());
            break;
        }
        case Art::Memo:
            f.setValue(Value(static_cast<QPlainTextEdit *>(b.widget)->toPlainText()));
            break;
        case Art::Haken:
            // Yes/no columns bound to a check box store the texts "1" and "0".
            f.setValue(Value(static_cast<QCheckBox *>(b.widget)->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
            break;
        }
    } catch (const std::exception &e) {
        zeigenBindung(b);
        platform::showException(QString::fromUtf8(e.what()));
        return;
    }
    // The editors' change events.
    if (b.widget == ui->EdModuldef)
        EdModuldefChange();
    else if (b.widget == ui->EdSperrstromMax)
        EdSperrstromMaxChange();
    else if (b.widget == ui->EdGesamtzeitspanne)
        EdGesamtzeitspanneValidate();
    else if (b.widget == ui->EdSpannungbeitemp)
        EdSpannungbeitempChange();
    else if (b.widget == ui->EdNachlaufmessen)
        EdNachlaufmessenChange();
    // Any of the nine name fields runs the contact rule.
    for (QLineEdit *n : namen_)
        if (b.widget == n)
            Ed_NameChange();
}

// Shows the row's value in the editor; true when what it shows changed.
bool TFoVorgabenMessreihe::zeigenBindung(const Bindung &b)
{
    // Without a current row (no module, dataset closed, or empty and not inserting), f stays null
    // and the editor is cleared: empty text, blank date, empty number, unchecked.
    firebird::Dataset *ds = DMHTRB ? &DMHTRB->Auftraege : nullptr;
    const bool zeile = ds && ds->isOpen() && (!ds->isEmpty() || ds->state() == DatasetState::Insert);
    firebird::Field *f = zeile ? ds->findField(b.feld) : nullptr;
    // Blocks the editor's signals so that showing a value does not run schreiben.
    const QSignalBlocker still(b.widget);
    switch (b.art) {
    case Art::Text: {
        auto *e = static_cast<QLineEdit *>(b.widget);
        const QString t = f ? f->asText() : QString();
        // The length limit follows the field's size whenever the field reports one.
        if (f && f->size() > 0)
            e->setMaxLength(f->size());
        if (e->text() == t)
            return false;
        e->setText(t);
        return true;
    }
    case Art::Auswahl: {
        auto *c = static_cast<QComboBox *>(b.widget);
        const QString t = f ? f->asText() : QString();
        if (f && f->size() > 0)
            c->lineEdit()->setMaxLength(f->size());
        if (c->currentText() == t)
            return false;
        // The embedded line edit is a separate object with its own signals, which blocking the
        // combo box does not cover.
        const QSignalBlocker stillText(c->lineEdit());
        c->setEditText(t);
        return true;
    }
    case Art::Datum: {
        auto *d = static_cast<QDateEdit *>(b.widget);
        const QDate neu = f && !f->isNull() ? platform::toQDate(f->asDateTime()) : kKeinDatum;
        if (d->date() == neu)
            return false;
        d->setDate(neu);
        return true;
    }
    case Art::Zahl: {
        auto *z = static_cast<TZahlEdit *>(b.widget);
        const std::optional<double> neu = f && !f->isNull() ? std::optional<double>(f->asDouble()) : std::nullopt;
        // The value is set even when it is unchanged; only the return value depends on the
        // comparison.
        const bool anders = z->value() != neu;
        z->setValue(neu);
        return anders;
    }
    case Art::Memo: {
        auto *m = static_cast<QPlainTextEdit *>(b.widget);
        const QString t = f ? f->asText() : QString();
        if (m->toPlainText() == t)
            return false;
        m->setPlainText(t);
        return true;
    }
    case Art::Haken: {
        auto *c = static_cast<QCheckBox *>(b.widget);
        // Checked only when the field reads as the integer 1; null or any other number shows
        // unchecked.
        const bool neu = f && !f->isNull() && f->asInteger() == 1;
        if (c->isChecked() == neu)
            return false;
        c->setChecked(neu);
        return true;
    }
    }
    return false;
}

// The data source reports a change: the editors show the row; an editor whose content changed
// runs its change event as if the user had changed it.
void TFoVorgabenMessreihe::datenGeaendert(firebird::Field *field)
{
    bool kontakte = false, vorlauf = false, nachlauf = false;
    for (const Bindung &b : bindungen_) {
        if (field && QString::compare(field->fieldName(), b.feld, Qt::CaseInsensitive) != 0)
            continue;
        if (!zeigenBindung(b))
            continue;
        if (b.widget == ui->EdModuldef || b.widget == ui->EdSperrstromMax ||
            std::find(std::begin(namen_), std::end(namen_), b.widget) != std::end(namen_))
            kontakte = true;
        if (b.widget == ui->EdSpannungbeitemp)
            vorlauf = true;
        if (b.widget == ui->EdNachlaufmessen)
            nachlauf = true;
    }
    // Another row while browsing: its status decides first whether the rules below may start
    // editing it (a running order must not be changed by merely showing it).
    if (!field && DMHTRB && DMHTRB->Auftraege.state() == DatasetState::Browse)
        StatusAuswerten();
    if (vorlauf || !field)
        EdSpannungbeitempChange();
    if (nachlauf || !field)
        EdNachlaufmessenChange();
    if (kontakte)
        KontakteAuswerten();
}

// ---- Grid ----

void TFoVorgabenMessreihe::gridNachDataset()
{
    // The dataset's record number is taken as the source row; a number outside the model's rows,
    // such as for a row not yet in the model, leaves the grid as it is.
    if (!proxy_ || !modell_ || gridSync_ || !DMHTRB)
        return;
    const int zeile = DMHTRB->Auftraege.recNo();
    if (zeile < 0 || zeile >= modell_->rowCount())
        return;
    // gridSync_ keeps the currentRowChanged caused here from moving the dataset back through
    // gridZeileGewaehlt.
    gridSync_ = true;
    const QModelIndex p = proxy_->mapFromSource(modell_->index(zeile, 0));
    ui->AuftraegeGrid->selectionModel()->setCurrentIndex(
        p, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    gridSync_ = false;
}

void TFoVorgabenMessreihe::gridOhneZeile()
{
    if (!proxy_)
        return;
    // Clearing the selection must not move the dataset either.
    gridSync_ = true;
    ui->AuftraegeGrid->selectionModel()->clear();
    gridSync_ = false;
}

void TFoVorgabenMessreihe::gridZeileGewaehlt(int proxyZeile)
{
    if (gridSync_ || !proxy_ || !DMHTRB)
        return;
    firebird::Dataset &ds = DMHTRB->Auftraege;
    // The proxy row is mapped to a source row, which is the record number. Example: sorted by
    // Bauform, proxy row 0 may be source row 4, and then moveTo(4) is called.
    const int zeile = proxy_->mapToSource(proxy_->index(proxyZeile, 0)).row();
    // Choosing the row that is already current while browsing changes nothing; while editing, the
    // same row is still stored.
    if (zeile < 0 || (zeile == ds.recNo() && ds.state() == DatasetState::Browse))
        return;
    try {
        // Leaving an edited row stores it.
        if (bearbeitet()) {
            ui->DBNavi->UpdateRecord();
            ds.post();
        }
        ds.moveTo(zeile);
    } catch (const std::exception &e) {
        platform::showException(QString::fromUtf8(e.what()));
        // On failure the dataset stays where it was, and the grid selection goes back to it.
        gridNachDataset();
    }
}

// ---- Handlers ----

void TFoVorgabenMessreihe::FormActivate()
{
    anbinden();
    const QString bediener = ui->EdBediener->currentText();
    {
        // The operator list is refilled while its signals are blocked, so that the refill writes
        // nothing to the row; the typed text is then put back.
        const QSignalBlocker still(ui->EdBediener);
        ui->EdBediener->clear();
        ui->EdBediener->addItems(Bedienerliste);
        ui->EdBediener->setEditText(bediener);
    }
    if (!DMHTRB)
        return;
    try {
        DMHTRB->AuftraegeNeuOeffnen();
    } catch (const std::exception &e) {
        platform::showException(QString::fromUtf8(e.what()));
    }
    ui->DBNavi->setDataSource(&DMHTRB->DSAuftraege);
    datenGeaendert(nullptr);
    gridNachDataset();
    KontakteAuswerten();
}

void TFoVorgabenMessreihe::AuftraegeGridChangeNode()
{
    // Status comes first, because the contact rule reads the AutoEdit that StatusAuswerten sets.
    StatusAuswerten();
    KontakteAuswerten();
}

void TFoVorgabenMessreihe::DBNaviBeforeAction(TDBNavigator::Btn button, bool &weiter)
{
    // LoeschKey stays 0 except after a confirmed deletion of a stored order.
    LoeschKey = 0;
    firebird::Dataset &ds = DMHTRB->Auftraege;
    switch (button) {
    case TDBNavigator::nbClose:
        // The navigator is detached before the row is cancelled and the dialog closed.
        ui->DBNavi->setDataSource(nullptr);
        if (bearbeitet())
            ds.cancel();   // unsaved changes are dropped without a question
        // schliessen_ is set only around done(), so closeEvent lets this close through and ignores
        // any other request.
        schliessen_ = true;
        done(QDialog::Accepted);
        schliessen_ = false;
        break;
    case TDBNavigator::nbCalculate:
        // Ensures the row is in edit mode before WerteBerechnen writes to it.
        if (!bearbeitet())
            ds.edit();
        DMHTRB->WerteBerechnen();
        break;
    case TDBNavigator::nbDelete:
        if (AskWarning(QStringLiteral("Soll dieser Auftrag wirklich gelöscht werden"))) {
            // A row not stored yet owns no measurement rows (a copy still carries its source's key).
            firebird::Field *key = ds.findField(QStringLiteral("AUFTRAGKEY"));
            // Only a stored row gives a key. Example: key 17 while browsing gives LoeschKey 17; a
            // copied row in Insert that still has key 17 gives 0, and the navigator deletes that
            // unsaved row itself.
            LoeschKey = key && !key->isNull() && ds.state() != DatasetState::Insert ? key->asInteger() : 0;
            if (LoeschKey > 0) {
                // A stored order goes with its rows in one transaction, in the background; the
                // navigator does not delete the row on its own.
                weiter = false;
                firebird::Field *messnr = ds.findField(QStringLiteral("MESSNR"));
                const QString name = messnr ? messnr->asText() : QString();
                // Any unsaved change is dropped before the background deletion starts.
                if (bearbeitet())
                    ds.cancel();
                loeschenStarten(LoeschKey, name);
            }
        } else {
            // Answering no stops the navigator from deleting.
            weiter = false;
            LoeschKey = 0;
        }
        break;
    default:
        break;
    }
}

void TFoVorgabenMessreihe::DBNaviAfterAction(TDBNavigator::Btn button)
{
    if (button == TDBNavigator::nbClose) {
        // Without an open order dataset the navigator runs no before-action; the editor, which
        // has no other way out, still closes.
        if (isVisible()) {
            ui->DBNavi->setDataSource(nullptr);
            schliessen_ = true;
            done(QDialog::Accepted);
            schliessen_ = false;
        }
        return;
    }
    if (!DMHTRB)
        return;
    firebird::Dataset &ds = DMHTRB->Auftraege;
    switch (button) {
    case TDBNavigator::nbDelete:
        // A stored order's rows go with it in the background deletion (loeschenStarten).
        break;
    case TDBNavigator::nbInsert:
        if (ds.state() != DatasetState::Insert)
            break;
        // A new order gets its default values and is open for typing.
        DMHTRB->AuftragVorbelegen();
        DMHTRB->DSAuftraege.AutoEdit = true;
        ui->EdMessnr->setFocus();
        break;
    case TDBNavigator::nbCopy:
        if (ds.state() != DatasetState::Insert)
            break;
        // A copy is open for typing; its remaining time is reset to the whole duration (null when
        // that is empty), its status to the first status text, and its record count to 0.
        DMHTRB->DSAuftraege.AutoEdit = true;
        {
            const auto gesamt = ui->EdGesamtzeitspanne->value();
            ds.fieldByName(QStringLiteral("RESTLAUFZEIT")).setValue(gesamt ? Value(*gesamt) : Value());
        }
        ds.fieldByName(QStringLiteral("STATUS")).setValue(Value(AuftragsStatus_Texte[0]));
        ds.fieldByName(QStringLiteral("ANZAHLDATENSAETZE")).setValue(Value(0));
        ui->EdMessnr->setFocus();
        break;
    case TDBNavigator::nbPost:
        // After storing, the stored status decides again about AutoEdit and the delete button.
        StatusAuswerten();
        break;
    default:
        break;
    }
}

void TFoVorgabenMessreihe::EdDatenpfadButtonClick()
{
    if (!DMHTRB || !DMHTRB->Auftraege.isOpen())
        return;
    try {
        // Edit mode starts before the folder dialog opens; cancelling the dialog leaves the row in
        // edit mode and the field unchanged.
        if (!bearbeitet())
            DMHTRB->Auftraege.edit();
        // An empty result, as from cancelling, writes nothing.
        const QString ordner = SelectDatenpfad ? SelectDatenpfad(ui->EdDatenpfad->text()) : QString();
        if (!ordner.isEmpty())
            DMHTRB->Auftraege.fieldByName(QStringLiteral("DATENPFAD")).setValue(Value(ordner));
    } catch (const std::exception &e) {
        platform::showException(QString::fromUtf8(e.what()));
    }
}

void TFoVorgabenMessreihe::EdGesamtzeitspanneValidate()
{
    // Only an edited or new row takes a new remaining time.
    if (!bearbeitet())
        return;
    const auto gesamt = ui->EdGesamtzeitspanne->value();
    firebird::Dataset &ds = DMHTRB->Auftraege;
    // An order that has run keeps what it has run: its remaining time moves by the difference.
    // What is shown here is from the row as read; the post computes it from the row as stored.
    const uint8_t status = StatusIndex(ds.fieldByName(QStringLiteral("STATUS")).oldValue().toText());
    Value rest = gesamt ? Value(*gesamt) : Value();
    // Only when editing, and only for status indexes 2 to 8 of the stored status, is the
    // difference added: old remaining time 40, old total 100, new total 120 gives 40 + 120 − 100 =
    // 60. Otherwise the remaining time is the new total, or null when that is empty.
    if (ds.state() == DatasetState::Edit && status >= 2 && status <= 8)
        rest = Value(ds.fieldByName(QStringLiteral("RESTLAUFZEIT")).oldValue().toDouble() + gesamt.value_or(0) -
                     ds.fieldByName(QStringLiteral("DAUER_GESAMT_STD")).oldValue().toDouble());
    ds.fieldByName(QStringLiteral("RESTLAUFZEIT")).setValue(rest);
}

void TFoVorgabenMessreihe::EdModuldefChange()
{
    KontakteAuswerten();
}

void TFoVorgabenMessreihe::Ed_NameChange()
{
    KontakteAuswerten();
}

void TFoVorgabenMessreihe::EdSperrstromMaxChange()
{
    KontakteAuswerten();
}

// The pre-run temperature can be edited only while waiting for temperature is checked.
void TFoVorgabenMessreihe::EdSpannungbeitempChange()
{
    ui->EdVorlauftemp->setEnabled(ui->EdSpannungbeitemp->isChecked());
}

void TFoVorgabenMessreihe::EdNachlaufmessenChange()
{
    // The post-run temperature can be edited only while post-run measuring is checked.
    ui->edNachlauftemp->setEnabled(ui->EdNachlaufmessen->isChecked());
}

void TFoVorgabenMessreihe::reject()
{
    // No close icon and no Escape: the editor is closed through its navigator only.
}

// The data is bound and shown first, so that editorenBreite measures the filled editors.
void TFoVorgabenMessreihe::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
    editorenBreite();
}

// Widens the window, centred again, until the editors lie side by side without scrolling (their
// fields show their whole texts).
void TFoVorgabenMessreihe::editorenBreite()
{
    // The needed width is the content's minimum width plus the scroll box's frame on both sides, a
    // vertical scroll bar and the layout's margins. Example: 1100 + 2 × 1 + 16 + 9 + 9 = 1136,
    // which is more than 1069, so the window grows to 1136. The window is only ever widened.
    const QMargins rand = ui->Hauptlayout->contentsMargins();
    const int breite = ui->ScrollBoxInhalt->minimumSizeHint().width() + 2 * ui->ScrollBox->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->ScrollBox) + rand.left() +
                       rand.right();
    if (breite <= width())
        return;
    resize(breite, height());
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TFoVorgabenMessreihe::closeEvent(QCloseEvent *event)
{
    // Any close other than the navigator's, or any close while a deletion runs, is ignored.
    if (schliessen_ && !loeschtGerade())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// ---- Deleting an order ----

void TFoVorgabenMessreihe::loeschenStarten(int key, const QString &messnr)
{
    if (!DMHTRB)
        return;
    // The deletion object is shared between this call and the worker lambda that runs it.
    auto loeschung = std::make_shared<AuftragLoeschung>(DMHTRB->reriDB, key);
    // The count and the input lock are set before the thread starts, so closeEvent and eventFilter
    // see the running deletion from the first event.
    ++loeschungenOffen_;
    eingabeSperren(true);
    loeschHinweis_->setText(QStringLiteral("Auftrag %1 wird gelöscht").arg(messnr));
    loeschHinweis_->show();
    QThread *t = QThread::create([this, loeschung, messnr] {
        try {
            // Progress is reported from the worker thread; each report is queued to this object's
            // thread, because only that thread may touch the widgets.
            loeschung->ausfuehren([this, messnr](AuftragLoeschung::Schritt s, int erledigt, int gesamt) {
                QMetaObject::invokeMethod(
                    this, [this, messnr, s, erledigt, gesamt] { loeschFortschritt(messnr, int(s), erledigt, gesamt); },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception &e) {
            const QString fehler = QString::fromUtf8(e.what());
            // A failure is handed back the same way, with the error text copied into the queued
            // call.
            QMetaObject::invokeMethod(
                this, [this, messnr, fehler] { loeschenGescheitert(messnr, fehler); }, Qt::QueuedConnection);
        }
    });
    loeschThreads_ << t;
    // A finished worker is removed from the list and deleted later on this object's thread; the
    // destructor waits for any worker still in the list.
    connect(t, &QThread::finished, this, [this, t] {
        loeschThreads_.removeOne(t);
        t->deleteLater();
    });
    t->start();
}

void TFoVorgabenMessreihe::loeschFortschritt(const QString &messnr, int schritt, int erledigt, int gesamt)
{
    // The step arrives as an int through the queued call and is cast back here.
    switch (AuftragLoeschung::Schritt(schritt)) {
    case AuftragLoeschung::Schritt::Loeschen:
        loeschHinweis_->setText(QStringLiteral("Auftrag %1 wird gelöscht: %2 von %3 Messdatensätzen")
                                    .arg(messnr)
                                    .arg(erledigt)
                                    .arg(gesamt));
        break;
    case AuftragLoeschung::Schritt::Geloescht:
        loeschHinweis_->setText(QStringLiteral("Auftrag %1 mit %2 Messdatensätzen gelöscht").arg(messnr).arg(erledigt));
        WriteLog(QStringLiteral("Info"),
                 QStringLiteral("Auftrag %1 mit %2 Messdatensätzen gelöscht").arg(messnr).arg(erledigt));
        // The input lock is lifted only when the last running deletion ends.
        if (--loeschungenOffen_ == 0)
            eingabeSperren(false);
        // The list shows what is stored; the row that followed the deleted one is current.
        if (DMHTRB && DMHTRB->Auftraege.isOpen()) {
            try {
                // A failed refresh is shown; the deletion itself still counts as done.
                DMHTRB->Auftraege.fullRefresh();
            } catch (const std::exception &e) {
                platform::showException(QString::fromUtf8(e.what()));
            }
        }
        break;
    case AuftragLoeschung::Schritt::Freigeben:
        break;
    }
}

void TFoVorgabenMessreihe::loeschenGescheitert(const QString &messnr, const QString &fehler)
{
    // Lifts the input lock when this was the last running deletion, hides the notice, then logs
    // the message and shows it.
    if (--loeschungenOffen_ == 0)
        eingabeSperren(false);
    loeschHinweis_->hide();
    const QString text = QStringLiteral("Der Auftrag %1 wurde nicht gelöscht; er und alle seine Messdatensätze sind "
                                        "unverändert.\n%2")
                             .arg(messnr, fehler);
    WriteLog(QStringLiteral("ErrInfo"), text);
    platform::showException(text);
}

void TFoVorgabenMessreihe::eingabeSperren(bool sperren)
{
    // The dialog becomes an event filter for every object in the application, and the wait cursor
    // is set on top of any cursor already set.
    if (sperren) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
}

bool TFoVorgabenMessreihe::eventFilter(QObject *watched, QEvent *event)
{
    // While an order is being deleted the rows below it move: no click, key or wheel reaches
    // the window, so nothing acts on a row the user did not mean. Painting goes on.
    if (loeschtGerade() && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Status rule ----

void TFoVorgabenMessreihe::StatusAuswerten()
{
    if (!DMHTRB)
        return;
    firebird::Dataset &ds = DMHTRB->Auftraege;
    bool offen = false;
    // Without a current or new row, the order is treated as not open.
    if (ds.isOpen() && (!ds.isEmpty() || ds.state() == DatasetState::Insert)) {
        firebird::Field *status = ds.findField(QStringLiteral("STATUS"));
        offen = status && offenerStatus(status->asText());
    }
    // Typing edits the row only for an open order, and only an open order can be deleted.
    DMHTRB->DSAuftraege.AutoEdit = offen;
    ui->DBNavi->button(TDBNavigator::nbDelete)->setVisible(offen);
}

// ---- Contact and current-limit rules ----

void TFoVorgabenMessreihe::GruppeAuswerten(QLineEdit *name1, QLineEdit *name2, QLineEdit *name3, TLed *plus1,
                                           TLed *plus2, TLed *plus3, TLed *minus1, TLed *minus2, TLed *minus3,
                                           int &summePlus, int &summeMinus)
{
    // Evaluates one group of three names with their LEDs. ::GruppeAuswerten decides from the
    // module's contacts, which of the three names are filled in, and the edit mode.
    TLed *plus[3] = {plus1, plus2, plus3};
    TLed *minus[3] = {minus1, minus2, minus3};
    QLineEdit *namen[3] = {name1, name2, name3};
    const bool edit = bearbeitet();
    const TGruppe g = ::GruppeAuswerten({KontaktePlus, KontakteMinus},
                                        {!name1->text().isEmpty(), !name2->text().isEmpty(), !name3->text().isEmpty()},
                                        edit);
    // The first name can always be edited; the second and third follow namen23Aktiv.
    name1->setEnabled(true);
    name2->setEnabled(g.namen23Aktiv);
    name3->setEnabled(g.namen23Aktiv);
    // Names 2 and 3 are set to empty text in the row, and their editors are refreshed, since the
    // editors themselves do not write back.
    if (g.namen23Leeren) {
        for (int i : {1, 2}) {
            const Bindung *b = bindungVon(namen[i]);
            if (!b)
                continue;
            DMHTRB->Auftraege.fieldByName(b->feld).setValue(Value(QString()));
            zeigenBindung(*b);
        }
    }
    for (int i = 0; i < 3; ++i) {
        plus[i]->setLit(g.plus[size_t(i)]);
        minus[i]->setLit(g.minus[size_t(i)]);
    }
    // The sums add up across the three groups; KontakteAuswerten sets them to zero first.
    summePlus += g.summePlus;
    summeMinus += g.summeMinus;
}

void TFoVorgabenMessreihe::KontakteAuswerten()
{
    // A run changes editors whose change events would start it again; those inner runs would
    // find what this run sets and are left out.
    if (kontakteLaufen_)
        return;
    kontakteLaufen_ = true;
    // Resets the guard on every way out of this method, including exceptions.
    struct Ende {
        bool &b;
        ~Ende() { b = false; }
    } ende{kontakteLaufen_};

    QStringList items;
    for (int i = 0; i < ui->EdModuldef->count(); ++i)
        items << ui->EdModuldef->itemText(i);
    // The contacts follow the current Bauform, taken from the pick list's items and the module
    // types.
    const TKontakte k = ModulKontakte(ui->EdModuldef->currentText(), items, Modultypen);
    KontaktePlus = k.Plus;
    KontakteMinus = k.Minus;

    SummePlus = 0;
    SummeMinus = 0;
    try {
        for (int g = 0; g < 3; ++g) {
            // Group g covers the names g·3 to g·3+2: group 0 covers 0 to 2, group 1 covers 3 to 5,
            // group 2 covers 6 to 8.
            const int b = g * 3;
            GruppeAuswerten(namen_[b], namen_[b + 1], namen_[b + 2], plusLeds_[b], plusLeds_[b + 1], plusLeds_[b + 2],
                            minusLeds_[b], minusLeds_[b + 1], minusLeds_[b + 2], SummePlus, SummeMinus);
        }

        TZahlEdit *strom = ui->EdSperrstromMax;
        // The limit is pulled back, and the message shown, only where the row takes the value:
        // an order that is not open for typing keeps what is stored until it is edited (the
        // rule runs again when it is put into edit mode).
        const bool nimmtWert = bearbeitet() || (DMHTRB && DMHTRB->DSAuftraege.AutoEdit && DMHTRB->Auftraege.isOpen() &&
                                                 !DMHTRB->Auftraege.isEmpty());
        // An empty limit counts as 0 for the check. When SperrstromBegrenzen holds, the limit is
        // lowered to kSperrstromBegrenzt, entered into the editor and reported.
        if (nimmtWert && SperrstromBegrenzen(SummePlus, SummeMinus, strom->value().value_or(0))) {
            strom->setMaximum(kSperrstromBegrenzt);
            strom->eingeben(kSperrstromBegrenzt);
            strom->setMaximum(kSperrstromBegrenzt);
            ShowErrorMessage(kMeldungZuvielePrueflinge);
        } else {
            // Otherwise the editor's full range comes back.
            strom->setMaximum(kSperrstromMaximum);
        }

        if (bearbeitet()) {
            firebird::Dataset &ds = DMHTRB->Auftraege;
            for (int n = 0; n < 9; ++n) {
                // n = 0 gives "01", so the LEDs of the first name go to the fields P01 and M01.
                const QString nr = QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
                ds.fieldByName(QStringLiteral("P") + nr).setValue(Value(BoolToInt(plusLeds_[n]->lit())));
                ds.fieldByName(QStringLiteral("M") + nr).setValue(Value(BoolToInt(minusLeds_[n]->lit())));
            }
        }
    } catch (const std::exception &e) {
        platform::showException(QString::fromUtf8(e.what()));
    }
}
