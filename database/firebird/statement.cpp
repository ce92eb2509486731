/*
 * Runs SQL statements through the Firebird client API and moves row data between the client's
 * XSQLDA buffers and typed values. RecordLayout turns an XSQLDA description into a fixed row
 * buffer with aligned value and null-indicator slots. It reads and writes typed values in that
 * buffer and can pack a row into a compact variable-length form and back. Statement rewrites named
 * parameters to positional marks, prepares the text on its transaction's attachment, and binds one
 * layout and buffer for parameters and one for results; each execute refills the parameter buffer
 * from the named values. A statement handle is tied to the connection generation seen at prepare
 * time: it is freed only while that generation is current and connected, and otherwise isPrepared
 * reports false so prepare allocates a new one.
 */
#include "firebird/statement.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>

#include "firebird/client.h"
#include "firebird/connection.h"
#include "firebird/error.h"
#include "platform/textcodec.h"

namespace firebird {
namespace {

constexpr int kMjdOf18991230 = 15018;          // ISC_DATE of the day number 0
constexpr qint64 kTimeUnitsPerDay = 864000000; // ISC_TIME counts 1/10000 s

// Reads a T from a possibly unaligned position in a row buffer; memcpy avoids alignment and
// aliasing trouble.
template <typename T>
T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes v at a possibly unaligned position, the counterpart of load.
template <typename T>
void store(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Rounds offset up to the next multiple of to: align(5, 4) is (5 + 3) / 4 * 4 = 8, while align(8,
// 4) stays 8.
int align(int offset, int to)
{
    return (offset + to - 1) / to * to;
}

// Turns an ISC_DATE into a day count relative to day number 0, so 15018 gives 0.0 and 15019 gives
// 1.0.
TDateTime fromIscDate(ISC_DATE d)
{
    return static_cast<double>(d - kMjdOf18991230);
}

// Gives the time of day as a fraction of a day: 432000000 units give 0.5.
TDateTime fromIscTime(ISC_TIME t)
{
    return static_cast<double>(t) / static_cast<double>(kTimeUnitsPerDay);
}

// Splits a day count into date and time of day; t = 1.5 gives date 15019 and time 432000000.
void toIscTimestamp(TDateTime t, ISC_DATE *date, ISC_TIME *time)
{
    double day = std::floor(t);
    // Rounding can produce a whole day, for example a fraction just below 1 that rounds to
    // 864000000 units; that case is carried into the next day below so the time stays below one
    // day.
    qint64 units = std::llround((t - day) * static_cast<double>(kTimeUnitsPerDay));
    if (units >= kTimeUnitsPerDay) {
        units -= kTimeUnitsPerDay;
        day += 1;
    }
    *date = static_cast<ISC_DATE>(day) + kMjdOf18991230;
    *time = static_cast<ISC_TIME>(units);
}

// Character set number of WIN1252, the connection's character set.
constexpr unsigned char kWin1252 = 53;

// Reads a whole BLOB. A text BLOB comes converted to the connection's character set, whatever
// set it is stored in; any other kind comes as its bytes.
QByteArray readBlob(isc_db_handle *db, isc_tr_handle *tr, ISC_QUAD id, bool text)
{
    // A text BLOB is opened with a parameter block asking for text-to-text conversion into the
    // connection's character set; any other BLOB is opened with no block and read unchanged.
    const ClientApi &fb = api();
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    static const ISC_UCHAR toConnectionText[] = {isc_bpb_version1, isc_bpb_source_type, 1, isc_blob_text,
                                                 isc_bpb_target_type, 1, isc_blob_text,
                                                 isc_bpb_target_interp, 1, kWin1252};
    if (fb.open_blob2(status, db, tr, &blob, &id, text ? sizeof toConnectionText : 0,
                      text ? toConnectionText : nullptr))
        throw Error::fromStatus(status);
    QByteArray content;
    // Segments are read in 16384-byte pieces; a longer segment arrives over several calls that
    // each report isc_segment.
    std::vector<char> buffer(16384);
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = fb.get_segment(status, &blob, &got, static_cast<unsigned short>(buffer.size()),
                                             buffer.data());
        if (rc == 0 || rc == isc_segment) {  // a whole segment, or the part of one that fits
            content.append(buffer.data(), got);
            continue;
        }
        if (rc == isc_segstr_eof)
            break;
        // On a read failure the blob is closed with a separate status array, so the error that
        // gets thrown is the one from get_segment.
        ISC_STATUS_ARRAY ignored;
        fb.close_blob(ignored, &blob);
        throw Error::fromStatus(status);
    }
    if (fb.close_blob(status, &blob))
        throw Error::fromStatus(status);
    return content;
}

// Allocates a zeroed XSQLDA with room for n columns, at least one even when n is zero or negative,
// so the describe calls always get a valid area; sqln records that capacity.
SqlDaPtr allocateDa(int n)
{
    const int count = n < 1 ? 1 : n;
    auto *da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count)));
    if (!da)
        throw std::bad_alloc();
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(count);
    return SqlDaPtr(da);
}

}  // namespace

