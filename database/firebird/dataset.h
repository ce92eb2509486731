#pragma once
// A dataset: the rows of a select statement held in memory, with a current row, typed fields,
// editing through separate insert, update, delete and refresh statements, and a client-side
// filter.
//
// Parameters of the modifying statements take the field of the same name; a parameter named
// "OLD_" + field takes the field's value as it was read (before the edit). Rows are kept encoded
// by the record layout (small numbers and short texts in few bytes) and decoded when read: the
// current row and a grid's rows are read from the few rows decoded last.
//
// The rows' bytes lie in blocks that never move (a row is written once, where it stays). A close
// keeps the blocks for a read that follows at once (a re-read closes and opens) and gives them
// back once the event loop runs with the dataset still closed; a read that needs less than half
// of what is kept gives back the blocks it did not use.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "firebird/error.h"
#include "firebird/statement.h"

namespace firebird {

class Dataset;
class Transaction;

enum class DatasetState { Inactive, Browse, Edit, Insert };

class Field {
public:
    QString fieldName() const;
    FieldType dataType() const;
    int scale() const;    // decimals of an exact decimal
    int size() const;     // characters of a text
    short sqlType() const;   // the column's Firebird type (SQL_SHORT, SQL_TEXT, ...)
    bool octets() const;     // a text of bytes, without character set
    bool isBlob() const;     // a BLOB column, read whole with its row
    bool isMemo() const;     // a text BLOB (SUB_TYPE TEXT): lines of text
    int index() const { return index_; }

    // The value of the current row (of the row being edited while editing).
    bool isNull() const;
    Value value() const;
    qint64 asInt64() const;
    int asInteger() const;
    double asDouble() const;
    QString asText() const;        // null gives the empty text
    TDateTime asDateTime() const;
    QByteArray asBytes() const;    // text as stored, without character-set conversion
    Value oldValue() const;        // as read, before the edit

    // Only while the dataset is edited or inserted; throws Error otherwise, or when the value
    // does not fit the field (a text longer than the column). An empty text becomes null.
    void setValue(const Value &v);
    void setNull() { setValue(Value()); }

    QString displayFormat() const;
    QString editFormat() const;
    bool required() const;
    QString displayText() const;   // formatted with the display format
    QString editText() const;      // formatted with the edit format
    // Parses text as typed by the user (decimal separator, "dd.mm.yyyy"); empty gives null.
    void setEditText(const QString &text);

private:
    friend class Dataset;
    Field(Dataset *ds, int index, int column) : ds_(ds), index_(index), column_(column) {}
    Dataset *ds_;
    int index_;   // position in the dataset's field list
    int column_;  // column of the record layout
};

class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(Transaction &transaction, QObject *parent = nullptr);
    ~Dataset() override;

    Transaction &transaction() { return tr_; }

    void setSelectSql(const QString &sql);
    QString selectSql() const;
    void setInsertSql(const QString &sql);
    void setUpdateSql(const QString &sql);
    void setDeleteSql(const QString &sql);
    void setRefreshSql(const QString &sql);
    // Changes of an edited row by its key: post sets only the fields changed since the row was
    // read, in the row of the table whose key field holds the row's key, and only while those
    // fields still hold what was read. Fields that another program changed meanwhile and this
    // row did not touch keep what that program stored; a field that both changed is not
    // written, and post throws a message naming it. An empty text and null count as the same
    // value; a field that holds NaN is written without that check. A changed key is written.
    // The update statement is then not used.
    void setKeyedUpdate(const QString &table, const QString &keyField);
    // A field the program derives from others: when the edited row changes it, the keyed update
    // writes it as expression, an SQL expression over the stored row's columns and the fields'
    // parameters (":FIELD", ":OLD_FIELD"), so that it is computed from the row as stored when
    // the post runs; it is never checked against the value read.
    void setDerivedField(const QString &field, const QString &expression);
    // Parameters of the select statement (kept across reopening).
    void setParam(const QString &name, const Value &value);
    Value param(const QString &name) const;

    // Field settings, by column name, kept across opening and closing.
    void setFieldOrder(const QStringList &names);  // listed fields first, in this order
    void setDisplayFormat(const QString &field, const QString &format);
    void setEditFormat(const QString &field, const QString &format);
    void setRequired(const QString &field, bool required);
    void setDisplayLabel(const QString &field, const QString &label);
    QString displayLabel(const Field &field) const;
    // Commit (retaining) after each post and delete.
    void setAutoCommit(bool on) { autoCommit_ = on; }
    // With auto-commit, whether post commits itself (the default) or leaves the commit to the
    // handler of afterPost, which then also decides what a failed commit means.
    void setCommitOnPost(bool on) { commitOnPost_ = on; }

    void open();
    void close();
    bool isOpen() const { return state_ != DatasetState::Inactive; }
    DatasetState state() const { return state_; }
    // Reads all rows again; stays on the same row number where there still is one.
    void fullRefresh();
    // Reads the current row again through the refresh statement.
    void refresh();

