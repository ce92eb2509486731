/*
 * Shows a dataset's raw measurement rows in a sortable table and keeps the table's current row and
 * the dataset's record in step. rohdatenSpalten describes the columns; TRohdatenModel wraps a
 * dataset model and formats numbers; TRohdatenSortierung sorts through two row maps, rebuilt on
 * every structural change of its source. TRohdatengrid joins them to a table view: folgen_ stops
 * the row sync from echoing between view and dataset, programm_ keeps its own header changes from
 * being signalled as user changes, and stand_ holds the column arrangement across model resets and
 * for the layout file. setDataSource must come first, as most grid methods read model_.
 */
#include "rohdatengrid.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <stdexcept>

#include "firebird/format.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "platform/wholefilewriter.h"
#include "zklib_str.h"

namespace {

// Nine names with two-digit numbers: "T_" gives "T_01" to "T_09".
QStringList nummeriert(const QString &praefix)
{
    QStringList l;
    for (int i = 1; i <= 9; ++i)
        l << praefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}

const QString kTemperatur = QStringLiteral(",0.0 °C;-,0.0 °C");
const QString kStrom = QStringLiteral(",0.0 mA;-,0.0 mA");
const QString kSpannung = QStringLiteral(",0 V;-,0 V");

// Only these types take a column's format in displayText; all others show the dataset's display
// text.
bool istZahl(firebird::FieldType t)
{
    return t == firebird::FieldType::Integer || t == firebird::FieldType::Numeric || t == firebird::FieldType::Float;
}

// The sort value of a cell's value in a field of type t.
TSortwert sortwertAus(const firebird::Value &v, firebird::FieldType t)
{
    // A null value gives the default TSortwert, which sortieren takes as a null cell.
    TSortwert w;
    if (v.isNull())
        return w;
    if (t == firebird::FieldType::Text) {
        w.art = TSortwert::Text;
        w.text = v.toText();
    } else {
        w.art = TSortwert::Zahl;
        w.zahl = v.toDouble();
    }
    return w;
}

// Stable sort of (value, row) pairs: ascending by value, or descending (equal values keep their
// order in both).
template <typename Wert>
void stabilSortieren(std::vector<std::pair<Wert, int>> &paare, Qt::SortOrder folge)
{
    // Descending swaps the comparison instead of reversing the result, so ties keep their order on
    // show rather than being inverted.
    if (folge == Qt::AscendingOrder)
        std::stable_sort(paare.begin(), paare.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    else
        std::stable_sort(paare.begin(), paare.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
}

}  // namespace

// Design order is the vector's order and is the model's column index. There are 40 columns; the
// default width is 80, and an empty caption makes the header show the field name.
std::vector<TRohdatenSpalte> rohdatenSpalten()
{
    std::vector<TRohdatenSpalte> s;
    auto add = [&s](const QString &feld, const QString &format, int breite = 80, const QString &caption = QString()) {
        TRohdatenSpalte c;
        c.feld = feld;
        c.format = format;
        c.breite = breite;
        c.caption = caption;
        s.push_back(c);
    };
    add(QStringLiteral("AUFTRAGKEY"), QString());
    // Kept as a column so that indexes stay fixed, but hidden by default.
    s.back().sichtbar = false;
    add(QStringLiteral("SATZNR"), QString(), 60);
    add(QStringLiteral("ZEITPUNKT"), QString(), 130);
    add(QStringLiteral("STATUS"), QString(), 60, QStringLiteral("M V G U"));
    add(QStringLiteral("ZEIT_STD"), QStringLiteral(",0.0000 h"), 90);
    add(QStringLiteral("EREIGNIS"), QString(), 150);
    add(QStringLiteral("T_SOLL"), kTemperatur);
    for (const char *f : {"I_MAX", "I_SUM_MAX", "I_DRM_SUM", "I_RRM_SUM"})
        add(QString::fromLatin1(f), kStrom);
    add(QStringLiteral("U_DRM"), kSpannung);
    add(QStringLiteral("U_RRM"), kSpannung);
    const QStringList t = nummeriert(QStringLiteral("T_")), d = nummeriert(QStringLiteral("I_DRM_")),
                      r = nummeriert(QStringLiteral("I_RRM_"));
    // Interleaved per number: T_01, I_DRM_01, I_RRM_01, T_02 and so on.
    for (int i = 0; i < 9; ++i) {
        add(t[i], kTemperatur);
        add(d[i], kStrom);
        add(r[i], kStrom);
    }
    return s;
}

// ---- Model ----

TRohdatenModel::TRohdatenModel(firebird::Dataset *dataset, std::vector<TRohdatenSpalte> spalten, QObject *parent)
    : QIdentityProxyModel(parent), quelle_(new firebird::DatasetModel(dataset, this)), spalten_(std::move(spalten))
{
    // The source model's columns are the field names in table order, so a column number indexes
    // spalten_ directly in displayText and headerData.
    QStringList namen;
    for (const TRohdatenSpalte &s : spalten_)
        namen << s.feld;
    quelle_->setColumns(namen);
    quelle_->setReadOnly(true);
    setSourceModel(quelle_);
}

// Reads by row with valueAt and displayTextAt, so the dataset's current record does not move. A
// numeric field with a format is formatted from its double; a null value gives an empty text.
QString TRohdatenModel::displayText(int row, int column) const
{
    // No field for the column, for instance with the dataset closed: empty text.
    firebird::Field *f = quelle_->fieldOf(column);
    if (!f)
        return QString();
    firebird::Dataset *ds = quelle_->dataset();
    const TRohdatenSpalte &s = spalten_[static_cast<size_t>(column)];
    if (!s.format.isEmpty() && istZahl(f->dataType())) {
        const firebird::Value v = ds->valueAt(row, f->index());
        return v.isNull() ? QString() : firebird::formatFloatText(s.format, v.toDouble());
    }
    return ds->displayTextAt(row, f->index());
}

TSortwert TRohdatenModel::sortwert(int row, int column) const
{
    firebird::Field *f = quelle_->fieldOf(column);
    if (!f)
        return TSortwert();
    return sortwertAus(quelle_->dataset()->valueAt(row, f->index()), f->dataType());
}

QVariant TRohdatenModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return displayText(index.row(), index.column());
    // SortRole gives a double for numbers, a string for texts and an invalid QVariant for null
    // cells.
    if (role == SortRole) {
        TSortwert w = sortwert(index.row(), index.column());
        switch (w.art) {
        case TSortwert::Zahl:
            return w.zahl;
        case TSortwert::Text:
            return std::move(w.text);
        case TSortwert::Keiner:
            break;
        }
        return QVariant();
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant TRohdatenModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(spalten_.size())) {
        const TRohdatenSpalte &s = spalten_[static_cast<size_t>(section)];
        // For example, STATUS shows "M V G U".
        return s.caption.isEmpty() ? s.feld : s.caption;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// ---- Sorting ----

TRohdatenSortierung::TRohdatenSortierung(QObject *parent) : QAbstractProxyModel(parent) {}

// Everything happens inside one reset. Old connections are dropped so a previous source no longer
// reaches this proxy. quelle_ is null for a model that is not a TRohdatenModel, and then the proxy
// has no rows or columns.
void TRohdatenSortierung::setSourceModel(QAbstractItemModel *model)
{
    beginResetModel();
    for (const QMetaObject::Connection &c : verbindungen_)
        disconnect(c);
    verbindungen_.clear();
    QAbstractProxyModel::setSourceModel(model);
    quelle_ = qobject_cast<TRohdatenModel *>(model);
    if (model) {
        auto &v = verbindungen_;
        // imReset_ makes several about-to signals start only one reset; quelleNeu ends it, which
        // keeps beginResetModel and endResetModel paired.
        v.push_back(connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (!imReset_)
                beginResetModel();
            imReset_ = true;
        }));
        v.push_back(connect(model, &QAbstractItemModel::modelReset, this, &TRohdatenSortierung::quelleNeu));
        // Any other change of the rows or columns: the rows are taken anew, as after a reset.
        const auto vorher = [this] {
            if (!imReset_)
                beginResetModel();
            imReset_ = true;
        };
        v.push_back(connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, vorher));
        v.push_back(connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, vorher));
        v.push_back(connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, vorher));
        v.push_back(connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, vorher));
        v.push_back(connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, vorher));
        v.push_back(connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, vorher));
        v.push_back(connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, vorher));
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                            &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
            v.push_back(connect(model, signal, this, &TRohdatenSortierung::quelleNeu));
        v.push_back(connect(model, &QAbstractItemModel::rowsMoved, this, &TRohdatenSortierung::quelleNeu));
        v.push_back(connect(model, &QAbstractItemModel::columnsMoved, this, &TRohdatenSortierung::quelleNeu));
        v.push_back(connect(model, &QAbstractItemModel::layoutChanged, this, &TRohdatenSortierung::quelleNeu));
        v.push_back(connect(model, &QAbstractItemModel::dataChanged, this, &TRohdatenSortierung::quelleGeaendert));
        v.push_back(connect(model, &QAbstractItemModel::headerDataChanged, this,
                            [this](Qt::Orientation o, int first, int last) {
                                // A source row is not the view row of the same number, so a
                                // vertical change is reported for all rows.
                                if (o == Qt::Horizontal)
                                    emit headerDataChanged(o, first, last);
                                else if (rowCount() > 0)
                                    emit headerDataChanged(o, 0, rowCount() - 1);
                            }));
    }
    // The maps are rebuilt before endResetModel, so views read the new order.
    neuAufbauen();
    imReset_ = false;
    endResetModel();
}