// Releases with free because allocateDa obtains the area with calloc.
void SqlDaDeleter::operator()(XSQLDA *p) const
{
    std::free(p);
}

// ---------------------------------------------------------------------------------------------
// RecordLayout

void RecordLayout::build(const XSQLDA *da)
{
    // Builds everything again from scratch; a fresh blob store replaces the old one, and any other
    // holder of the old store keeps its own copy.
    columns_.clear();
    hasBlobs_ = false;
    blobs_ = std::make_shared<std::vector<QByteArray>>();
    int offset = 0;
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR &v = da->sqlvar[i];
        Column c;
        // The alias is used as the column name, and the underlying SQL name only when the alias is
        // empty.
        c.name = QString::fromLatin1(v.aliasname, v.aliasname_length);
        if (c.name.isEmpty())
            c.name = QString::fromLatin1(v.sqlname, v.sqlname_length);
        c.relation = QString::fromLatin1(v.relname, v.relname_length);
        // The low bit of sqltype is the nullable flag; clearing it leaves the plain type that
        // every switch below compares against.
        c.sqlType = static_cast<short>(v.sqltype & ~1);
        // Scale is stored as a positive count of decimals, so sqlscale -2 becomes 2; an integer
        // type with decimals is reported as Numeric.
        c.scale = -v.sqlscale;
        c.length = v.sqllen;
        // By default a value takes sqllen bytes aligned to 8; text, varying text and blobs change
        // this below.
        int size = v.sqllen, alignment = 8;
        switch (c.sqlType) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            c.type = c.scale > 0 ? FieldType::Numeric : FieldType::Integer;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.type = FieldType::Float;
            break;
        case SQL_TIMESTAMP:
            c.type = FieldType::DateTime;
            break;
        case SQL_TYPE_DATE:
            c.type = FieldType::Date;
            break;
        case SQL_TYPE_TIME:
            c.type = FieldType::Time;
            break;
        case SQL_BOOLEAN:
            c.type = FieldType::Boolean;
            break;
        case SQL_TEXT:
            c.type = FieldType::Text;
            // A character set byte of 1 makes the column octets, which keeps trailing blanks in
            // asBytes and makes value() return bytes rather than text.
            c.octets = (v.sqlsubtype & 0xFF) == 1;
            alignment = 1;
            break;
        case SQL_VARYING:
            c.type = FieldType::Text;
            c.octets = (v.sqlsubtype & 0xFF) == 1;
            // A varying text keeps a 2-byte length before its sqllen bytes, so it needs 2-byte
            // alignment.
            size = v.sqllen + 2;
            alignment = 2;
            break;
        case SQL_NULL:
            c.type = FieldType::Text;  // a "? IS NULL" parameter: only its null flag counts
            c.length = 0;
            break;
        case SQL_BLOB:
            // the row holds the blob's id, then the content's number in the blob store
            c.type = FieldType::Text;
            c.blob = true;
            c.octets = v.sqlsubtype != isc_blob_text;
            c.scale = 0;   // sqlscale is the character set here
            c.length = 0;  // no limit
            size = static_cast<int>(sizeof(ISC_QUAD));
            hasBlobs_ = true;
            break;
        default:
            // Any other SQL type stops the whole build with an Error naming the column and its
            // type number.
            throw Error(QStringLiteral("Spalte %1: Datentyp %2 wird nicht unterstützt").arg(c.name).arg(c.sqlType));
        }
        // Each column takes an aligned value slot followed by a 2-byte-aligned null indicator. For
        // a LONG of sqllen 4 followed by a VARCHAR of sqllen 10, the slots are data 0 and null 4,
        // then data 6 (12 bytes) and null 18, giving size_ align(20, 8) = 24.
        offset = align(offset, alignment);
        c.dataOffset = offset;
        offset += size;
        offset = align(offset, 2);
        c.nullOffset = offset;
        offset += 2;
        columns_.push_back(c);
    }
    size_ = align(offset, 8);
    // A row with no columns still gets 8 bytes, so the buffer is never empty.
    if (size_ == 0)
        size_ = 8;
    // The null bits, then each value at its longest: a variable-length integer takes up to 10
    // bytes, a time stamp two of them, a varying text's length up to 3.
    encodedMax_ = (count() + 7) / 8;
    // For the two columns above: one flag byte, plus 20 + 4, plus 20 + 12, gives encodedMax_ = 57.
    for (const Column &c : columns_)
        encodedMax_ += 20 + valueSize(c);
    steps_.clear();
    steps_.reserve(columns_.size());
    // Each column gets a precomputed encoding step: its bit in the leading null bitmap (column 10
    // is byte 1, bit 0x04), its offsets, and how its value is packed.
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column &c = columns_[i];
        Step s;
        s.flagByte = static_cast<int>(i / 8);
        s.flagBit = static_cast<unsigned char>(1u << (i % 8));
        s.dataOffset = c.dataOffset;
        s.nullOffset = c.nullOffset;
        s.length = valueSize(c);
        switch (c.sqlType) {
        case SQL_SHORT:
            s.kind = Step::Short;
            break;
        case SQL_LONG:
        // An ISC_DATE is a signed 32-bit day number, so it is packed like a LONG.
        case SQL_TYPE_DATE:
            s.kind = Step::Long;
            break;
        case SQL_INT64:
            s.kind = Step::Int64;
            break;
        case SQL_TYPE_TIME:
            s.kind = Step::Time;
            break;
        case SQL_TIMESTAMP:
            s.kind = Step::TimeStamp;
            break;
        case SQL_VARYING:
            s.kind = Step::Varying;
            // For varying text, length is the declared maximum, which encode uses to clamp the
            // stored length.
            s.length = c.length;
            break;
        default:
            // Floats, booleans, fixed text, blobs and SQL_NULL parameters are copied as raw bytes
            // of their valueSize.
            s.kind = Step::Bytes;
        }
        steps_.push_back(s);
    }
}