    int recordCount() const { return static_cast<int>(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    int recNo() const { return view_.empty() ? -1 : current_; }  // 0-based
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    // Bytes held for rows: the blocks of the rows read, and after a close those kept for the
    // next read until they are given back.
    qsizetype rowMemory() const { return store_.capacity(); }

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field &field(int i) { return *fields_[static_cast<size_t>(i)]; }
    const Field &field(int i) const { return *fields_[static_cast<size_t>(i)]; }
    Field *findField(const QString &name);
    Field &fieldByName(const QString &name);  // throws Error when there is none

    // Cells of any row (for grids); the row being edited shows its edited values.
    Value valueAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;
    QString editTextAt(int row, int field) const;

    void insert();  // a new empty row, inserted before the current one on post
    void edit();
    void post();    // refuses missing required fields before any statement runs
    void cancel();
    void remove();  // deletes the current row

    void setFilter(const QString &filter);
    QString filter() const { return filter_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

signals:
    void fieldChanged(firebird::Field *field);  // a value set while editing
    void stateChanged();
    void afterPost();
    void afterScroll();   // the current row changed
    void rowsReset();     // the set of rows changed (open, close, re-read, filter, insert, delete)
    void rowChanged(int row);

private:
    friend class Field;
    struct Settings {
        QString displayFormat, editFormat, label;
        bool required = false;
    };
    struct Condition;

    // Fixed-size blocks of row bytes, reused from the first block on by the next read.
    class RowStore {
    public:
        char *allocate(size_t size);  // room for one row; never moves rows written before
        void rewind();                // every block free for new rows, none given back
        void trim();                  // gives back the unused blocks when they outweigh the used
        void release();               // gives back every block
        void giveBack(size_t unused) { used_ -= unused; }  // the unused end of the last room
        qsizetype capacity() const { return static_cast<qsizetype>(capacity_); }

    private:
        struct Block {
            std::unique_ptr<char[]> data;
            size_t size = 0;
        };
        std::vector<Block> blocks_;
        size_t block_ = 0;     // the block being filled
        size_t used_ = 0;      // bytes used of it
        size_t capacity_ = 0;  // bytes of all blocks
    };

    // Rows decoded and kept for reading them field by field.
    static constexpr size_t kDecodedRows = 4;
    // A row of the view as the layout reads it; valid until kDecodedRows other rows were read.
    const char *rowAt(int row) const;
    const char *decodedRow(const char *stored) const;
    void forgetDecoded() const;
    char *encodeRow(const char *row);             // into the store; returns the stored row
    void replaceRow(int row, const char *data);   // row of the view gets data
    const char *currentData() const;
    const Settings *settings(const QString &name) const;
    Settings &settingsFor(const QString &name);
    void checkBrowse(const char *what) const;
    // An update or delete by the row's key changed exactly one row; else throws (and, with
    // auto-commit, rolls the change back).
    void checkOneRow(Statement &st);
    // The update of the changed fields of an edited row (setKeyedUpdate); throws when the row
    // is gone or a changed field was changed meanwhile by someone else.
    void postChangedFields();
    void bindParams(Statement &st, const char *newRow, const char *oldRow);
    // A refusal of the row's values in the words of the fields' labels (else e as it is).
    Error refusalByLabels(const Error &e) const;
    void rebuildView();
    void releaseRows();
    bool matches(const char *row) const;
    void parseFilter();
    void setCurrent(int row);
    void copyFromStatement(Statement &st, char *row);
    QString textOf(const char *row, int field, bool edit) const;

    Transaction &tr_;
    std::unique_ptr<Statement> select_, insert_, update_, delete_, refresh_, keyedUpdate_;
    QString keyedTable_, keyField_;
    QHash<QString, QString> derived_;   // field -> expression of its keyed update
    QHash<QString, Value> params_;
    QStringList fieldOrder_;
    QHash<QString, Settings> settings_;
    bool autoCommit_ = false;
    bool commitOnPost_ = true;

    DatasetState state_ = DatasetState::Inactive;
    RecordLayout layout_;
    std::vector<std::unique_ptr<Field>> fields_;
    RowStore store_;                // all rows, each encoded by the layout
    std::vector<char *> rows_;      // each row in store_, in dataset order
    // The rows decoded last: the current row and a grid's rows are read field by field.
    struct Decoded {
        const char *from = nullptr;  // the stored row
        std::vector<char> row;
        unsigned used = 0;
    };
    mutable std::array<Decoded, kDecodedRows> decoded_;
    mutable unsigned decodeClock_ = 0;
    mutable unsigned lastDecoded_ = 0;   // the entry of decoded_ handed out last
    bool releasePending_ = false;   // a close asked for the kept blocks to go back
    std::vector<int> view_;         // rows_ indices passing the filter
    std::vector<char> editRow_;
    int current_ = 0;
    bool eof_ = true, bof_ = true;

    QString filter_;
    bool filtered_ = false;
    std::vector<std::vector<Condition>> filterGroups_;  // OR of ANDs
};

}  // namespace firebird