void TRohdatenSortierung::quelleNeu()
{
    // Ends a reset begun by an about-to signal, or begins and ends one of its own.
    if (!imReset_)
        beginResetModel();
    neuAufbauen();
    imReset_ = false;
    endResetModel();
}

void TRohdatenSortierung::sort(int column, Qt::SortOrder order)
{
    // An unchanged column and order do nothing; column -1 returns to the model's row order.
    if (column == spalte_ && order == folge_)
        return;
    spalte_ = column;
    folge_ = order;
    umsortieren();
}

// After a reset the old order is dropped: identity maps for the model's rows, then the current
// sort column is applied anew.
void TRohdatenSortierung::neuAufbauen()
{
    const int n = quelle_ ? quelle_->rowCount() : 0;
    zuQuelle_.resize(static_cast<size_t>(n));
    std::iota(zuQuelle_.begin(), zuQuelle_.end(), 0);
    vonQuelle_ = zuQuelle_;
    sortieren();
}

// zuQuelle_ maps view rows to model rows, and vonQuelle_ is its inverse. Rows 0..2 holding 5, null
// and 3, sorted ascending, give zuQuelle_ [2,0,1] and vonQuelle_ [1,2,0]; sorted descending, they
// give [1,0,2].
void TRohdatenSortierung::sortieren()
{
    const int n = static_cast<int>(zuQuelle_.size());
    // No field while the dataset is closed: zuQuelle_ is left as it is.
    firebird::Field *f = spalte_ >= 0 && quelle_ ? quelle_->datasetModel()->fieldOf(spalte_) : nullptr;
    if (spalte_ < 0) {
        std::iota(zuQuelle_.begin(), zuQuelle_.end(), 0);
    } else if (f) {
        // (value, row) pairs of the cells not null in the order on show, sorted stably; the null
        // cells are all alike and go after (descending: before) the rest. The values are read
        // in the model's row order (the rows' bytes in the order they lie): straight into the
        // pairs when that is the order on show (unsorted, or after a reset), else into an array
        // first.
        firebird::Dataset *ds = quelle_->datasetModel()->dataset();
        const int feld = f->index();
        const firebird::FieldType typ = f->dataType();
        // True when the order on show is the model's order.
        bool inFolge = true;
        for (int i = 0; i < n && inFolge; ++i)
            inFolge = zuQuelle_[static_cast<size_t>(i)] == i;
        std::vector<int> nulls;   // rows of null cells in the order on show
        // Instantiated twice: QString for text fields, double for all others.
        const auto ordnen = [&](auto wert) {
            using Wert = decltype(wert);
            std::vector<std::pair<Wert, int>> paare;
            paare.reserve(static_cast<size_t>(n));
            if (inFolge) {
                for (int r = 0; r < n; ++r) {
                    TSortwert w = sortwertAus(ds->valueAt(r, feld), typ);
                    if (w.art == TSortwert::Keiner)
                        nulls.push_back(r);
                    else if constexpr (std::is_same_v<Wert, QString>)
                        paare.emplace_back(std::move(w.text), r);
                    else
                        paare.emplace_back(w.zahl, r);
                }
            } else {
                // The values are read in model order, then paired in the current show order, so
                // rows with equal values keep the order an earlier sort gave them.
                std::vector<Wert> werte(static_cast<size_t>(n));
                std::vector<char> leer(static_cast<size_t>(n));
                for (int r = 0; r < n; ++r) {
                    TSortwert w = sortwertAus(ds->valueAt(r, feld), typ);
                    leer[static_cast<size_t>(r)] = w.art == TSortwert::Keiner;
                    if constexpr (std::is_same_v<Wert, QString>)
                        werte[static_cast<size_t>(r)] = std::move(w.text);
                    else
                        werte[static_cast<size_t>(r)] = w.zahl;
                }
                for (int r : zuQuelle_) {
                    if (leer[static_cast<size_t>(r)])
                        nulls.push_back(r);
                    else
                        paare.emplace_back(std::move(werte[static_cast<size_t>(r)]), r);
                }
            }
            stabilSortieren(paare, folge_);
            auto ziel = zuQuelle_.begin();
            // Descending puts the null rows first, ascending puts them last.
            if (folge_ == Qt::DescendingOrder)
                ziel = std::copy(nulls.begin(), nulls.end(), ziel);
            for (const auto &p : paare)
                *ziel++ = p.second;
            if (folge_ == Qt::AscendingOrder)
                std::copy(nulls.begin(), nulls.end(), ziel);
        };
        if (typ == firebird::FieldType::Text)
            ordnen(QString());
        else
            ordnen(0.0);
    }
    // Without the column's field (the dataset closed) every value is null: the order stays.
    vonQuelle_.assign(zuQuelle_.size(), 0);
    for (int i = 0; i < n; ++i)
        vonQuelle_[static_cast<size_t>(zuQuelle_[static_cast<size_t>(i)])] = i;
}