// Gives the bytes a column's value occupies in the row: the declared length, plus 2 for a varying
// length prefix, or the 8-byte slot of a blob.
int RecordLayout::valueSize(const Column &c)
{
    switch (c.sqlType) {
    case SQL_VARYING:
        return c.length + 2;
    case SQL_BLOB:
        return static_cast<int>(sizeof(ISC_QUAD));
    default:
        return c.length;
    }
}

namespace {

// Writes v seven bits at a time, low bits first, with the high bit set on every byte except the
// last: 300 becomes 0xAC 0x02, and a 64-bit value takes at most 10 bytes.
char *putUnsigned(char *out, quint64 v)
{
    while (v >= 0x80) {
        *out++ = static_cast<char>(v | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<char>(v);
    return out;
}

// Zigzag mapping puts small magnitudes of either sign into small codes (0 becomes 0, -1 becomes 1,
// 1 becomes 2, -2 becomes 3) before the variable-length write.
char *putSigned(char *out, qint64 v)
{
    return putUnsigned(out, (static_cast<quint64>(v) << 1) ^ static_cast<quint64>(v >> 63));
}

// Reverses putUnsigned, reading bytes until one has its high bit clear, and returns the position
// after the last byte read.
const char *getUnsigned(const char *in, quint64 &v)
{
    v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        v |= static_cast<quint64>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return in;
    }
}

const char *getSigned(const char *in, qint64 &v)
{
    quint64 u;
    in = getUnsigned(in, u);
    // Undoes the zigzag mapping: an odd code gives a negative value, so 3 gives -2.
    v = static_cast<qint64>(u >> 1) ^ -static_cast<qint64>(u & 1);
    return in;
}

}  // namespace

// Packs one row buffer into out as a null bitmap followed by the non-null values in column order,
// and returns the byte count, which is at most encodedMax(). A null column sets its bit and writes
// nothing. A blob column's 8 bytes are copied as they are, so after storeBlob they carry an index
// into the blob store rather than the content.
int RecordLayout::encode(const char *row, char *out) const
{
    const int flagBytes = (count() + 7) / 8;
    std::memset(out, 0, static_cast<size_t>(flagBytes));
    char *p = out + flagBytes;
    for (const Step &s : steps_) {
        const char *data = row + s.dataOffset;
        if (load<short>(row + s.nullOffset) < 0) {
            out[s.flagByte] = static_cast<char>(out[s.flagByte] | s.flagBit);
            continue;
        }
        switch (s.kind) {
        case Step::Short:
            p = putSigned(p, load<ISC_SHORT>(data));
            break;
        case Step::Long:
            p = putSigned(p, load<ISC_LONG>(data));
            break;
        case Step::Int64:
            p = putSigned(p, load<ISC_INT64>(data));
            break;
        case Step::Time:
            p = putUnsigned(p, load<ISC_TIME>(data));
            break;
        case Step::TimeStamp:
            p = putSigned(p, load<ISC_DATE>(data));
            p = putUnsigned(p, load<ISC_TIME>(data + sizeof(ISC_DATE)));
            break;
        case Step::Varying: {
            // The stored length is clamped to between 0 and the declared maximum, so a damaged
            // length cannot copy past the value slot.
            const int length = std::clamp<int>(load<short>(data), 0, s.length);
            p = putUnsigned(p, static_cast<quint64>(length));
            std::memcpy(p, data + 2, static_cast<size_t>(length));
            p += length;
            break;
        }
        case Step::Bytes:
            std::memcpy(p, data, static_cast<size_t>(s.length));
            p += s.length;
            break;
        }
    }
    return static_cast<int>(p - out);
}

// Rebuilds a row buffer from encode's output. Zeroing first leaves every indicator at 0, meaning
// not null, so only the flagged columns need an explicit -1.
void RecordLayout::decode(const char *in, char *row) const
{
    std::memset(row, 0, static_cast<size_t>(size_));
    const char *p = in + (count() + 7) / 8;
    for (const Step &s : steps_) {
        char *data = row + s.dataOffset;
        if (in[s.flagByte] & s.flagBit) {
            store<short>(row + s.nullOffset, -1);
            continue;
        }
        qint64 v;
        quint64 u;
        switch (s.kind) {
        case Step::Short:
            p = getSigned(p, v);
            store(data, static_cast<ISC_SHORT>(v));
            break;
        case Step::Long:
            p = getSigned(p, v);
            store(data, static_cast<ISC_LONG>(v));
            break;
        case Step::Int64:
            p = getSigned(p, v);
            store(data, static_cast<ISC_INT64>(v));
            break;
        case Step::Time:
            p = getUnsigned(p, u);
            store(data, static_cast<ISC_TIME>(u));
            break;
        case Step::TimeStamp:
            p = getSigned(p, v);
            store(data, static_cast<ISC_DATE>(v));
            p = getUnsigned(p, u);
            store(data + sizeof(ISC_DATE), static_cast<ISC_TIME>(u));
            break;
        case Step::Varying:
            // The length read here is copied into the varying prefix and then that many bytes
            // follow.
            p = getUnsigned(p, u);
            store(data, static_cast<short>(u));
            std::memcpy(data + 2, p, static_cast<size_t>(u));
            p += u;
            break;
        case Step::Bytes:
            std::memcpy(data, p, static_cast<size_t>(s.length));
            p += s.length;
            break;
        }
    }
}

// Points each XSQLVAR at its value and indicator slots in buffer; the pointers stay valid only
// while that buffer is not reallocated.
void RecordLayout::bind(XSQLDA *da, char *buffer) const
{
    for (int i = 0; i < count(); ++i) {
        XSQLVAR &v = da->sqlvar[i];
        const Column &c = columns_[static_cast<size_t>(i)];
        // Marking every column nullable makes the client always read and write sqlind, which is
        // how this layout represents null.
        v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);  // nullable: the indicator is always read
        v.sqldata = buffer + c.dataOffset;
        v.sqlind = reinterpret_cast<ISC_SHORT *>(buffer + c.nullOffset);
    }
}

