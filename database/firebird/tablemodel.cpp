/*
 * Presents a Dataset as a flat Qt table. Columns map through fieldIndex_ to the dataset's field
 * indices; rebuildColumns fills that map, and setColumns and the dataset's rowsReset signal
 * rebuild it inside a model reset. Cells show the dataset's display or edit text, and setData
 * writes through moveTo, edit, setEditText and post. While the dataset is closed or destroyed,
 * rowCount gives 0 and fieldOf gives nullptr.
 */
#include "firebird/tablemodel.h"

namespace firebird {

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), dataset_(dataset)
{
    connect(dataset, &Dataset::rowsReset, this, &DatasetModel::reset);
    // A row outside 0..rowCount()-1 is ignored; otherwise every column of that row is reported
    // changed.
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    rebuildColumns();
}

void DatasetModel::setColumns(const QStringList &fieldNames)
{
    // names_ changes only inside the reset, so views never see a column count that disagrees with
    // fieldIndex_.
    beginResetModel();
    names_ = fieldNames;
    rebuildColumns();
    endResetModel();
}

void DatasetModel::reset()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
}

void DatasetModel::rebuildColumns()
{
    fieldIndex_.clear();
    if (!dataset_ || !dataset_->isOpen())
        return;
    if (names_.isEmpty()) {
        for (int i = 0; i < dataset_->fieldCount(); ++i)
            fieldIndex_.push_back(i);
    } else {
        // Names the dataset lacks are skipped, so there may be fewer columns than names; a name
        // listed twice gives two columns of one field.
        for (const QString &name : names_)
            if (Field *f = dataset_->findField(name))
                fieldIndex_.push_back(f->index());
    }
}

Field *DatasetModel::fieldOf(int column) const
{
    // fieldIndex_ changes only on setColumns or rowsReset, so the open check keeps a dataset
    // closed since then from being asked for a field.
    if (!dataset_ || !dataset_->isOpen() || column < 0 || column >= static_cast<int>(fieldIndex_.size()))
        return nullptr;
    return &dataset_->field(fieldIndex_[static_cast<size_t>(column)]);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !dataset_ || !dataset_->isOpen())
        return 0;
    return dataset_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(fieldIndex_.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    Field *f = fieldOf(index.column());
    if (!f || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return dataset_->displayTextAt(index.row(), f->index());
    case Qt::EditRole:
        return dataset_->editTextAt(index.row(), f->index());
    case Qt::TextAlignmentRole:
        // Text is left-aligned; numbers, dates, times and booleans are right-aligned.
        if (f->dataType() == FieldType::Text)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    Field *f = fieldOf(section);
    return f ? QVariant(dataset_->displayLabel(*f)) : QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!readOnly_ && index.isValid())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Field *f = fieldOf(index.column());
    if (readOnly_ || role != Qt::EditRole || !f || index.row() < 0 || index.row() >= rowCount())
        return false;
    // A pending insert or edit is cancelled first, so moveTo and edit start from browse.
    if (dataset_->state() != DatasetState::Browse)
        dataset_->cancel();
    dataset_->moveTo(index.row());
    dataset_->edit();
    try {
        f->setEditText(value.toString());
        dataset_->post();
    } catch (...) {
        // Cancelling takes the dataset out of edit before the exception reaches the caller.
        dataset_->cancel();
        throw;
    }
    return true;
}

}  // namespace firebird