// The layout protocol: persistent indexes, such as the view's current index and selection, are
// recorded by model row with the old zuQuelle_, and after sorting they are placed again with the
// new vonQuelle_. Doing it in the other order would point them at the wrong rows.
void TRohdatenSortierung::umsortieren()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList alt = persistentIndexList();
    std::vector<std::pair<int, int>> orte;   // model row and column of each
    orte.reserve(static_cast<size_t>(alt.size()));
    for (const QModelIndex &i : alt)
        orte.emplace_back(zuQuelle_[static_cast<size_t>(i.row())], i.column());
    sortieren();
    QModelIndexList neu;
    neu.reserve(alt.size());
    for (const auto &[zeile, spalte] : orte)
        neu << createIndex(vonQuelle_[static_cast<size_t>(zeile)], spalte);
    changePersistentIndexList(alt, neu);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Skipped during a reset. A change that touches the sort column re-sorts first. The changed model
// rows are then reported as the view rows between their smallest and largest new position: model
// rows 3 and 4 at view rows 7 and 1 give rows 1 to 7.
void TRohdatenSortierung::quelleGeaendert(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                          const QList<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || imReset_)
        return;
    if (spalte_ >= topLeft.column() && spalte_ <= bottomRight.column())
        umsortieren();
    int oben = rowCount(), unten = -1;
    // Rows beyond the map are ignored.
    for (int r = topLeft.row(); r <= bottomRight.row() && r < static_cast<int>(vonQuelle_.size()); ++r) {
        oben = std::min(oben, vonQuelle_[static_cast<size_t>(r)]);
        unten = std::max(unten, vonQuelle_[static_cast<size_t>(r)]);
    }
    if (unten >= 0)
        emit dataChanged(index(oben, topLeft.column()), index(unten, bottomRight.column()), roles);
}

