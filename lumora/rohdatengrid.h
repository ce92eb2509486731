#pragma once
// The data grid of the raw-data window: a table over the measurement dataset with one band
// caption above it, columns in design order with their own display formats, arrangement by the
// user (order, width, visibility, sorting by header click), the arrangement stored in an
// INI-style layout file, the grid's content as text lines, and the focused row kept on the
// dataset's current row.
#include <QIdentityProxyModel>
#include <QPointer>
#include <QAbstractProxyModel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "firebird/tablemodel.h"
#include "udmhtrb.h"

class QLabel;
class QTableView;
class QMenu;

// One grid column of the design.
struct TRohdatenSpalte {
    QString feld;
    QString caption;   // empty: the field name
    QString format;    // display format of a number column; empty: the field's display text
    bool sichtbar = true;
    int breite = 80;
    int dezimalstellen = 2;  // decimal places of a number column
};

// The columns of the measurement grid in design order.
std::vector<TRohdatenSpalte> rohdatenSpalten();


// The sort value of a cell: none (a null cell, after every value in ascending order), a number
// (numbers, dates and times), or the text of a text field (compared by character codes).
struct TSortwert {
    enum Art { Keiner, Zahl, Text } art = Keiner;
    double zahl = 0;
    QString text;
};

// The model under the view: the dataset's cells in grid display form, the column captions, and
// a sort value per cell (also as the data of SortRole: invalid, a double or a QString).
class TRohdatenModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    static constexpr int SortRole = Qt::UserRole + 1;
    TRohdatenModel(firebird::Dataset *dataset, std::vector<TRohdatenSpalte> spalten, QObject *parent = nullptr);
    firebird::DatasetModel *datasetModel() const { return quelle_; }
    const std::vector<TRohdatenSpalte> &spalten() const { return spalten_; }
    QString displayText(int row, int column) const;
    TSortwert sortwert(int row, int column) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    firebird::DatasetModel *quelle_;
    std::vector<TRohdatenSpalte> spalten_;
};

// The rows of the raw-data model in the order of one column's sort values. A sort reads the
// column's values once into an array, sorts that array and installs the resulting row order.
// The order is that of a sorting proxy comparing the sort values: stable (rows of equal values
// keep the order they had on show before the sort, after a reset the model's order), nulls
// last in ascending and first in descending order. A reset of the model sorts the new rows by
// the same column; a change of a sorted cell sorts again; other changes of the model's rows or
// columns reset it. Column -1 shows the model's own order.
class TRohdatenSortierung : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit TRohdatenSortierung(QObject *parent = nullptr);
    // The model must be a TRohdatenModel.
    void setSourceModel(QAbstractItemModel *model) override;
    int sortColumn() const { return spalte_; }
    Qt::SortOrder sortOrder() const { return folge_; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The row order from the model's order, sorted by the column.
    void neuAufbauen();
    // Sorts the rows on show (stable: equal values keep their order) by the column.
    void sortieren();
    // Sorts again with the views told: a layout change that moves the persistent indexes along.
    void umsortieren();
    // The rows taken anew from the model (after a reset or a change of its structure).
    void quelleNeu();
    void quelleGeaendert(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    TRohdatenModel *quelle_ = nullptr;
    std::vector<int> zuQuelle_;   // model row of each row on show
    std::vector<int> vonQuelle_;  // row on show of each model row
    int spalte_ = -1;
    Qt::SortOrder folge_ = Qt::AscendingOrder;
    bool imReset_ = false;        // a reset begun for a change of the model's structure
    std::vector<QMetaObject::Connection> verbindungen_;
};

class TRohdatengrid : public QWidget {
    Q_OBJECT
public:
    explicit TRohdatengrid(QWidget *parent = nullptr);

    // Binds the grid to a data source (its dataset) with the design's columns.
    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return source_; }
    QTableView *view() const { return view_; }
    QLabel *band() const { return band_; }
    TRohdatenModel *model() const { return model_; }
    TRohdatenSortierung *sortModel() const { return sort_; }

    void setBandCaption(const QString &caption);
    QString bandCaption() const;

    // Columns by design index.
    int columnCount() const;
    bool columnVisible(int column) const;
    void setColumnVisible(int column, bool visible);
    QString columnField(int column) const;
    QString columnCaption(int column) const;
    int findColumnByField(const QString &field) const;   // -1 when none
    int columnDecimals(int column) const;
    // Design indexes in the present display order.
    QList<int> displayOrder() const;

    // Focuses the last row (the dataset moves with it).
    void focusLastRow();
    // Puts the focused row on the dataset's current row.
    void syncFromDataset();

    // Layout file: the whole arrangement in one section. Saving writes the whole file and
    // throws std::runtime_error when it cannot; loading returns false and changes nothing when
    // the file or the section is missing or unreadable.
    void saveLayout(const QString &fileName, const QString &section) const;
    bool loadLayout(const QString &fileName, const QString &section);

    // The content as text: a line of the visible columns' captions in display order, then one
    // line per dataset row from the first to the last (the focused row follows), the cells'
    // display texts, joined by the list separator, without quoting.
    QStringList textLines();

signals:
    // Arrangement changes made by the user.
    void setupChanged();
    void columnSorting();
    void changedColumnsWidth();
    void changeColumn();
    void hideHeader();
    void headerMoved();
    void endColumnsCustomizing();
    // The focused row changed.
    void changeNode();

private:
    // An arrangement of the columns: design indexes in display order, width and visibility by
    // design index, the sort column (-1: unsorted) and its order.
    struct Anordnung {
        QList<int> folge;
        std::vector<int> breite;
        std::vector<bool> sichtbar;
        int sortSpalte = -1;
        Qt::SortOrder sortFolge = Qt::AscendingOrder;
    };
    // The view holds a section per design column (not so while the dataset is closed).
    bool kopfVollstaendig() const;
    // The arrangement as the user sees it; while the view has no sections, the one it gets back.
    Anordnung anordnung() const;
    // Keeps the arrangement and gives it to the view (now, or when its sections come back).
    void anordnen(const Anordnung &a);
    void anordnungAnwenden();
    void aktuelleZeileGeaendert(const QModelIndex &current, const QModelIndex &previous);
    void kopfMenue(const QPoint &pos);

    // The arrangement the view gets back after each reset of the model (the dataset closed and
    // reopened), taken just before the reset.
    Anordnung stand_;

    QLabel *band_ = nullptr;
    QTableView *view_ = nullptr;
    TRohdatenModel *model_ = nullptr;
    TRohdatenSortierung *sort_ = nullptr;
    QPointer<TDataSource> source_;
    bool programm_ = false;   // the program changes the arrangement: no user events
    bool folgen_ = false;     // the focused row and the dataset are being aligned
};

// The data navigator: first, prior, next and last row of a data source's dataset.
class TSMDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TSMDBNavigator(QWidget *parent = nullptr);
    void setDataSource(TDataSource *source) { source_ = source; }

private:
    QPointer<TDataSource> source_;
};
