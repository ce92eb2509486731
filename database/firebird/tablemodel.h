#pragma once
// A table model over a dataset for grids: one column per field (or per listed field), the
// display text for showing, the edit text for editing. Editing a cell edits the row and posts
// it at once.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include "firebird/dataset.h"

namespace firebird {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return dataset_; }
    // The fields shown, by name; empty shows all fields in their order.
    void setColumns(const QStringList &fieldNames);
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The field of a column; nullptr when the dataset is closed or has no such field.
    Field *fieldOf(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Moves to the row, edits, sets the field from the text and posts. On an error the edit is
    // cancelled and the error is thrown on.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void reset();
    void rebuildColumns();

    QPointer<Dataset> dataset_;
    QStringList names_;
    std::vector<int> fieldIndex_;
    bool readOnly_ = false;
};

}  // namespace firebird