QModelIndex TRohdatenSortierung::index(int row, int column, const QModelIndex &parent) const
{
    // A flat table: any parent, or an index out of range, gives an invalid index.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex TRohdatenSortierung::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int TRohdatenSortierung::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(zuQuelle_.size());
}

int TRohdatenSortierung::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !quelle_ ? 0 : quelle_->columnCount();
}

bool TRohdatenSortierung::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex TRohdatenSortierung::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

QModelIndex TRohdatenSortierung::mapToSource(const QModelIndex &proxyIndex) const
{
    // View row to model row through zuQuelle_.
    if (!proxyIndex.isValid() || !quelle_ || proxyIndex.row() >= rowCount())
        return QModelIndex();
    return quelle_->index(zuQuelle_[static_cast<size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex TRohdatenSortierung::mapFromSource(const QModelIndex &sourceIndex) const
{
    // Model row to view row through vonQuelle_; rows the map does not hold give an invalid index.
    if (!sourceIndex.isValid() || sourceIndex.row() >= static_cast<int>(vonQuelle_.size()))
        return QModelIndex();
    return index(vonQuelle_[static_cast<size_t>(sourceIndex.row())], sourceIndex.column());
}

QVariant TRohdatenSortierung::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!quelle_)
        return QVariant();
    // Vertical sections are translated to model rows, so a row's header moves with the row.
    if (orientation == Qt::Vertical && section >= 0 && section < rowCount())
        section = zuQuelle_[static_cast<size_t>(section)];
    return quelle_->headerData(section, orientation, role);
}

// ---- Grid ----

TRohdatengrid::TRohdatengrid(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    band_ = new QLabel(this);
    band_->setObjectName(QStringLiteral("Band0"));
    band_->setAlignment(Qt::AlignCenter);
    band_->setFrameShape(QFrame::StyledPanel);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("RohdatengridView"));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->setDefaultSectionSize(20);
    view_->verticalHeader()->hide();
    // The user can reorder columns; sectionMoved then reports it.
    view_->horizontalHeader()->setSectionsMovable(true);
    view_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(band_);
    layout->addWidget(view_);

    QHeaderView *kopf = view_->horizontalHeader();
    // programm_ is set while this class changes the header itself, so only user actions emit these
    // signals.
    connect(kopf, &QHeaderView::sectionMoved, this, [this] {
        if (programm_)
            return;
        emit headerMoved();
        emit setupChanged();
    });
    connect(kopf, &QHeaderView::sectionResized, this, [this] {
        if (!programm_)
            emit changedColumnsWidth();
    });
    connect(kopf, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (!programm_)
            emit columnSorting();
    });
    connect(kopf, &QHeaderView::customContextMenuRequested, this, &TRohdatengrid::kopfMenue);
}

