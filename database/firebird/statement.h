#pragma once
// SQL statements with named parameters, and the record layout shared by statements and
// datasets.
//
// Parameters are written ":NAME" or "?NAME" and matched without letter case; the layer sends
// them as positional parameters. Values are converted on the client to the type the server
// describes for each parameter: numbers to exact decimals (rounded to the scale), day numbers
// to timestamps and dates, QString to Windows-1252 text. An empty text is sent as null. A text
// longer than its column is refused with an error before the statement runs.
#include <ibase.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "firebird/value.h"

namespace firebird {

class Transaction;

enum class FieldType { Integer, Numeric, Float, Date, Time, DateTime, Text, Boolean };

// One column of a record buffer.
struct Column {
    QString name;       // the column's alias (its name unless renamed in the select)
    QString relation;   // the table it comes from, when it is a plain column
    FieldType type = FieldType::Text;
    short sqlType = 0;  // without the nullable bit
    int scale = 0;      // decimals of a Numeric
    int length = 0;     // bytes of a text; Windows-1252 has one byte per character
    bool octets = false;  // text without character-set conversion
    bool blob = false;    // a BLOB: a memo (SUB_TYPE TEXT) unless octets
    int dataOffset = 0;
    int nullOffset = 0;
};

// The layout of a described XSQLDA inside one contiguous record buffer: values are read from
// and written into such buffers, so that rows can be kept as plain bytes.
//
// A BLOB column is read whole when its row is fetched: its content goes to the layout's blob
// store, and the row keeps the content's number in the store where the client put the blob's
// id. Copies of a layout share the store, so rows copied between buffers keep their content.
class RecordLayout {
public:
    // Takes the described variables, assigns each a place in a buffer of size() bytes.
    void build(const XSQLDA *da);
    // Points the variables of da at the places inside buffer.
    void bind(XSQLDA *da, char *buffer) const;

    int size() const { return size_; }
    int count() const { return static_cast<int>(columns_.size()); }
    const Column &column(int i) const { return columns_[static_cast<size_t>(i)]; }
    int indexOf(const QString &name) const;  // without letter case; -1 when none

    void clear(char *row) const;  // all null
    bool isNull(const char *row, int i) const;
    Value value(const char *row, int i) const;
    qint64 asInt64(const char *row, int i) const;
    double asDouble(const char *row, int i) const;
    QString asText(const char *row, int i) const;
    TDateTime asDateTime(const char *row, int i) const;
    QByteArray asBytes(const char *row, int i) const;
    // Converts v to the column's type; throws Error (naming what) when it does not fit. A BLOB
    // column takes the value's bytes into the blob store.
    void setValue(char *row, int i, const Value &v, const QString &what) const;

    // A row in few bytes, for keeping many rows: a null flag a bit, whole numbers, dates and
    // times as variable-length integers (small values take one or two bytes), a varying text
    // by its length. encode writes at most encodedMaxSize() bytes and returns how many;
    // decode gives back the row as it was (a varying text's unused bytes zero).
    int encodedMaxSize() const { return encodedMax_; }
    int encode(const char *row, char *out) const;
    void decode(const char *in, char *row) const;

    bool hasBlobs() const { return hasBlobs_; }
    // Starts an empty blob store; copies made before keep the old one.
    void newBlobStore();
    // Puts the content of BLOB column i of row into the store and marks it not null.
    void storeBlob(char *row, int i, const QByteArray &content) const;
    // The blob id the client wrote into BLOB column i of a freshly fetched row.
    ISC_QUAD blobId(const char *row, int i) const;

private:
    const QByteArray &blobContent(const char *row, int i) const;
    static int valueSize(const Column &c);  // bytes of the value in a row

    // How encode and decode treat each column, worked out once by build: the kind of value and
    // where it lies in a row.
    struct Step {
        enum Kind : unsigned char { Short, Long, Int64, Time, TimeStamp, Varying, Bytes } kind = Bytes;
        unsigned char flagBit = 0;  // the null flag's bit in its byte
        int flagByte = 0;           // the null flag's byte
        int dataOffset = 0;
        int nullOffset = 0;
        int length = 0;             // Varying: the most characters; Bytes: the value's bytes
    };

    std::vector<Column> columns_;
    std::vector<Step> steps_;
    int size_ = 0;
    int encodedMax_ = 0;
    bool hasBlobs_ = false;
    std::shared_ptr<std::vector<QByteArray>> blobs_;
};

struct SqlDaDeleter {
    void operator()(XSQLDA *p) const;
};
using SqlDaPtr = std::unique_ptr<XSQLDA, SqlDaDeleter>;

// Translates ":NAME" / "?NAME" into "?"; names (upper case) by position. Throws Error on a bare
// "?" or an empty name.
QString translateNamedParameters(const QString &sql, std::vector<QString> *positions);

class Statement {
public:
    explicit Statement(Transaction &transaction, const QString &sql = QString());
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Transaction &transaction() { return tr_; }
    void setSql(const QString &sql);  // drops the prepared form and the parameter values
    QString sql() const { return sql_; }

    // Prepares (starting the transaction when needed); execute() prepares by itself.
    void prepare();
    bool isPrepared() const;

    QStringList paramNames() const;   // upper case, each once, in order of first use
    bool hasParam(const QString &name) const;
    void setParam(const QString &name, const Value &value);  // throws Error for an unknown name
    Value param(const QString &name) const;
    void clearParams();

    // Runs the statement in its transaction (started when needed). A select opens its cursor;
    // rows come with fetch(). An EXECUTE PROCEDURE with results holds them as the current row.
    void execute();
    // Runs the statement and commits: starts the transaction when it is not active, executes,
    // commits; on an error it rolls the transaction back and throws.
    void executeAndCommit();
    bool fetch();   // the next row; false (and the cursor closed) after the last one
    void close();   // closes an open cursor
    bool isSelect() const { return isSelect_; }
    int rowsAffected();  // rows inserted, updated and deleted by the last execution

    const RecordLayout &columns() const { return out_; }
    const char *currentRow() const { return outBuffer_.data(); }
    int columnIndex(const QString &name) const { return out_.indexOf(name); }
    bool isNull(int i) const { return out_.isNull(currentRow(), i); }
    Value value(int i) const { return out_.value(currentRow(), i); }
    qint64 asInt64(int i) const { return out_.asInt64(currentRow(), i); }
    double asDouble(int i) const { return out_.asDouble(currentRow(), i); }
    QString asText(int i) const { return out_.asText(currentRow(), i); }
    TDateTime asDateTime(int i) const { return out_.asDateTime(currentRow(), i); }

private:
    void unprepare();
    int nameIndex(const QString &name) const;
    // Reads every non-null BLOB of the current row into the blob store.
    void readBlobs();

    Transaction &tr_;
    QString sql_;
    std::vector<QString> positions_;  // parameter name of each "?"
    QStringList names_;               // distinct names
    std::vector<Value> values_;       // per distinct name
    isc_stmt_handle handle_ = 0;
    quint64 generation_ = 0;          // the connection the handle belongs to
    bool isSelect_ = false;
    bool isProcedure_ = false;
    bool cursorOpen_ = false;
    SqlDaPtr inDa_, outDa_;
    RecordLayout in_, out_;
    std::vector<char> inBuffer_, outBuffer_;
};

}  // namespace firebird
