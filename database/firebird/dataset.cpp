/*
 * Keeps the result of a Firebird select in memory and lets a caller browse, filter, edit, insert
 * and delete its rows through Field objects. open runs the select, encodes each fetched row into
 * the blocks of a RowStore and keeps pointers to them in rows_, while view_ holds the indices into
 * rows_ that the filter lets through, so a view position p names the stored row rows_[view_[p]].
 * Stored rows are read through decodedRow, a small cache of decoded copies that forgetDecoded must
 * empty whenever the store's bytes are written anew. Changes go into editRow_ between edit or
 * insert and post or cancel; post writes them with the insert, update or a generated keyed UPDATE
 * statement, optionally reads the row again with the refresh statement, and encodes it into the
 * store. The value readers of Field go through currentData: the edit row while editing, the
 * current view row while browsing, an all-null row when the view is empty.
 */
#include "firebird/dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "firebird/connection.h"
#include "firebird/error.h"
#include "firebird/format.h"

namespace firebird {

// ---------------------------------------------------------------------------------------------
// Field

QString Field::fieldName() const
{
    return ds_->layout_.column(column_).name;
}

FieldType Field::dataType() const
{
    return ds_->layout_.column(column_).type;
}

int Field::scale() const
{
    return ds_->layout_.column(column_).scale;
}

int Field::size() const
{
    return ds_->layout_.column(column_).length;
}

short Field::sqlType() const
{
    return ds_->layout_.column(column_).sqlType;
}

bool Field::octets() const
{
    return ds_->layout_.column(column_).octets;
}

bool Field::isBlob() const
{
    return ds_->layout_.column(column_).blob;
}

bool Field::isMemo() const
{
    // A memo is a blob column whose octets flag is clear; a blob with octets set is not one.
    const Column &c = ds_->layout_.column(column_);
    return c.blob && !c.octets;
}

bool Field::isNull() const
{
    // Like the other value readers below, this reads currentData, so during Edit or Insert it sees
    // the unposted edit row, not the stored one.
    return ds_->layout_.isNull(ds_->currentData(), column_);
}

Value Field::value() const
{
    return ds_->layout_.value(ds_->currentData(), column_);
}

qint64 Field::asInt64() const
{
    return ds_->layout_.asInt64(ds_->currentData(), column_);
}

int Field::asInteger() const
{
    // Narrows the 64-bit value with a plain cast; no range check is made here.
    return static_cast<int>(asInt64());
}

double Field::asDouble() const
{
    return ds_->layout_.asDouble(ds_->currentData(), column_);
}

QString Field::asText() const
{
    return ds_->layout_.asText(ds_->currentData(), column_);
}

TDateTime Field::asDateTime() const
{
    return ds_->layout_.asDateTime(ds_->currentData(), column_);
}

QByteArray Field::asBytes() const
{
    return ds_->layout_.asBytes(ds_->currentData(), column_);
}

Value Field::oldValue() const
{
    // No old value exists without a row or for a row being inserted; otherwise the stored row at
    // current_ is read, even during Edit, so this gives the value as it was before the edit.
    if (ds_->view_.empty() || ds_->state_ == DatasetState::Insert)
        return Value();
    return ds_->layout_.value(ds_->rowAt(ds_->current_), column_);
}

void Field::setValue(const Value &v)
{
    // Values may only be written while a row is in Edit or Insert; they go into editRow_, never
    // straight into the store, and the field's display label is handed to the layout as context
    // for its messages.
    if (ds_->state_ != DatasetState::Edit && ds_->state_ != DatasetState::Insert)
        throw Error(QStringLiteral("Feld %1: Datensatz wird nicht bearbeitet").arg(fieldName()));
    ds_->layout_.setValue(ds_->editRow_.data(), column_, v, QStringLiteral("Feld '%1'").arg(ds_->displayLabel(*this)));
    emit ds_->fieldChanged(this);
}

QString Field::displayFormat() const
{
    // Settings are keyed by the upper-cased field name; a field without an entry has empty formats
    // and is not required.
    const Dataset::Settings *s = ds_->settings(fieldName());
    return s ? s->displayFormat : QString();
}

QString Field::editFormat() const
{
    const Dataset::Settings *s = ds_->settings(fieldName());
    return s ? s->editFormat : QString();
}

bool Field::required() const
{
    const Dataset::Settings *s = ds_->settings(fieldName());
    return s && s->required;
}

QString Field::displayText() const
{
    // textOf takes the field's position in fields_ (index_), not its layout column, because it
    // looks the Field up in fields_ to find its settings and type.
    return ds_->textOf(ds_->currentData(), index_, false);
}

QString Field::editText() const
{
    return ds_->textOf(ds_->currentData(), index_, true);
}

void Field::setEditText(const QString &text)
{
    // Only the emptiness check and number or date parsing use the trimmed text; blank input,
    // however long, sets the field to null.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        setValue(Value());
        return;
    }
    switch (dataType()) {
    case FieldType::Integer:
    case FieldType::Numeric:
    case FieldType::Float:
    // Integer and Boolean fields accept only whole numbers: a parsed 3.5 casts to 3, 3 differs
    // from 3.5, and the error is thrown; a parsed 4 is stored as the 64-bit integer 4. Numeric and
    // Float take the double as parsed.
    case FieldType::Boolean: {
        double d = 0;
        if (!parseNumber(t, &d))
            throw Error(QStringLiteral("'%1' ist keine Zahl: Feld '%2' nimmt nur Zahlen an.").arg(text, ds_->displayLabel(*this)));
        if (dataType() == FieldType::Numeric || dataType() == FieldType::Float)
            setValue(d);
        else if (d != static_cast<double>(static_cast<qint64>(d)))
            throw Error(QStringLiteral("'%1' ist keine ganze Zahl (Feld '%2')").arg(text, ds_->displayLabel(*this)));
        else
            setValue(static_cast<qint64>(d));
        break;
    }
    case FieldType::Date:
    case FieldType::DateTime:
    // All three date and time types are parsed the same way and stored as a TDateTime through
    // Value::dateTime.
    case FieldType::Time: {
        TDateTime d = 0;
        if (!parseDateTime(t, &d))
            throw Error(QStringLiteral("'%1' ist kein gültiges Datum für Feld %2").arg(text, fieldName()));
        setValue(Value::dateTime(d));
        break;
    }
    case FieldType::Text:
        // The untrimmed text is stored, so leading and trailing blanks of a text value are kept.
        setValue(text);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Row store

namespace {
// A small first block for the many small datasets, a middle one, then large blocks. A large block
// is above the size up to which the C library's allocator may serve memory from its heap (where a
// freed block can stay resident): it is mapped on its own and goes back to the system whole.
constexpr size_t kFirstBlock = size_t(64) << 10;
constexpr size_t kSecondBlock = size_t(2) << 20;
constexpr size_t kLargeBlock = (size_t(32) << 20) + (size_t(64) << 10);
}  // namespace

// Hands out size bytes from the current block. When the rest of that block is too small it moves
// on to the next block kept from an earlier read (after rewind), resetting the offset, and appends
// a new block only when none is left; the tail of a skipped block stays unused until the next
// rewind. Example: blocks of 64 KiB and 2 MiB kept, block_ 0 at used_ 65000, a request of 1000
// bytes moves to block 1 at offset 0.
char *Dataset::RowStore::allocate(size_t size)
{
    while (block_ < blocks_.size() && used_ + size > blocks_[block_].size) {
        ++block_;
        used_ = 0;
    }
    if (block_ == blocks_.size()) {
        const size_t n = blocks_.size();
        Block b;
        // A new block is never smaller than the request, so a row larger than the default block
        // size still fits in one piece; the first block is 64 KiB, the second 2 MiB, each later
        // one the large size.
        b.size = std::max(size, n == 0 ? kFirstBlock : n == 1 ? kSecondBlock : kLargeBlock);
        // not value-initialised: only the bytes of the rows written are touched
        b.data.reset(new char[b.size]);
        // capacity_ is the total size of all blocks and is what trim weighs the used blocks
        // against.
        capacity_ += b.size;
        blocks_.push_back(std::move(b));
        used_ = 0;
    }
    char *p = blocks_[block_].data.get() + used_;
    used_ += size;
    return p;
}

// Keeps every block and its memory; following allocations overwrite from the start of block 0, so
// rows held from before become invalid.
void Dataset::RowStore::rewind()
{
    block_ = 0;
    used_ = 0;
}

// firstFree is the first block nothing was written to: the current block counts only if used_ > 0.
// Blocks from firstFree on are dropped only when they hold more bytes than the used ones. Example:
// blocks 64 KiB, 2 MiB and the large one, a read ending inside block 1: used is 64 KiB + 2 MiB,
// the large block is bigger, so it is freed; a read ending inside block 2 uses all capacity and
// nothing changes.
void Dataset::RowStore::trim()
{
    const size_t firstFree = used_ > 0 ? block_ + 1 : block_;
    size_t used = 0;
    for (size_t i = 0; i < firstFree && i < blocks_.size(); ++i)
        used += blocks_[i].size;
    if (capacity_ - used <= used)
        return;
    blocks_.resize(std::min(firstFree, blocks_.size()));
    capacity_ = used;
    blocks_.shrink_to_fit();
}

void Dataset::RowStore::release()
{
    // Swapping with an empty vector frees the blocks and the vector's own buffer as well, which
    // clear would keep.
    std::vector<Block>().swap(blocks_);
    block_ = 0;
    used_ = 0;
    capacity_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Dataset

struct Dataset::Condition {
    // One parsed comparison of the filter: column is a layout index, and isText decides whether
    // text or number holds the literal.
    int column = -1;
    QString op;
    bool isText = true;
    QString text;
    double number = 0;
};

Dataset::Dataset(Transaction &transaction, QObject *parent)
    : QObject(parent), tr_(transaction)
{
    // All six statements run in the same transaction; each role has its own Statement so that each
    // keeps its own SQL.
    select_ = std::make_unique<Statement>(tr_);
    insert_ = std::make_unique<Statement>(tr_);
    update_ = std::make_unique<Statement>(tr_);
    delete_ = std::make_unique<Statement>(tr_);
    refresh_ = std::make_unique<Statement>(tr_);
    keyedUpdate_ = std::make_unique<Statement>(tr_);
}

Dataset::~Dataset() = default;

void Dataset::setSelectSql(const QString &sql)
{
    select_->setSql(sql);
}

QString Dataset::selectSql() const
{
    return select_->sql();
}

void Dataset::setInsertSql(const QString &sql)
{
    insert_->setSql(sql);
}

void Dataset::setUpdateSql(const QString &sql)
{
    update_->setSql(sql);
}

void Dataset::setDeleteSql(const QString &sql)
{
    delete_->setSql(sql);
}

void Dataset::setRefreshSql(const QString &sql)
{
    refresh_->setSql(sql);
}

void Dataset::setKeyedUpdate(const QString &table, const QString &keyField)
{
    keyedTable_ = table;
    keyField_ = keyField;
}

void Dataset::setDerivedField(const QString &field, const QString &expression)
{
    // The expression replaces the parameter in the SET clause of the generated keyed update, and
    // such a field is left out of its old-value checks.
    derived_.insert(field.toUpper(), expression);
}

void Dataset::setParam(const QString &name, const Value &value)
{
    // Parameters are stored under the upper-cased name; open reads them by the names the select
    // statement reports, and a name never set yields a default Value.
    params_.insert(name.toUpper(), value);
}

Value Dataset::param(const QString &name) const
{
    return params_.value(name.toUpper());
}

void Dataset::setFieldOrder(const QStringList &names)
{
    // Takes effect at the next open; the fields of an open dataset keep their order.
    fieldOrder_ = names;
}

Dataset::Settings &Dataset::settingsFor(const QString &name)
{
    // Creates an empty entry on first use, whereas settings below never creates one and returns
    // nullptr for an unknown name.
    return settings_[name.toUpper()];
}

const Dataset::Settings *Dataset::settings(const QString &name) const
{
    auto it = settings_.constFind(name.toUpper());
    return it == settings_.constEnd() ? nullptr : &*it;
}

void Dataset::setDisplayFormat(const QString &field, const QString &format)
{
    settingsFor(field).displayFormat = format;
}

void Dataset::setEditFormat(const QString &field, const QString &format)
{
    settingsFor(field).editFormat = format;
}

void Dataset::setRequired(const QString &field, bool required)
{
    settingsFor(field).required = required;
}

void Dataset::setDisplayLabel(const QString &field, const QString &label)
{
    settingsFor(field).label = label;
}

QString Dataset::displayLabel(const Field &field) const
{
    const Settings *s = settings(field.fieldName());
    return s && !s->label.isEmpty() ? s->label : field.fieldName();
}

void Dataset::open()
{
    // An open dataset is left as it is, so new SQL or parameters need close or fullRefresh to take
    // effect.
    if (isOpen())
        return;
    Statement &st = *select_;
    st.prepare();
    for (const QString &name : st.paramNames())
        st.setParam(name, params_.value(name));
    st.execute();

    // layout_ describes the select's columns; its size is the byte size of one decoded row and its
    // count the number of columns.
    layout_ = st.columns();
    const auto size = static_cast<size_t>(layout_.size());
    // Clearing the flag keeps a release queued by an earlier close from freeing the rows this open
    // is about to read.
    releasePending_ = false;
    // The store is about to be overwritten from its first block, so no decoded copy of an old row
    // may be reused.
    forgetDecoded();
    store_.rewind();
    rows_.clear();
    // If a fetch fails, the statement is closed and all row memory released before the error goes
    // on.
    try {
        while (st.fetch())
            rows_.push_back(encodeRow(st.currentRow()));
    } catch (...) {
        st.close();
        rows_.clear();
        releaseRows();
        throw;
    }
    // What this read did not need goes back when it is most of what was kept.
    store_.trim();
    // Spare capacity is given back only when it is large: with 100 rows, a capacity of 2000
    // exceeds 2*100+1024 = 1224 and shrinks, one of 1200 stays.
    if (rows_.capacity() > 2 * rows_.size() + 1024)
        rows_.shrink_to_fit();
    // editRow_ is a zeroed buffer with the size of one decoded row, reused by every edit and
    // insert.
    editRow_.assign(size, 0);

    // Fields: the listed ones first, in their order, then the remaining columns.
    fields_.clear();
    // used keeps a column from getting two fields, both when fieldOrder names it twice and in the
    // loop over the remaining columns.
    std::vector<bool> used(static_cast<size_t>(layout_.count()), false);
    auto addField = [&](int column) {
        fields_.push_back(std::unique_ptr<Field>(new Field(this, static_cast<int>(fields_.size()), column)));
        used[static_cast<size_t>(column)] = true;
    };
    for (const QString &name : fieldOrder_) {
        const int column = layout_.indexOf(name);
        // A name in fieldOrder that the select does not return fails the open and frees the rows
        // already read.
        if (column < 0) {
            rows_.clear();
            releaseRows();
            throw Error(QStringLiteral("Feld %1 nicht gefunden in: %2").arg(name, selectSql()));
        }
        if (!used[static_cast<size_t>(column)])
            addField(column);
    }
    for (int c = 0; c < layout_.count(); ++c)
        if (!used[static_cast<size_t>(c)])
            addField(c);

    // state_ becomes Browse before rebuildView so that close, run when rebuildView throws (a
    // filter that does not parse, for instance), undoes the whole open.
    state_ = DatasetState::Browse;
    try {
        rebuildView();
    } catch (...) {
        close();
        throw;
    }
    // Same rule as for rows_: the view's spare capacity goes back only when it exceeds twice its
    // size plus 1024.
    if (view_.capacity() > 2 * view_.size() + 1024)
        view_.shrink_to_fit();
    // An open dataset starts on the first row with bof set; eof is set as well when no row passed
    // the filter.
    current_ = 0;
    bof_ = true;
    eof_ = view_.empty();
    emit rowsReset();
    emit stateChanged();
    emit afterScroll();
}

void Dataset::close()
{
    if (!isOpen())
        return;
    select_->close();
    state_ = DatasetState::Inactive;
    layout_.newBlobStore();
    // The blocks stay for a read that follows at once; once the event loop runs with the
    // dataset still closed, they go back.
    forgetDecoded();
    store_.rewind();
    rows_.clear();
    view_.clear();
    // Only one release is queued at a time. It runs later from this object's event loop, and Qt
    // drops the call if the object is destroyed first; a reopen in between clears releasePending_,
    // so the rows read by it are not freed.
    if (!releasePending_) {
        releasePending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            if (releasePending_ && !isOpen())
                releaseRows();
            releasePending_ = false;
        }, Qt::QueuedConnection);
    }
    // Destroying the fields leaves every Field pointer handed out by findField or fieldByName
    // dangling.
    fields_.clear();
    current_ = 0;
    eof_ = bof_ = true;
    emit rowsReset();
    emit stateChanged();
}

void Dataset::releaseRows()
{
    // Unlike close, this gives all row memory back: decoded copies, store blocks, and the buffers
    // of rows_ and view_.
    forgetDecoded();
    for (Decoded &d : decoded_)
        std::vector<char>().swap(d.row);
    store_.release();
    std::vector<char *>().swap(rows_);
    std::vector<int>().swap(view_);
}

void Dataset::fullRefresh()
{
    // The position is remembered before closing and restored after the reopen, limited to the new
    // last row: position 50 with 30 rows after the refresh lands on 29.
    const int row = recNo();
    if (isOpen()) {
        if (state_ != DatasetState::Browse)
            cancel();
        close();
    }
    open();
    if (row > 0 && !view_.empty())
        setCurrent(std::min(row, recordCount() - 1));
}

void Dataset::refresh()
{
    checkBrowse("refresh");
    if (view_.empty() || refresh_->sql().isEmpty())
        return;
    // The decoded row is copied first because the pointer from rowAt points into a cache slot that
    // later decodes may reuse.
    const char *stored = rowAt(current_);
    std::vector<char> row(stored, stored + layout_.size());
    // New and OLD_ parameters both read the same copy, so the refresh statement finds the row by
    // its values as stored.
    bindParams(*refresh_, row.data(), row.data());
    refresh_->execute();
    // When the statement returns no row, the stored row stays as it was; rowChanged is emitted
    // either way.
    if (refresh_->fetch()) {
        copyFromStatement(*refresh_, row.data());
        // The refreshed row is encoded anew into the store; the bytes of the old encoding stay
        // unused until the next rewind.
        replaceRow(current_, row.data());
    }
    refresh_->close();
    emit rowChanged(current_);
}

void Dataset::copyFromStatement(Statement &st, char *row)
{
    // Columns are matched by name; a column the statement returns but the layout lacks is ignored.
    for (int i = 0; i < st.columns().count(); ++i) {
        const int column = layout_.indexOf(st.columns().column(i).name);
        if (column >= 0)
            layout_.setValue(row, column, st.value(i), st.columns().column(i).name);
    }
}

const char *Dataset::rowAt(int row) const
{
    // row is a position in the view, mapped through view_ to the stored row. The returned pointer
    // is valid only until its cache slot is reused.
    return decodedRow(rows_[static_cast<size_t>(view_[static_cast<size_t>(row)])]);
}

const char *Dataset::decodedRow(const char *stored) const
{
    // A row read field by field asks again and again for the row it just got.
    Decoded &last = decoded_[lastDecoded_];
    // The slot decoded last is checked first, so reading a row field by field costs one pointer
    // comparison per read.
    if (last.from == stored)
        return last.row.data();
    // The other slots are scanned for the same stored row while the least recently used one is
    // noted. Example: slots last used at 5, 2 and 7 with no match: the slot used at 2 gets the new
    // decoding. decoded_ must hold at least one slot.
    Decoded *oldest = &decoded_[0];
    for (Decoded &d : decoded_) {
        if (d.from == stored) {
            d.used = ++decodeClock_;
            lastDecoded_ = static_cast<unsigned>(&d - decoded_.data());
            return d.row.data();
        }
        if (d.used < oldest->used)
            oldest = &d;
    }
    // The slot is sized on each use because the layout, and so the row size, changes with each
    // open.
    oldest->row.resize(static_cast<size_t>(layout_.size()));
    layout_.decode(stored, oldest->row.data());
    oldest->from = stored;
    oldest->used = ++decodeClock_;
    lastDecoded_ = static_cast<unsigned>(oldest - decoded_.data());
    return oldest->row.data();
}

void Dataset::forgetDecoded() const
{
    // The store's bytes are written anew from here on: a kept decoding would read a stale row.
    for (Decoded &d : decoded_) {
        // Slots with a use count of 0 are picked first when a new row is decoded.
        d.from = nullptr;
        d.used = 0;
    }
    decodeClock_ = 0;
}

char *Dataset::encodeRow(const char *row)
{
    // Reserves the largest size a row can encode to, encodes, then gives back the unused rest so
    // the next row starts right behind this one: a maximum of 400 and an encoding of 120 return
    // 280 bytes.
    const auto most = static_cast<size_t>(layout_.encodedMaxSize());
    char *stored = store_.allocate(most);
    store_.giveBack(most - static_cast<size_t>(layout_.encode(row, stored)));
    return stored;
}

void Dataset::replaceRow(int row, const char *data)
{
    // The stored row is replaced by a new encoding; the old bytes stay in the store unused.
    rows_[static_cast<size_t>(view_[static_cast<size_t>(row)])] = encodeRow(data);
}

const char *Dataset::currentData() const
{
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return editRow_.data();
    if (state_ == DatasetState::Inactive)
        throw Error(QStringLiteral("Datenmenge ist nicht geöffnet"));
    if (view_.empty()) {
        // no row: every field reads as null
        static thread_local std::vector<char> empty;
        empty.assign(static_cast<size_t>(layout_.size()), 0);
        layout_.clear(empty.data());
        return empty.data();
    }
    return rowAt(current_);
}

void Dataset::checkBrowse(const char *what) const
{
    if (state_ == DatasetState::Inactive)
        throw Error(QStringLiteral("Datenmenge ist nicht geöffnet (%1)").arg(QLatin1String(what)));
    if (state_ != DatasetState::Browse)
        throw Error(QStringLiteral("Datensatz wird noch bearbeitet (%1)").arg(QLatin1String(what)));
}

void Dataset::setCurrent(int row)
{
    // afterScroll is emitted only when the position really changes.
    const int before = current_;
    current_ = row;
    if (before != row)
        emit afterScroll();
}

void Dataset::first()
{
    checkBrowse("first");
    bof_ = true;
    // On an empty view first sets eof as well and stays at position 0.
    eof_ = view_.empty();
    setCurrent(0);
}

void Dataset::last()
{
    checkBrowse("last");
    eof_ = true;
    bof_ = view_.empty();
    // An empty view keeps position 0 and has bof set together with eof.
    setCurrent(view_.empty() ? 0 : recordCount() - 1);
}

void Dataset::next()
{
    checkBrowse("next");
    bof_ = false;
    // At the last row next sets eof and does not move: with 3 rows at position 2, 3 >= 3 ends it.
    if (current_ + 1 >= recordCount()) {
        eof_ = true;
        return;
    }
    eof_ = false;
    setCurrent(current_ + 1);
}

void Dataset::prior()
{
    checkBrowse("prior");
    eof_ = false;
    // At the first row prior sets bof and does not move.
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    bof_ = false;
    setCurrent(current_ - 1);
}

void Dataset::moveTo(int row)
{
    checkBrowse("moveTo");
    if (view_.empty())
        return;
    // Out-of-range positions are clamped: with 10 rows, 15 goes to 9 and -3 to 0.
    row = std::clamp(row, 0, recordCount() - 1);
    bof_ = eof_ = false;
    setCurrent(row);
}

Field *Dataset::findField(const QString &name)
{
    // Case-insensitive linear scan in field order; the first match wins.
    for (auto &f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &Dataset::fieldByName(const QString &name)
{
    Field *f = findField(name);
    if (!f)
        throw Error(QStringLiteral("Feld %1 nicht gefunden").arg(name));
    return *f;
}

Value Dataset::valueAt(int row, int field) const
{
    // field is a position in fields_, mapped to its layout column. Only Edit shows the edit row at
    // the current position; an inserted row is not in the view before post.
    const int column = fields_[static_cast<size_t>(field)]->column_;
    if ((state_ == DatasetState::Edit) && row == current_)
        return layout_.value(editRow_.data(), column);
    return layout_.value(rowAt(row), column);
}

QString Dataset::textOf(const char *row, int field, bool edit) const
{
    const Field &f = *fields_[static_cast<size_t>(field)];
    const int column = f.column_;
    // A null value shows as an empty string, whatever the format.
    if (layout_.isNull(row, column))
        return QString();
    const Settings *s = settings(f.fieldName());
    // Edit text uses the edit format, display text the display format; a field without settings
    // uses neither.
    const QString format = s ? (edit ? s->editFormat : s->displayFormat) : QString();
    switch (f.dataType()) {
    case FieldType::Numeric:
        return format.isEmpty() ? formatPlainFloat(layout_.asDouble(row, column))
                                : formatFloat(format, layout_.asDouble(row, column));
    case FieldType::Float:
        return formatFloat(format, layout_.asDouble(row, column));
    // Without a format whole numbers print as integers; with one they go through the float
    // formatter as doubles.
    case FieldType::Integer:
    case FieldType::Boolean:
        return format.isEmpty() ? QString::number(layout_.asInt64(row, column))
                                : formatFloat(format, layout_.asDouble(row, column));
    case FieldType::Date:
        // Dates and times fall back to a fixed pattern when no format is set; a DateTime passes
        // its format to formatDateTime even when empty.
        return formatDateTime(format.isEmpty() ? QStringLiteral("dd.mm.yyyy") : format, layout_.asDouble(row, column));
    case FieldType::Time:
        return formatDateTime(format.isEmpty() ? QStringLiteral("hh:nn:ss") : format, layout_.asDouble(row, column));
    case FieldType::DateTime:
        return formatDateTime(format, layout_.asDouble(row, column));
    case FieldType::Text:
        return layout_.asText(row, column);
    }
    return QString();
}

QString Dataset::displayTextAt(int row, int field) const
{
    if (state_ == DatasetState::Edit && row == current_)
        return textOf(editRow_.data(), field, false);
    return textOf(rowAt(row), field, false);
}

QString Dataset::editTextAt(int row, int field) const
{
    if (state_ == DatasetState::Edit && row == current_)
        return textOf(editRow_.data(), field, true);
    return textOf(rowAt(row), field, true);
}

void Dataset::insert()
{
    checkBrowse("insert");
    // The new row starts with every column null and belongs to no stored row until post;
    // fieldChanged with no field tells listeners that every field may have changed.
    layout_.clear(editRow_.data());
    state_ = DatasetState::Insert;
    emit stateChanged();
    emit fieldChanged(nullptr);
}

void Dataset::edit()
{
    // A second edit, or edit during an insert, does nothing, so the edits already made to editRow_
    // are kept.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return;
    checkBrowse("edit");
    if (view_.empty())
        throw Error(QStringLiteral("Kein Datensatz zum Bearbeiten"));
    // The decoded current row is copied whole into editRow_, which from now on is what the fields
    // read and write.
    std::memcpy(editRow_.data(), rowAt(current_), editRow_.size());
    state_ = DatasetState::Edit;
    emit stateChanged();
}

void Dataset::bindParams(Statement &st, const char *newRow, const char *oldRow)
{
    for (const QString &name : st.paramNames()) {
        // A parameter OLD_X takes column X from oldRow, any other name its column from newRow. If
        // X does not exist, a column named OLD_X itself is read from the new row. Example: NAME
        // binds the new name, OLD_ID the stored ID. With a null row, as for an insert, OLD_
        // parameters bind a default Value.
        const bool old = name.startsWith(QLatin1String("OLD_"));
        int column = layout_.indexOf(old ? name.mid(4) : name);
        const char *row = old ? oldRow : newRow;
        if (column < 0 && old) {
            column = layout_.indexOf(name);  // a field that itself begins with OLD_
            row = newRow;
        }
        if (column < 0)
            throw Error(QStringLiteral("Parameter %1 hat kein Feld in der Datenmenge").arg(name));
        st.setParam(name, row ? layout_.value(row, column) : Value());
    }
}

void Dataset::checkOneRow(Statement &st)
{
    const qint64 rows = st.rowsAffected();
    if (rows == 1)
        return;
    // No affected row means the key no longer matches the stored row.
    if (rows == 0)
        throw Error(QStringLiteral("Datensatz nicht gefunden: er wurde inzwischen geändert oder gelöscht"));
    // The key of the row matched others as well (key columns that are empty): nothing of this
    // change may stay. With auto-commit the transaction holds nothing else.
    if (autoCommit_) {
        // An error of the rollback is swallowed so that the message about the row count is the one
        // raised.
        try {
            tr_.rollback();
        } catch (const Error &) {
        }
    }
    throw Error(QStringLiteral("Der Datensatz ist nicht eindeutig: %1 Datensätze haben dieselben Schlüsselwerte; "
                               "nichts wurde geändert")
                    .arg(rows));
}

void Dataset::post()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw Error(QStringLiteral("Datensatz wird nicht bearbeitet (post)"));
    // Required fields are checked before any statement runs, by display label.
    for (const auto &f : fields_)
        if (f->required() && layout_.isNull(editRow_.data(), f->column_))
            throw Error(QStringLiteral("Feld '%1' muss einen Wert haben.").arg(displayLabel(*f)));

    const bool inserting = state_ == DatasetState::Insert;
    Statement &st = inserting ? *insert_ : *update_;
    // An update needs either update SQL or a keyed table; an insert always needs insert SQL.
    if (st.sql().isEmpty() && (inserting || keyedTable_.isEmpty()))
        throw Error(inserting ? QStringLiteral("Keine Anweisung zum Einfügen angegeben")
                              : QStringLiteral("Keine Anweisung zum Ändern angegeben"));
    // With a keyed table, an update writes only the changed columns; otherwise the configured
    // statement gets the whole new row and the stored row as OLD_ values.
    if (!inserting && !keyedTable_.isEmpty()) {
        postChangedFields();
    } else {
        bindParams(st, editRow_.data(), inserting ? nullptr : rowAt(current_));
        try {
            st.execute();
        } catch (const Error &e) {
            // Engine errors are rewritten in terms of the field labels the user knows; other
            // errors pass unchanged.
            throw refusalByLabels(e);
        }
        if (!inserting)
            checkOneRow(st);
        // What the insert returns (the key the database gave the row) goes into the new row.
        if (inserting)
            copyFromStatement(st, editRow_.data());
    }

    if (inserting) {
        char *row = encodeRow(editRow_.data());
        // The new row goes into rows_ in front of the stored row at the current position and into
        // the view at the current position. Example: view [0,2,5] at position 1: at is 2, the
        // indices 2 and 5 shift to 3 and 6, and 2 is inserted at position 1, giving [0,2,3,6] with
        // current_ 1. An empty view appends the row at the end of rows_.
        const int at = view_.empty() ? static_cast<int>(rows_.size()) : view_[static_cast<size_t>(current_)];
        rows_.insert(rows_.begin() + at, row);
        // the new row stays visible at its place even when the filter would hide it
        for (int &v : view_)
            if (v >= at)
                ++v;
        const int pos = view_.empty() ? 0 : current_;
        view_.insert(view_.begin() + pos, at);
        current_ = pos;
    } else {
        replaceRow(current_, editRow_.data());
    }
    state_ = DatasetState::Browse;
    eof_ = bof_ = false;

    if (!refresh_->sql().isEmpty()) {
        // The refresh works on a copy of the edit row, so its parameters see the values just
        // written.
        std::vector<char> row(editRow_);
        bindParams(*refresh_, row.data(), row.data());
        refresh_->execute();
        if (refresh_->fetch()) {
            copyFromStatement(*refresh_, row.data());
            replaceRow(current_, row.data());
        }
        refresh_->close();
    }
    // Commits only when both flags are set, keeping the transaction open.
    if (autoCommit_ && commitOnPost_)
        tr_.commitRetaining();
    // An insert shifts later positions, so the whole view is announced as reset; an update changes
    // only the current row.
    if (inserting)
        emit rowsReset();
    else
        emit rowChanged(current_);
    emit stateChanged();
    emit afterScroll();
    emit afterPost();
}

void Dataset::postChangedFields()
{
    const char *oldRow = rowAt(current_);
    const char *newRow = editRow_.data();
    // The key column addresses the row in the WHERE clause and must be part of the select.
    const int key = layout_.indexOf(keyField_);
    if (key < 0)
        throw Error(QStringLiteral("Schlüsselfeld %1 fehlt in der Datenmenge").arg(keyField_));
    // An empty text is stored as null here, but other programs may have stored it as ''.
    const auto leer = [](const Value &v) {
        return v.isNull() || (v.kind() == Value::Kind::Text && v.toText().isEmpty())
               || (v.kind() == Value::Kind::Bytes && v.toBytes().isEmpty());
    };
    // Two values count as equal when they compare equal or are both empty in the sense of leer:
    // null, empty text or empty bytes.
    const auto gleich = [&](const Value &a, const Value &b) { return a == b || (leer(a) && leer(b)); };
    std::vector<int> changed;
    for (int c = 0; c < layout_.count(); ++c) {
        // Only the table's own columns (a computed column of the select belongs to none).
        const QString &relation = layout_.column(c).relation;
        if (relation.compare(keyedTable_, Qt::CaseInsensitive) != 0)
            continue;
        if (!gleich(layout_.value(newRow, c), layout_.value(oldRow, c)))
            changed.push_back(c);
    }
    // The early return still leads post to store editRow_ and run the refresh statement.
    if (changed.empty())
        return;   // nothing to write; the row is read again below all the same

    // set holds the SET assignments, still the checks that each changed column still holds the
    // value read. Example with NAME changed from 'A' and key ID: UPDATE T SET NAME = :NAME WHERE
    // ID = :OLD_ID AND NAME IS NOT DISTINCT FROM :OLD_NAME.
    QStringList set, still;
    for (int c : changed) {
        const QString name = layout_.column(c).name;
        const auto derived = derived_.constFind(name.toUpper());
        set << name + QStringLiteral(" = ") + (derived != derived_.cend() ? *derived : QStringLiteral(":") + name);
        const Value old = layout_.value(oldRow, c);
        // The key is the row's address (below); a derived field is computed from the stored row;
        // a NaN compares equal to nothing, not even to itself.
        if (c == key || derived != derived_.cend() || layout_.column(c).blob
            || (old.kind() == Value::Kind::Double && std::isnan(old.toDouble())))
            continue;
        if (!leer(old))
            still << name + QStringLiteral(" IS NOT DISTINCT FROM :OLD_") + name;
        else if (layout_.column(c).type == FieldType::Text)
            still << QStringLiteral("(%1 IS NULL OR %1 = '')").arg(name);
        else
            still << name + QStringLiteral(" IS NULL");
    }
    QString sql = QStringLiteral("UPDATE ") + keyedTable_ + QStringLiteral(" SET ") + set.join(QStringLiteral(", ")) +
                  QStringLiteral(" WHERE ") + keyField_ + QStringLiteral(" = :OLD_") + keyField_;
    if (!still.isEmpty())
        sql += QStringLiteral(" AND ") + still.join(QStringLiteral(" AND "));
    // The SQL is set again only when the generated text differs, so repeated edits of the same
    // columns reuse the same statement.
    if (keyedUpdate_->sql() != sql)
        keyedUpdate_->setSql(sql);
    bindParams(*keyedUpdate_, newRow, oldRow);
    try {
        keyedUpdate_->execute();
    } catch (const Error &e) {
        throw refusalByLabels(e);
    }
    // Any count other than exactly one row leads to the search for a reason below.
    if (keyedUpdate_->rowsAffected() == 1)
        return;

    // Nothing was written. The stored row tells why: gone, or a field this row changes was
    // changed meanwhile by someone else.
    std::vector<char> stored(oldRow, oldRow + editRow_.size());
    bool found = false;
    if (!refresh_->sql().isEmpty()) {
        bindParams(*refresh_, oldRow, oldRow);
        refresh_->execute();
        found = refresh_->fetch();
        if (found)
            copyFromStatement(*refresh_, stored.data());
        refresh_->close();
    }
    if (!found)
        throw Error(QStringLiteral("Der Datensatz wurde inzwischen von einem anderen Programm gelöscht. Nichts wurde "
                                   "gespeichert."));
    QStringList labels;
    // Only changed columns whose stored value now differs from the value read are named; derived
    // fields are left out, as their stored value is computed.
    for (int c : changed) {
        if (gleich(layout_.value(stored.data(), c), layout_.value(oldRow, c))
            || derived_.contains(layout_.column(c).name.toUpper()))
            continue;
        for (const auto &f : fields_)
            if (f->column_ == c)
                labels << QStringLiteral("'%1'").arg(displayLabel(*f));
    }
    // No label gives a message about the whole row, one label the singular, several a list with
    // the plural.
    const QString was = labels.isEmpty() ? QStringLiteral("Der Datensatz wurde")
                        : labels.size() == 1 ? labels.front() + QStringLiteral(" wurde")
                                             : labels.join(QStringLiteral(", ")) + QStringLiteral(" wurden");
    throw Error(QStringLiteral("%1 inzwischen von einem anderen Programm geändert. Nichts wurde gespeichert: bitte "
                               "die Änderung abbrechen, den Datensatz neu laden und die Änderung noch einmal eingeben.")
                    .arg(was));
}

Error Dataset::refusalByLabels(const Error &e) const
{
    // The fields the engine named, by the labels the user knows them by, with the values of
    // the row that was refused.
    QStringList labels, named;
    // Each column the engine names becomes its field's label; a column without a field (index -1
    // matches no field) keeps its raw name.
    for (const QString &column : e.columns()) {
        const int i = layout_.indexOf(column);
        const Field *f = nullptr;
        for (const auto &candidate : fields_)
            if (candidate->column_ == i)
                f = candidate.get();
        const QString label = f ? displayLabel(*f) : column;
        labels << label;
        // For a unique key violation the refused value is shown, taken from the edit row as
        // display text.
        named << (f ? QStringLiteral("%1 '%2'").arg(label, textOf(editRow_.data(), f->index_, false)) : label);
    }
    // Joins all but the last part with commas and the last one with the given word: A, B and C
    // with " und " give "A, B und C".
    const auto list = [](const QStringList &parts, const QString &last) {
        return parts.size() < 2 ? parts.join(QString()) : parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + last + parts.back();
    };
    QString text;
    if (e.uniqueKeyViolated() && !labels.isEmpty())
        text = QStringLiteral("%1 gibt es schon in einem anderen Datensatz. Bitte %2 ändern.")
                   .arg(list(named, QStringLiteral(" und ")), list(labels, QStringLiteral(" oder ")));
    else if (e.valueRequired())
        text = QStringLiteral("Feld '%1' muss einen Wert haben.").arg(labels.front());
    else
        return e;
    // The rewritten error keeps the SQL and engine codes and the column list of the original.
    return Error(text, e.sqlCode(), e.gdsCode(), e.gdsCodes(), e.columns());
}

void Dataset::cancel()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    // editRow_ is left as it is; going back to Browse is enough because browsing reads the stored
    // row again, which rowChanged tells listeners to show.
    state_ = DatasetState::Browse;
    emit stateChanged();
    if (!view_.empty())
        emit rowChanged(current_);
    emit fieldChanged(nullptr);
}

void Dataset::remove()
{
    checkBrowse("delete");
    if (view_.empty())
        throw Error(QStringLiteral("Kein Datensatz zum Löschen"));
    if (delete_->sql().isEmpty())
        throw Error(QStringLiteral("Keine Anweisung zum Löschen angegeben"));
    // New and OLD_ parameters both come from the stored row.
    const char *row = rowAt(current_);
    bindParams(*delete_, row, row);
    delete_->execute();
    checkOneRow(*delete_);
    // The row leaves both lists, and view indices above it shift down. Example: view [0,2,5] at
    // position 1: rows_ loses index 2 and the view becomes [0,4], staying at position 1. Its
    // encoded bytes stay in the store until the next rewind.
    const int at = view_[static_cast<size_t>(current_)];
    rows_.erase(rows_.begin() + at);
    view_.erase(view_.begin() + current_);
    for (int &v : view_)
        if (v > at)
            --v;
    // Deleting the last row moves to the new last row, or to 0 when none is left.
    if (current_ >= recordCount())
        current_ = std::max(0, recordCount() - 1);
    eof_ = view_.empty();
    // A delete commits with autoCommit alone; commitOnPost plays no part here.
    if (autoCommit_)
        tr_.commitRetaining();
    emit rowsReset();
    emit afterScroll();
}

// ---------------------------------------------------------------------------------------------
// Filter: conditions "FIELD op literal" joined by AND / OR (AND binds tighter); op is one of
// = <> < > <= >=; a literal is 'text' ('' for a quote) or a number. Texts compare without
// letter case; a null field matches no condition.

void Dataset::setFilter(const QString &filter)
{
    filter_ = filter;
    // The view is rebuilt only for an active filter on an open dataset; otherwise the text is
    // parsed at the next rebuild.
    if (filtered_ && isOpen()) {
        rebuildView();
        current_ = 0;
        eof_ = view_.empty();
        emit rowsReset();
        emit afterScroll();
    }
}

void Dataset::setFiltered(bool on)
{
    if (filtered_ == on)
        return;
    filtered_ = on;
    if (isOpen()) {
        // A pending edit is discarded before the view changes.
        if (state_ != DatasetState::Browse)
            cancel();
        try {
            rebuildView();
        } catch (...) {
            // When the new filter fails, the dataset falls back to showing all rows and the error
            // goes on.
            filtered_ = false;
            rebuildView();
            throw;
        }
        current_ = 0;
        eof_ = view_.empty();
        emit rowsReset();
        emit afterScroll();
    }
}

void Dataset::parseFilter()
{
    // The result is a list of OR alternatives, each a list of conditions that must all hold.
    // Example: A = 1 AND B = 'x' OR C > 2 gives [[A = 1, B = 'x'], [C > 2]].
    filterGroups_.clear();
    const QString f = filter_;
    const int n = f.size();
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && f.at(i).isSpace())
            ++i;
    };
    auto bad = [&](const QString &why) {
        return Error(QStringLiteral("Ungültiger Filter \"%1\": %2").arg(filter_, why));
    };
    std::vector<Condition> group;
    skipBlanks();
    // An empty or blank filter leaves no groups, and matches then accepts every row.
    if (i >= n)
        return;
    while (true) {
        skipBlanks();
        int start = i;
        // A field name is a run of letters, digits, _ and $; it must name a column of the layout.
        while (i < n && (f.at(i).isLetterOrNumber() || f.at(i) == QLatin1Char('_') || f.at(i) == QLatin1Char('$')))
            ++i;
        const QString name = f.mid(start, i - start);
        if (name.isEmpty())
            throw bad(QStringLiteral("Feldname erwartet"));
        Condition c;
        c.column = layout_.indexOf(name);
        if (c.column < 0)
            throw bad(QStringLiteral("Feld %1 nicht gefunden").arg(name));
        skipBlanks();
        start = i;
        // The whole run of <, > and = characters is taken and checked against the list, so == or
        // =< is refused.
        while (i < n && QStringLiteral("<>=").contains(f.at(i)))
            ++i;
        c.op = f.mid(start, i - start);
        static const QStringList ops = {"=", "<>", "<", ">", "<=", ">="};
        if (!ops.contains(c.op))
            throw bad(QStringLiteral("Vergleich erwartet"));
        skipBlanks();
        if (i < n && f.at(i) == QLatin1Char('\'')) {
            ++i;
            QString text;
            bool closed = false;
            while (i < n) {
                if (f.at(i) == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one quote in the text: 'O''Neil' reads as
                    // O'Neil.
                    if (i + 1 < n && f.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                text += f.at(i++);
            }
            if (!closed)
                throw bad(QStringLiteral("Text ohne schließendes Hochkomma"));
            c.text = text;
            c.isText = true;
        } else {
            start = i;
            while (i < n && !f.at(i).isSpace())
                ++i;
            const QString number = f.mid(start, i - start);
            bool ok = false;
            c.number = number.toDouble(&ok);
            if (!ok)
                throw bad(QStringLiteral("Zahl oder Text erwartet"));
            c.isText = false;
        }
        group.push_back(c);
        skipBlanks();
        if (i >= n)
            break;
        start = i;
        // After a condition only the words AND and OR may follow, in any letter case; a trailing
        // AND leads to the missing field name error.
        while (i < n && f.at(i).isLetter())
            ++i;
        const QString word = f.mid(start, i - start).toUpper();
        if (word == QLatin1String("OR")) {
            filterGroups_.push_back(group);
            group.clear();
        } else if (word != QLatin1String("AND")) {
            throw bad(QStringLiteral("AND oder OR erwartet"));
        }
    }
    filterGroups_.push_back(group);
}

bool Dataset::matches(const char *row) const
{
    if (filterGroups_.empty())
        return true;
    for (const auto &group : filterGroups_) {
        bool all = true;
        for (const Condition &c : group) {
            // A null column fails the condition, so even X <> 5 leaves out rows where X is null.
            if (layout_.isNull(row, c.column)) {
                all = false;
                break;
            }
            int cmp = 0;
            const FieldType type = layout_.column(c.column).type;
            // Text comparison is used when either the literal is text or the column is; a number
            // literal against a text column is compared as its plain formatted text,
            // case-insensitively.
            if (c.isText || type == FieldType::Text) {
                const QString literal = c.isText ? c.text : formatPlainFloat(c.number);
                cmp = layout_.asText(row, c.column).compare(literal, Qt::CaseInsensitive);
            } else {
                const double v = layout_.asDouble(row, c.column);
                cmp = v < c.number ? -1 : (v > c.number ? 1 : 0);
            }
            bool ok = false;
            if (c.op == QLatin1String("="))
                ok = cmp == 0;
            else if (c.op == QLatin1String("<>"))
                ok = cmp != 0;
            else if (c.op == QLatin1String("<"))
                ok = cmp < 0;
            else if (c.op == QLatin1String(">"))
                ok = cmp > 0;
            else if (c.op == QLatin1String("<="))
                ok = cmp <= 0;
            else
                ok = cmp >= 0;
            if (!ok) {
                all = false;
                break;
            }
        }
        // The first group whose conditions all hold accepts the row.
        if (all)
            return true;
    }
    return false;
}

void Dataset::rebuildView()
{
    view_.clear();
    if (filtered_) {
        // The filter is parsed on every rebuild, against the current layout; each row is decoded
        // through the cache to be tested, and the view keeps the stored order.
        parseFilter();
        for (size_t r = 0; r < rows_.size(); ++r)
            if (matches(decodedRow(rows_[r])))
                view_.push_back(static_cast<int>(r));
    } else {
        filterGroups_.clear();
        view_.resize(rows_.size());
        for (size_t r = 0; r < rows_.size(); ++r)
            view_[r] = static_cast<int>(r);
    }
}

}  // namespace firebird