// source must not be null. The previous proxy and model are deleted, the proxy first, and new ones
// are built from the design table. The sort starts unsorted under programm_.
void TRohdatengrid::setDataSource(TDataSource *source)
{
    source_ = source;
    programm_ = true;
    delete sort_;
    delete model_;
    model_ = new TRohdatenModel(source->DataSet(), rohdatenSpalten(), this);
    sort_ = new TRohdatenSortierung(this);
    sort_->setSourceModel(model_);
    view_->setModel(sort_);
    view_->setSortingEnabled(true);
    sort_->sort(-1);
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    programm_ = false;
    // A reset of the model (the dataset closed and reopened) gives the header new sections of
    // default width, all visible and in design order: the arrangement is taken before and given
    // back after it.
    connect(sort_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (kopfVollstaendig())
            stand_ = anordnung();
    });
    connect(sort_, &QAbstractItemModel::modelReset, this, [this] {
        if (kopfVollstaendig())
            anordnungAnwenden();
    });
    // The design arrangement: columns in index order with their table widths and visibility.
    // anordnen stores it in stand_ and applies it.
    Anordnung design;
    const auto &spalten = model_->spalten();
    for (int i = 0; i < static_cast<int>(spalten.size()); ++i) {
        design.folge << i;
        design.breite.push_back(spalten[static_cast<size_t>(i)].breite);
        design.sichtbar.push_back(spalten[static_cast<size_t>(i)].sichtbar);
    }
    anordnen(design);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TRohdatengrid::aktuelleZeileGeaendert);
    // After a reset or a re-sort, the current row is selected again from the dataset's record.
    connect(sort_, &QAbstractItemModel::modelReset, this, &TRohdatengrid::syncFromDataset);
    connect(sort_, &QAbstractItemModel::layoutChanged, this, &TRohdatengrid::syncFromDataset);
    connect(source, &TDataSource::DataChange, this, [this](firebird::Field *field) {
        // A change with no field follows the dataset's record, unless the grid itself moved the
        // dataset.
        if (!field && !folgen_)
            syncFromDataset();
    });
    syncFromDataset();
}

// A change of column alone emits changeColumn. A change of row moves the dataset to the model row
// under folgen_, so syncFromDataset does not answer the move; changeNode is emitted for every
// change of row.
void TRohdatengrid::aktuelleZeileGeaendert(const QModelIndex &current, const QModelIndex &previous)
{
    if (!folgen_ && current.isValid() && previous.isValid() && current.column() != previous.column())
        emit changeColumn();
    if (current.row() != previous.row() || current.isValid() != previous.isValid()) {
        if (!folgen_ && current.isValid() && source_ && source_->DataSet()->isOpen()) {
            const int zeile = sort_->mapToSource(current).row();
            firebird::Dataset *ds = source_->DataSet();
            // The dataset moves only in Browse state and only when it is on another record.
            if (zeile != ds->recNo() && ds->state() == firebird::DatasetState::Browse) {
                folgen_ = true;
                ds->moveTo(zeile);
                folgen_ = false;
            }
        }
        emit changeNode();
    }
}