// Matches names case-insensitively and returns the first match, or -1 when nothing matches.
int RecordLayout::indexOf(const QString &name) const
{
    for (int i = 0; i < count(); ++i)
        if (columns_[static_cast<size_t>(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Zeroes the row and marks every column null; prepare and execute use it to start an output row
// empty.
void RecordLayout::clear(char *row) const
{
    std::memset(row, 0, static_cast<size_t>(size_));
    for (const Column &c : columns_)
        store<short>(row + c.nullOffset, -1);
}

// A negative indicator means null, which is the convention the client uses.
bool RecordLayout::isNull(const char *row, int i) const
{
    return load<short>(row + column(i).nullOffset) < 0;
}

// Unscaled integer columns are read directly. Scaled numerics and all other types are converted
// through value(), and a null gives 0.
qint64 RecordLayout::asInt64(const char *row, int i) const
{
    const Column &c = column(i);
    if (isNull(row, i))
        return 0;
    const char *p = row + c.dataOffset;
    switch (c.sqlType) {
    case SQL_SHORT:
        if (c.scale == 0)
            return load<short>(p);
        break;
    case SQL_LONG:
        if (c.scale == 0)
            return load<int>(p);
        break;
    case SQL_INT64:
        if (c.scale == 0)
            return load<qint64>(p);
        break;
    default:
        break;
    }
    return value(row, i).toInt64();
}

// Scaled integers are divided by 10 to the power of the scale, so raw 12345 with scale 2 gives
// 123.45. Date and time columns give day counts with the time of day as a fraction, and a null
// gives 0.
double RecordLayout::asDouble(const char *row, int i) const
{
    const Column &c = column(i);
    if (load<short>(row + c.nullOffset) < 0)
        return 0;
    const char *p = row + c.dataOffset;
    switch (c.sqlType) {
    case SQL_SHORT:
        return load<short>(p) / static_cast<double>(powerOfTen(c.scale));
    case SQL_LONG:
        return load<int>(p) / static_cast<double>(powerOfTen(c.scale));
    case SQL_INT64:
        return static_cast<double>(load<qint64>(p)) / static_cast<double>(powerOfTen(c.scale));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(p);
    case SQL_FLOAT:
        return load<float>(p);
    case SQL_TIMESTAMP:
        return fromIscDate(load<ISC_DATE>(p)) + fromIscTime(load<ISC_TIME>(p + sizeof(ISC_DATE)));
    case SQL_TYPE_DATE:
        return fromIscDate(load<ISC_DATE>(p));
    case SQL_TYPE_TIME:
        return fromIscTime(load<ISC_TIME>(p));
    default:
        return value(row, i).toDouble();
    }
}

// Each execute that returns blobs calls this; rows encoded earlier keep their indices into the
// previous store, which stays alive as long as something still holds it.
void RecordLayout::newBlobStore()
{
    blobs_ = std::make_shared<std::vector<QByteArray>>();
}

// Appends content to the blob store and writes its index over the 8-byte blob id in the row,
// marking the value not null. After this the slot no longer holds the server's blob id.
void RecordLayout::storeBlob(char *row, int i, const QByteArray &content) const
{
    const Column &c = column(i);
    blobs_->push_back(content);
    store<qint64>(row + c.dataOffset, static_cast<qint64>(blobs_->size()) - 1);
    store<short>(row + c.nullOffset, 0);
}

ISC_QUAD RecordLayout::blobId(const char *row, int i) const
{
    return load<ISC_QUAD>(row + column(i).dataOffset);
}

// Reads the slot as a store index; with no store or an index out of range it returns a shared
// empty array instead of failing.
const QByteArray &RecordLayout::blobContent(const char *row, int i) const
{
    static const QByteArray none;
    const qint64 n = load<qint64>(row + column(i).dataOffset);
    if (!blobs_ || n < 0 || n >= static_cast<qint64>(blobs_->size()))
        return none;
    return (*blobs_)[static_cast<size_t>(n)];
}

QByteArray RecordLayout::asBytes(const char *row, int i) const
{
    const Column &c = column(i);
    if (isNull(row, i))
        return QByteArray();
    if (c.blob)
        return blobContent(row, i);
    const char *p = row + c.dataOffset;
    // Varying text returns exactly its stored length. Fixed text returns its full declared length,
    // dropping trailing blanks unless the column is octets.
    if (c.sqlType == SQL_VARYING) {
        const int len = load<short>(p);
        return QByteArray(p + 2, len);
    }
    if (c.sqlType == SQL_TEXT) {
        int len = c.length;
        if (!c.octets)
            while (len > 0 && p[len - 1] == ' ')
                --len;
        return QByteArray(p, len);
    }
    return value(row, i).toBytes();
}

QString RecordLayout::asText(const char *row, int i) const
{
    const Column &c = column(i);
    // Text columns are decoded as CP1252, the connection's character set; other types use the text
    // form of their value().
    if (c.type == FieldType::Text)
        return platform::fromCp1252(asBytes(row, i));
    return value(row, i).toText();
}

TDateTime RecordLayout::asDateTime(const char *row, int i) const
{
    return asDouble(row, i);
}

// Builds a typed Value. A null gives an empty Value, and scaled integers are passed the column's
// sqlscale again by negating the stored positive scale. Date and time types become day counts, and
// text is decoded as CP1252 unless the column is octets.
Value RecordLayout::value(const char *row, int i) const
{
    const Column &c = column(i);
    if (isNull(row, i))
        return Value();
    const char *p = row + c.dataOffset;
    switch (c.sqlType) {
    case SQL_SHORT:
        return c.scale ? Value::numeric(load<short>(p), -c.scale) : Value(static_cast<qint64>(load<short>(p)));
    case SQL_LONG:
        return c.scale ? Value::numeric(load<int>(p), -c.scale) : Value(static_cast<qint64>(load<int>(p)));
    case SQL_INT64:
        return c.scale ? Value::numeric(load<qint64>(p), -c.scale) : Value(load<qint64>(p));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Value(asDouble(row, i));
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return Value::dateTime(asDouble(row, i));
    case SQL_BOOLEAN:
        return Value(static_cast<qint64>(load<unsigned char>(p) ? 1 : 0));
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return c.octets ? Value::bytes(asBytes(row, i)) : Value(platform::fromCp1252(asBytes(row, i)));
    default:
        return Value();
    }
}

// Writes v into the row's slot for column i, converting it to the column's type; what names the
// value in error messages.
void RecordLayout::setValue(char *row, int i, const Value &v, const QString &what) const
{
    const Column &c = column(i);
    char *p = row + c.dataOffset;
    // An empty text is stored as null.
    if (v.isNull() || ((v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Bytes) && v.toBytes().isEmpty())
        || c.sqlType == SQL_NULL) {
        // A SQL_NULL parameter keeps no data: its indicator is 0 for a given value and -1 for
        // null, so only the flag carries meaning.
        store<short>(row + c.nullOffset, v.isNull() || c.sqlType != SQL_NULL ? -1 : 0);
        return;
    }
    // Converts v to the column's scaled integer representation and checks it against [min, max].
    // For scale 2, Int 5 becomes 500, a value with three decimals and raw 12345 becomes
    // llround(1234.5) = 1235, and Float 1.005 is multiplied by 100 and rounded.
    auto integral = [&](qint64 min, qint64 max) -> qint64 {
        qint64 scaled = 0;
        if (v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Numeric) {
            // exact: shift the decimal point
            const int from = v.kind() == Value::Kind::Numeric ? -v.scale() : 0;
            if (from == c.scale) {
                scaled = v.raw();
            } else if (from < c.scale) {
                const qint64 f = powerOfTen(c.scale - from);
                // Multiplying by a power of ten is checked beforehand, so a value too large for 64
                // bits throws instead of wrapping.
                if (v.raw() > std::numeric_limits<qint64>::max() / f || v.raw() < std::numeric_limits<qint64>::min() / f)
                    throw Error(QStringLiteral("%1: Wert %2 ist zu groß").arg(what, v.toText()));
                scaled = v.raw() * f;
            } else {
                const double d = static_cast<double>(v.raw()) / static_cast<double>(powerOfTen(from - c.scale));
                scaled = std::llround(d);
            }
        } else {
            const double d = v.toDouble() * static_cast<double>(powerOfTen(c.scale));
            // A non-exact value must be finite and below about 9.2e18 after scaling, just under
            // the qint64 limit, so llround cannot overflow.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                throw Error(QStringLiteral("%1: Wert %2 ist zu groß").arg(what, v.toText()));
            scaled = std::llround(d);
        }
        // The type's range applies to the scaled value, so a SHORT with scale 2 accepts at most
        // 327.67.
        if (scaled < min || scaled > max)
            throw Error(QStringLiteral("%1: Wert %2 liegt außerhalb des zulässigen Bereichs").arg(what, v.toText()));
        return scaled;
    };
    switch (c.sqlType) {
    case SQL_SHORT:
        store<short>(p, static_cast<short>(integral(std::numeric_limits<short>::min(), std::numeric_limits<short>::max())));
        break;
    case SQL_LONG:
        store<int>(p, static_cast<int>(integral(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        break;
    case SQL_INT64:
        store<qint64>(p, integral(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
        break;
    case SQL_FLOAT:
        store<float>(p, static_cast<float>(v.toDouble()));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store<double>(p, v.toDouble());
        break;
    case SQL_TIMESTAMP: {
        ISC_DATE d;
        ISC_TIME t;
        toIscTimestamp(v.toDateTime(), &d, &t);
        store<ISC_DATE>(p, d);
        store<ISC_TIME>(p + sizeof(ISC_DATE), t);
        break;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        ISC_TIME t;
        // A DATE keeps only the whole day and drops any time part.
        toIscTimestamp(std::floor(v.toDateTime()), &d, &t);
        store<ISC_DATE>(p, d);
        break;
    }
    case SQL_TYPE_TIME: {
        ISC_DATE d;
        ISC_TIME t;
        const double dt = v.toDateTime();
        // A TIME keeps only the fraction of the day; its date part is computed and thrown away.
        toIscTimestamp(dt - std::floor(dt), &d, &t);
        store<ISC_TIME>(p, t);
        break;
    }
    case SQL_BOOLEAN:
        store<unsigned char>(p, v.toInt64() != 0 ? 1 : 0);
        break;
    case SQL_TEXT:
    case SQL_VARYING: {
        const QByteArray bytes = v.toBytes();
        // The limit is checked against the byte count from toBytes, compared with the declared
        // length.
        if (bytes.size() > c.length)
            throw Error(QStringLiteral("%1: Text ist zu lang (%2 Zeichen, höchstens %3 erlaubt)")
                            .arg(what).arg(bytes.size()).arg(c.length));
        if (c.sqlType == SQL_VARYING) {
            store<short>(p, static_cast<short>(bytes.size()));
            std::memcpy(p + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
        } else {
            // Fixed text is padded to its full length, with blanks for character data or zero
            // bytes for octets.
            std::memset(p, c.octets ? 0 : ' ', static_cast<size_t>(c.length));
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        break;
    }
    case SQL_BLOB:
        storeBlob(row, i, v.toBytes());
        break;
    default:
        throw Error(QStringLiteral("%1: Datentyp wird nicht unterstützt").arg(what));
    }
    // Every stored value ends by clearing the null indicator; the early return above is the only
    // path that leaves a value null.
    store<short>(row + c.nullOffset, 0);
}

// ---------------------------------------------------------------------------------------------
// Named parameters

QString translateNamedParameters(const QString &sql, std::vector<QString> *positions)
{
    // Replaces each :name or ?name outside quotes and comments with ?, and adds the upper-cased
    // name to positions once per occurrence. For "a = :id or b = :Id" the result is "a = ? or b =
    // ?" and the positions are ID, ID.
    positions->clear();
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql.at(i);
        // Quoted strings and quoted identifiers are copied unchanged; a doubled quote inside them
        // does not end them, and an unterminated one runs to the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int k = i + 1;
            while (k < n) {
                if (sql.at(k) == c) {
                    if (k + 1 < n && sql.at(k + 1) == c) {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            out += sql.mid(i, k - i + 1);
            i = k + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int k = sql.indexOf(QLatin1Char('\n'), i);
            if (k < 0)
                k = n;
            out += sql.mid(i, k - i);
            i = k;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int k = sql.indexOf(QLatin1String("*/"), i + 2);
            k = k < 0 ? n : k + 2;
            out += sql.mid(i, k - i);
            i = k;
        } else if (c == QLatin1Char(':') || c == QLatin1Char('?')) {
            int k = i + 1;
            if (k < n && isNameStart(sql.at(k))) {
                while (k < n && isNameChar(sql.at(k)))
                    ++k;
                positions->push_back(sql.mid(i + 1, k - i - 1).toUpper());
                out += QLatin1Char('?');
                i = k;
            } else if (c == QLatin1Char('?')) {
                throw Error(QStringLiteral("Parameter ohne Namen in: %1").arg(sql));
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Transaction &transaction, const QString &sql)
    : tr_(transaction)
{
    // An empty text leaves the statement without parameters until setSql is called.
    if (!sql.isEmpty())
        setSql(sql);
}

Statement::~Statement()
{
    // The destructor swallows any failure from unprepare so it never throws.
    try {
        unprepare();
    } catch (...) {
    }
}

void Statement::unprepare()
{
    cursorOpen_ = false;
    // The handle is freed on the server only if the attachment it came from is still connected and
    // current; otherwise it is just forgotten.
    if (handle_) {
        if (tr_.database().isConnected() && tr_.database().generation() == generation_) {
            ISC_STATUS_ARRAY status;
            api().dsql_free_statement(status, &handle_, DSQL_drop);
        }
        handle_ = 0;
    }
}

// Dropping the prepared handle first keeps the handle and layouts from outliving the text they
// were built for.
void Statement::setSql(const QString &sql)
{
    unprepare();
    sql_ = sql;
    translateNamedParameters(sql, &positions_);  // checks the text and gives the names
    names_.clear();
    // names_ holds each distinct name once, in order of first use, and values_ gets one null Value
    // per name; positions ID, NAME, ID give names ID, NAME.
    for (const QString &name : positions_)
        if (!names_.contains(name))
            names_ << name;
    values_.assign(static_cast<size_t>(names_.size()), Value());
}

bool Statement::isPrepared() const
{
    return handle_ != 0 && tr_.database().isConnected() && tr_.database().generation() == generation_;
}

// Does nothing when already prepared on the current attachment. Otherwise it allocates a handle,
// prepares the rewritten text, describes results and parameters, learns the statement type and
// builds both layouts and buffers. Any failure after allocation frees the handle again and
// rethrows.
void Statement::prepare()
{
    if (isPrepared())
        return;
    if (handle_)
        handle_ = 0;  // belonged to an attachment that is gone
    if (sql_.trimmed().isEmpty())
        throw Error(QStringLiteral("Keine SQL-Anweisung angegeben"));
    Database &db = tr_.database();
    if (!db.isConnected())
        throw Error(QStringLiteral("Keine Verbindung zur Datenbank"));
    tr_.startIfNeeded();
    const ClientApi &fb = api();
    ISC_STATUS_ARRAY status;
    if (fb.dsql_allocate_statement(status, db.handle(), &handle_)) {
        handle_ = 0;
        throw Error::fromStatus(status);
    }
    // The generation is recorded as soon as the handle exists, so isPrepared and unprepare can
    // tell a handle from an older attachment.
    generation_ = db.generation();
    std::vector<QString> positions;
    const QByteArray text = platform::toCp1252(translateNamedParameters(sql_, &positions));
    try {
        // Preparing with room for 20 result columns avoids a second describe for most queries;
        // when the statement has more, the area is sized to sqld and described again.
        outDa_ = allocateDa(20);
        if (fb.dsql_prepare(status, tr_.handle(), &handle_, 0, text.constData(), SQL_DIALECT_V6, outDa_.get()))
            throw Error::fromStatus(status, QStringLiteral("Fehler in SQL-Anweisung: %1").arg(sql_));
        if (outDa_->sqld > outDa_->sqln) {
            const int n = outDa_->sqld;
            outDa_ = allocateDa(n);
            if (fb.dsql_describe(status, &handle_, SQL_DIALECT_V6, outDa_.get()))
                throw Error::fromStatus(status);
        }
        inDa_ = allocateDa(static_cast<int>(positions_.size()));
        if (fb.dsql_describe_bind(status, &handle_, SQL_DIALECT_V6, inDa_.get()))
            throw Error::fromStatus(status);
        // The server's parameter count must equal the number of named marks, so each ? is matched
        // to exactly one position.
        if (inDa_->sqld != static_cast<int>(positions_.size()))
            throw Error(QStringLiteral("Parameter passen nicht zur Anweisung: %1").arg(sql_));

        // statement type
        const char item = isc_info_sql_stmt_type;
        char info[16] = {};
        if (fb.dsql_sql_info(status, &handle_, 1, &item, sizeof info, info))
            throw Error::fromStatus(status);
        int type = 0;
        // The info reply is the item tag, a 2-byte length, then the value of that length; without
        // the tag the type stays 0, which is neither a select nor a procedure.
        if (info[0] == isc_info_sql_stmt_type) {
            const short len = static_cast<short>(fb.vax_integer(info + 1, 2));
            type = static_cast<int>(fb.vax_integer(info + 3, len));
        }
        isSelect_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        isProcedure_ = type == isc_info_sql_stmt_exec_procedure;

        out_.build(outDa_.get());
        // The buffer is sized before bind and never resized afterwards, because bind stores
        // pointers into it.
        outBuffer_.assign(static_cast<size_t>(out_.size()), 0);
        out_.bind(outDa_.get(), outBuffer_.data());
        out_.clear(outBuffer_.data());
        in_.build(inDa_.get());
        if (in_.hasBlobs())
            throw Error(QStringLiteral("Parameter vom Typ BLOB werden nicht unterstützt: %1").arg(sql_));
        inBuffer_.assign(static_cast<size_t>(in_.size()), 0);
        in_.bind(inDa_.get(), inBuffer_.data());
    } catch (...) {
        fb.dsql_free_statement(status, &handle_, DSQL_drop);
        handle_ = 0;
        throw;
    }
}

// Names are compared case-insensitively, so "id" finds the stored upper-case ID.
int Statement::nameIndex(const QString &name) const
{
    for (int i = 0; i < names_.size(); ++i)
        if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Statement::paramNames() const
{
    return names_;
}

bool Statement::hasParam(const QString &name) const
{
    return nameIndex(name) >= 0;
}

// An unknown name throws an Error quoting the statement text; a name used several times in the
// text is set once for all its occurrences.
void Statement::setParam(const QString &name, const Value &value)
{
    const int i = nameIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Parameter %1 nicht gefunden in: %2").arg(name, sql_));
    values_[static_cast<size_t>(i)] = value;
}

Value Statement::param(const QString &name) const
{
    const int i = nameIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Parameter %1 nicht gefunden in: %2").arg(name, sql_));
    return values_[static_cast<size_t>(i)];
}

void Statement::clearParams()
{
    for (Value &v : values_)
        v = Value();
}

// Closes any open cursor, prepares if needed, then copies each named value into every position
// that uses that name. Procedures with outputs return their single row straight into the output
// buffer; other statements execute, and a select leaves a cursor open for fetch.
void Statement::execute()
{
    close();
    prepare();
    tr_.startIfNeeded();
    for (size_t p = 0; p < positions_.size(); ++p) {
        const int i = nameIndex(positions_[p]);
        in_.setValue(inBuffer_.data(), static_cast<int>(p), values_[static_cast<size_t>(i)],
                     QStringLiteral("Parameter %1").arg(positions_[p]));
    }
    const ClientApi &fb = api();
    ISC_STATUS_ARRAY status;
    // A statement without parameters passes no input area.
    XSQLDA *in = positions_.empty() ? nullptr : inDa_.get();
    if (out_.hasBlobs())
        out_.newBlobStore();  // rows read before keep theirs
    if (isProcedure_ && out_.count() > 0) {
        out_.clear(outBuffer_.data());
        if (fb.dsql_execute2(status, tr_.handle(), &handle_, SQL_DIALECT_V6, in, outDa_.get()))
            throw Error::fromStatus(status);
        readBlobs();
    } else {
        if (fb.dsql_execute(status, tr_.handle(), &handle_, SQL_DIALECT_V6, in))
            throw Error::fromStatus(status);
        cursorOpen_ = isSelect_;
    }
}

// Runs the statement in its own commit: on any failure the transaction is rolled back, an Error
// from that rollback is ignored, and the original exception is rethrown.
void Statement::executeAndCommit()
{
    tr_.startIfNeeded();
    try {
        execute();
        close();
        tr_.commit();
    } catch (...) {
        try {
            tr_.rollback();
        } catch (const Error &) {
        }
        throw;
    }
}

// Returns false once no cursor is open. Each row lands in the output buffer through the pointers
// set by bind, and its blobs are then read into the store, so the previous row's values are
// overwritten.
bool Statement::fetch()
{
    if (!cursorOpen_)
        return false;
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = api().dsql_fetch(status, &handle_, SQL_DIALECT_V6, outDa_.get());
    // A return of 100 is treated as the end of the rows: the cursor is closed and false returned.
    if (rc == 100) {
        close();
        return false;
    }
    if (rc)
        throw Error::fromStatus(status);
    readBlobs();
    return true;
}

// Replaces each non-null blob id in the current row with the index of its content in the blob
// store; text blobs are converted to the connection's character set while being read.
void Statement::readBlobs()
{
    if (!out_.hasBlobs())
        return;
    char *row = outBuffer_.data();
    for (int i = 0; i < out_.count(); ++i) {
        const Column &c = out_.column(i);
        if (c.blob && !out_.isNull(row, i))
            out_.storeBlob(row, i, readBlob(tr_.database().handle(), tr_.handle(), out_.blobId(row, i), !c.octets));
    }
}

// Only a statement with an open cursor does anything, and the flag is cleared before the call, so
// a failed close is not retried.
void Statement::close()
{
    if (!cursorOpen_)
        return;
    cursorOpen_ = false;
    if (isPrepared()) {
        ISC_STATUS_ARRAY status;
        if (api().dsql_free_statement(status, &handle_, DSQL_close)) {
            // a cursor already closed by a commit is no failure
        }
    }
}

// Sums the insert, update and delete counts reported for the last execution; selected rows are not
// counted, and an unprepared statement gives 0.
int Statement::rowsAffected()
{
    if (!isPrepared())
        return 0;
    const char item = isc_info_sql_records;
    char info[64] = {};
    ISC_STATUS_ARRAY status;
    const ClientApi &fb = api();
    if (fb.dsql_sql_info(status, &handle_, 1, &item, sizeof info, info))
        throw Error::fromStatus(status);
    if (info[0] != isc_info_sql_records)
        return 0;
    int total = 0;
    // The reply starts with the tag and a 2-byte length, then holds clusters of a tag, a 2-byte
    // length and a value, read until isc_info_end or the end of the buffer.
    const char *p = info + 3;
    const char *end = info + sizeof info;
    while (p < end && *p != isc_info_end) {
        const char tag = *p++;
        const short len = static_cast<short>(fb.vax_integer(p, 2));
        p += 2;
        const int value = static_cast<int>(fb.vax_integer(p, len));
        p += len;
        if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count || tag == isc_info_req_delete_count)
            total += value;
    }
    return total;
}

}  // namespace firebird