// recNo is used as the model row, the numbering moveTo also takes. A closed dataset, or a record
// outside the model, leaves the view as it is.
void TRohdatengrid::syncFromDataset()
{
    if (!source_ || !sort_ || folgen_)
        return;
    firebird::Dataset *ds = source_->DataSet();
    const int zeile = ds->isOpen() ? ds->recNo() : -1;
    if (zeile < 0 || zeile >= model_->rowCount())
        return;
    const QModelIndex alt = view_->currentIndex();
    // The current column is kept; without one, the column at the header's left edge is used, or 0
    // when there is none.
    const int spalte = alt.isValid() ? alt.column() : std::max(0, view_->horizontalHeader()->logicalIndexAt(0));
    const QModelIndex neu = sort_->mapFromSource(model_->index(zeile, spalte));
    // Already current: setting it again would only send signals.
    if (neu == alt)
        return;
    folgen_ = true;
    // folgen_ keeps aktuelleZeileGeaendert from moving the dataset back and from emitting
    // changeColumn; changeNode is still emitted.
    view_->selectionModel()->setCurrentIndex(neu, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    folgen_ = false;
}

void TRohdatengrid::setBandCaption(const QString &caption)
{
    band_->setText(caption);
}

QString TRohdatengrid::bandCaption() const
{
    return band_->text();
}

int TRohdatengrid::columnCount() const
{
    return model_ ? static_cast<int>(model_->spalten().size()) : 0;
}

bool TRohdatengrid::columnVisible(int column) const
{
    // Until the header has a section for every column, the answer comes from stand_.
    if (!kopfVollstaendig())
        return column >= 0 && column < static_cast<int>(stand_.sichtbar.size()) && stand_.sichtbar[static_cast<size_t>(column)];
    return !view_->isColumnHidden(column);
}

void TRohdatengrid::setColumnVisible(int column, bool visible)
{
    // stand_ is updated too, so a later reset keeps the choice.
    if (column >= 0 && column < static_cast<int>(stand_.sichtbar.size()))
        stand_.sichtbar[static_cast<size_t>(column)] = visible;
    programm_ = true;
    view_->setColumnHidden(column, !visible);
    // A column that is shown with a width still 0 gets its design width.
    if (visible && kopfVollstaendig() && view_->columnWidth(column) == 0)
        view_->setColumnWidth(column, model_->spalten()[static_cast<size_t>(column)].breite);
    programm_ = false;
}

QString TRohdatengrid::columnField(int column) const
{
    // No range check: column must lie in 0..columnCount()-1, and model_ must exist.
    return model_->spalten()[static_cast<size_t>(column)].feld;
}

QString TRohdatengrid::columnCaption(int column) const
{
    return model_->headerData(column, Qt::Horizontal).toString();
}

// The first field that matches case-insensitively, or -1.
int TRohdatengrid::findColumnByField(const QString &field) const
{
    for (int i = 0; i < columnCount(); ++i)
        if (columnField(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TRohdatengrid::columnDecimals(int column) const
{
    return model_->spalten()[static_cast<size_t>(column)].dezimalstellen;
}

QList<int> TRohdatengrid::displayOrder() const
{
    return anordnung().folge;
}

// False before setDataSource and whenever the header's section count differs from the column
// table.
bool TRohdatengrid::kopfVollstaendig() const
{
    return model_ && sort_ && view_->horizontalHeader()->count() == columnCount();
}

// Read from the live header when it is complete, else stand_. folge lists the logical column at
// each visual position.
TRohdatengrid::Anordnung TRohdatengrid::anordnung() const
{
    if (!kopfVollstaendig())
        return stand_;
    Anordnung a;
    const QHeaderView *kopf = view_->horizontalHeader();
    for (int v = 0; v < kopf->count(); ++v)
        a.folge << kopf->logicalIndex(v);
    for (int i = 0; i < columnCount(); ++i) {
        const bool sichtbar = !view_->isColumnHidden(i);
        a.sichtbar.push_back(sichtbar);
        // A hidden column keeps the width it comes back with.
        int breite = view_->columnWidth(i);
        // A hidden column reports width 0, so its width comes from stand_, else from the design
        // table.
        if (!sichtbar)
            breite = i < static_cast<int>(stand_.breite.size()) ? stand_.breite[static_cast<size_t>(i)]
                                                               : model_->spalten()[static_cast<size_t>(i)].breite;
        a.breite.push_back(breite);
    }
    a.sortSpalte = sort_->sortColumn();
    a.sortFolge = sort_->sortOrder();
    return a;
}

void TRohdatengrid::anordnen(const Anordnung &a)
{
    // Applied now when the header is ready, otherwise at the next model reset.
    stand_ = a;
    if (kopfVollstaendig())
        anordnungAnwenden();
}

void TRohdatengrid::anordnungAnwenden()
{
    const Anordnung a = stand_;
    programm_ = true;
    QHeaderView *kopf = view_->horizontalHeader();
    // Each target position in turn receives its column; positions already filled keep theirs.
    // folge [2,0,1] on [0,1,2] moves column 2 to position 0 and ends as [2,0,1].
    for (int ziel = 0; ziel < a.folge.size() && ziel < kopf->count(); ++ziel)
        kopf->moveSection(kopf->visualIndex(a.folge[ziel]), ziel);
    for (int i = 0; i < columnCount() && i < static_cast<int>(a.breite.size()); ++i) {
        // The width first: a hidden column keeps it for when it is shown again.
        view_->setColumnWidth(i, a.breite[static_cast<size_t>(i)]);
        view_->setColumnHidden(i, !a.sichtbar[static_cast<size_t>(i)]);
    }
    // A sort column out of range gives an unsorted view with the indicator cleared; sortByColumn
    // sets both the indicator and the sort.
    if (a.sortSpalte >= 0 && a.sortSpalte < columnCount()) {
        view_->sortByColumn(a.sortSpalte, a.sortFolge);
    } else {
        kopf->setSortIndicator(-1, Qt::AscendingOrder);
        sort_->sort(-1);
    }
    programm_ = false;
}

// The last row in view order. Making it current moves the dataset through aktuelleZeileGeaendert.
void TRohdatengrid::focusLastRow()
{
    if (!sort_ || sort_->rowCount() == 0)
        return;
    const QModelIndex alt = view_->currentIndex();
    const int spalte = alt.isValid() ? alt.column() : std::max(0, view_->horizontalHeader()->logicalIndexAt(0));
    const QModelIndex letzte = sort_->index(sort_->rowCount() - 1, spalte);
    view_->selectionModel()->setCurrentIndex(letzte, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(letzte);
}

// exec blocks until the menu closes, and the actions are deleted with the menu, so the lambdas use
// the local geaendert only while it exists.
void TRohdatengrid::kopfMenue(const QPoint &pos)
{
    const int spalte = view_->horizontalHeader()->logicalIndexAt(pos);
    QMenu menue(this);
    menue.setObjectName(QStringLiteral("RohdatengridMenue"));
    bool geaendert = false;
    if (spalte >= 0) {
        QAction *aus = menue.addAction(QStringLiteral("Spalte ausblenden"));
        connect(aus, &QAction::triggered, this, [this, spalte] {
            view_->setColumnHidden(spalte, true);
            emit hideHeader();
        });
        menue.addSeparator();
    }
    // One checkable entry per column in design order, with its header caption.
    for (int i = 0; i < columnCount(); ++i) {
        QAction *a = menue.addAction(columnCaption(i));
        a->setCheckable(true);
        a->setChecked(columnVisible(i));
        connect(a, &QAction::toggled, this, [this, i, &geaendert](bool an) {
            setColumnVisible(i, an);
            geaendert = true;
            emit setupChanged();
        });
    }
    menue.exec(view_->horizontalHeader()->mapToGlobal(pos));
    if (geaendert)
        emit endColumnsCustomizing();
}

// ---- Layout file ----

void TRohdatengrid::saveLayout(const QString &fileName, const QString &section) const
{
    // The section's text: "Spalten=" with the fields in display order, one "FIELD=width,1|0" line
    // per column (for example "T_SOLL=80,1"), and "Sortierung=FIELD,A|D", empty when unsorted. It
    // is written as Windows-1252 with CRLF line ends.
    QStringList zeilen;
    zeilen << QLatin1Char('[') + section + QLatin1Char(']');
    const Anordnung a = anordnung();
    QStringList folge;
    for (int i : a.folge)
        folge << columnField(i);
    zeilen << QStringLiteral("Spalten=") + folge.join(QLatin1Char(','));
    for (int i = 0; i < columnCount(); ++i)
        zeilen << columnField(i) + QLatin1Char('=') + QString::number(a.breite[static_cast<size_t>(i)]) +
                      QLatin1Char(',') + (a.sichtbar[static_cast<size_t>(i)] ? QLatin1Char('1') : QLatin1Char('0'));
    zeilen << QStringLiteral("Sortierung=") +
                  (a.sortSpalte >= 0 ? columnField(a.sortSpalte) + QLatin1Char(',') +
                                           (a.sortFolge == Qt::AscendingOrder ? QLatin1Char('A') : QLatin1Char('D'))
                                     : QString());
    QString grund;
    // A failed write throws runtime_error with the reason.
    if (!platform::writeCp1252File(fileName, platform::joinLinesCrLf(zeilen), platform::FilePermissions::KeepOld, &grund))
        throw std::runtime_error(
            QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(fileName, grund).toStdString());
}

bool TRohdatengrid::loadLayout(const QString &fileName, const QString &section)
{
    // Returns false, with nothing changed, when there is no model, no file, a failed load or no
    // such section.
    if (!model_ || !QFileInfo(fileName).isFile())
        return false;
    platform::MemIniFile ini(fileName);
    if (ini.loadFailed() || !ini.sectionExists(section))
        return false;
    Anordnung a;
    // Order: the listed columns first, the others after them in design order.
    for (const QString &f : ini.readString(section, QStringLiteral("Spalten"), QString()).split(QLatin1Char(','))) {
        const int i = findColumnByField(f.trimmed());
        // Unknown fields are skipped, and a field listed twice counts once.
        if (i >= 0 && !a.folge.contains(i))
            a.folge << i;
    }
    for (int i = 0; i < columnCount(); ++i)
        if (!a.folge.contains(i))
            a.folge << i;
    for (int i = 0; i < columnCount(); ++i) {
        const TRohdatenSpalte &s = model_->spalten()[static_cast<size_t>(i)];
        const QStringList w = ini.readString(section, s.feld, QString()).split(QLatin1Char(','));
        bool ok = false;
        const int breite = w.value(0).trimmed().toInt(&ok);
        // A missing or non-positive width, "I_MAX=abc" for example, takes the design width 80.
        a.breite.push_back(ok && breite > 0 ? breite : s.breite);
        // Only "0" hides a column; without a second part the design visibility holds.
        a.sichtbar.push_back(w.size() > 1 ? w.at(1).trimmed() != QLatin1String("0") : s.sichtbar);
    }
    const QStringList sortierung = ini.readString(section, QStringLiteral("Sortierung"), QString()).split(QLatin1Char(','));
    // An unknown or empty sort field gives -1, and so an unsorted view.
    a.sortSpalte = findColumnByField(sortierung.value(0).trimmed());
    a.sortFolge = sortierung.value(1).trimmed() == QLatin1String("D") ? Qt::DescendingOrder : Qt::AscendingOrder;
    anordnen(a);
    // Sorting may have moved the rows: the current row is set again from the dataset.
    syncFromDataset();
    return true;
}

// ---- Text ----

QStringList TRohdatengrid::textLines()
{
    // A header line of the visible captions in display order, then one line per model row in model
    // order, not in the sorted order, with the cells joined by ListSeparator.
    QStringList zeilen;
    QList<int> spalten;
    for (int i : displayOrder())
        if (columnVisible(i))
            spalten << i;
    QStringList kopf;
    for (int i : spalten)
        kopf << columnCaption(i);
    zeilen << kopf.join(ListSeparator);
    // Without a data source only the header line is returned.
    if (!source_ || !model_)
        return zeilen;
    firebird::Dataset *ds = source_->DataSet();
    const bool scrollen = view_->hasAutoScroll();
    // Off while the dataset moves row by row, so the view does not scroll to each new current row;
    // restored afterwards. The dataset is left on the last row.
    view_->setAutoScroll(false);
    const int n = model_->rowCount();
    QStringList zellen;
    for (int r = 0; r < n; ++r) {
        ds->moveTo(r);   // the focused row follows the dataset
        zellen.clear();
        for (int i : spalten)
            zellen << model_->displayText(r, i);
        zeilen << zellen.join(ListSeparator);
    }
    view_->setAutoScroll(scrollen);
    return zeilen;
}

// ---- Navigator ----

TSMDBNavigator::TSMDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    struct Knopf {
        const char *name;
        Qt::ArrowType pfeil;
        const char *text;
        void (firebird::Dataset::*aktion)();
    };
    // Each button calls the matching dataset method; First and Last show text, Prior and Next show
    // arrows.
    const Knopf knoepfe[] = {{"First", Qt::NoArrow, "|<", &firebird::Dataset::first},
                             {"Prior", Qt::LeftArrow, "<", &firebird::Dataset::prior},
                             {"Next", Qt::RightArrow, ">", &firebird::Dataset::next},
                             {"Last", Qt::NoArrow, ">|", &firebird::Dataset::last}};
    for (const Knopf &k : knoepfe) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(k.name));
        b->setText(QString::fromLatin1(k.text));
        if (k.pfeil != Qt::NoArrow)
            b->setArrowType(k.pfeil);
        // The member pointer is copied, because k refers to the local array, which ends with the
        // constructor.
        const auto aktion = k.aktion;
        connect(b, &QToolButton::clicked, this, [this, aktion] {
            // Clicks do nothing without a data source or with its dataset closed.
            if (source_ && source_->DataSet()->isOpen())
                (source_->DataSet()->*aktion)();
        });
        layout->addWidget(b);
    }
}
