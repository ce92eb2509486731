/*
 * Turns a failed client call's status vector into an Error. The vector is first split into
 * entries, each holding one GDS code with the texts and numbers that follow it. The refusals met
 * while editing rows get a message of their own and, where the engine names them, the columns
 * involved; any other status gets the client library's interpreted lines. Every code of the vector
 * is kept, so the query methods can test for any of them and not only the first.
 */
#include "firebird/error.h"

#include <iberror.h>

#include <QRegularExpression>
#include <algorithm>

#include "firebird/client.h"

namespace firebird {

Error::Error(const QString &message, int sqlCode, long gdsCode, std::vector<long> gdsCodes, QStringList columns)
    : std::runtime_error(message.toStdString()),
      message_(message),
      sqlCode_(sqlCode),
      gdsCode_(gdsCode),
      gdsCodes_(std::move(gdsCodes)),
      columns_(std::move(columns))
{
    // With no list given, the single code becomes the list, so hasGdsCode and the queries built on
    // it also work for errors made from one code.
    if (gdsCodes_.empty() && gdsCode_ != 0)
        gdsCodes_.push_back(gdsCode_);
}

namespace {

// One GDS code of a status vector with the arguments that follow it.
struct StatusEntry {
    long code = 0;
    QStringList texts;
    std::vector<long> numbers;
};

std::vector<StatusEntry> entries(const ISC_STATUS *status)
{
    std::vector<StatusEntry> result;
    // The vector is a run of kind/value slots ending at isc_arg_end. Each isc_arg_gds opens a new
    // entry; every other argument belongs to the entry opened last, or is dropped when none is
    // open yet.
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds) {
            result.push_back({static_cast<long>(*p++), {}, {}});
            continue;
        }
        StatusEntry *last = result.empty() ? nullptr : &result.back();
        if (kind == isc_arg_cstring) {
            // A counted string takes two slots, its length and then its pointer, because the text
            // need not end in a zero.
            const auto length = static_cast<qsizetype>(*p++);
            const char *text = reinterpret_cast<const char *>(*p++);
            if (last)
                last->texts << QString::fromLocal8Bit(text, length);
        } else if (kind == isc_arg_string || kind == isc_arg_interpreted) {
            const char *text = reinterpret_cast<const char *>(*p++);
            if (last)
                last->texts << QString::fromLocal8Bit(text);
        } else if (kind == isc_arg_number) {
            if (last)
                last->numbers.push_back(static_cast<long>(*p));
            ++p;
        } else {
            // Argument kinds not read here still take one value slot, which is skipped so the walk
            // stays in step.
            ++p;
        }
    }
    return result;
}

const StatusEntry *entry(const std::vector<StatusEntry> &all, long code)
{
    for (const StatusEntry &e : all)
        if (e.code == code)
            return &e;
    return nullptr;
}

// The column names of the engine's key value text: ("MESSNR" = 'M1', "BAUNR" = 'B1').
QStringList keyColumns(const QString &keyValue)
{
    // Each match is a quoted name after "(" or "," and before " = "; a doubled quote inside it
    // stands for one, so ("A" = 1, "B""C" = 2) gives A and B"C.
    static const QRegularExpression column(QStringLiteral("[(,] *\"((?:[^\"]|\"\")+)\" = "));
    QStringList result;
    for (auto it = column.globalMatch(keyValue); it.hasNext();)
        result << it.next().captured(1).replace(QLatin1String("\"\""), QLatin1String("\""));
    return result;
}

// The column of the engine's validation text: "TABLE"."COLUMN".
QString lastIdentifier(const QString &qualified)
{
    // Takes the part after the last quoted dot and strips a leading or trailing quote: "T"."COL"
    // gives COL, and an unqualified "COL" gives COL too.
    QString name = qualified.section(QLatin1String("\".\""), -1);
    if (name.startsWith(u'"'))
        name.remove(0, 1);
    if (name.endsWith(u'"'))
        name.chop(1);
    return name;
}

}  // namespace

Error Error::fromStatus(const ISC_STATUS *status, const QString &context)
{
    const ClientApi &fb = api();
    const std::vector<StatusEntry> all = entries(status);
    std::vector<long> codes;
    for (const StatusEntry &e : all)
        codes.push_back(e.code);
    QStringList lines;
    if (!context.isEmpty())
        lines << context;
    const auto has = [&all](long code) { return entry(all, code) != nullptr; };
    // What users meet while editing rows is said in the program's own words (the client
    // library's texts are English); the callers that know the fields name them.
    QStringList columns;
    // Only the first check that matches gives the message, so a status holding both a lock
    // conflict and a unique-key code reads as the conflict and names no columns.
    if (has(isc_lock_conflict) || has(isc_deadlock) || has(isc_update_conflict) || has(isc_lock_timeout)) {
        lines << QStringLiteral("Der Datensatz wird gerade in einem anderen Programm bearbeitet.");
    } else if (has(isc_unique_key_violation) || has(isc_no_dup)) {
        if (const StatusEntry *key = entry(all, isc_idx_key_value); key && !key->texts.isEmpty())
            columns = keyColumns(key->texts.front());
        lines << (columns.isEmpty()
                      ? QStringLiteral("Ein Datensatz mit denselben Werten ist schon vorhanden.")
                      : QStringLiteral("Ein Datensatz mit denselben Werten in %1 ist schon vorhanden.")
                            .arg(columns.join(QStringLiteral(", "))));
    } else if (has(isc_string_truncation)) {
        const StatusEntry *limits = entry(all, isc_trunc_limits);
        // The second number is shown as the text's length and the first as the allowed maximum;
        // without exactly two numbers the message names no lengths.
        lines << (limits && limits->numbers.size() == 2
                      ? QStringLiteral("Ein Text ist zu lang (%1 Zeichen, höchstens %2 erlaubt).")
                            .arg(limits->numbers[1])
                            .arg(limits->numbers[0])
                      : QStringLiteral("Ein Text ist zu lang für sein Feld."));
    } else if (const StatusEntry *invalid = entry(all, isc_not_valid);
               invalid && invalid->texts.size() == 2 && invalid->texts[1] == QLatin1String("*** null ***")) {
        // A validation failure counts as a missing value only when its second text reports null;
        // it also fills columns, which valueRequired needs.
        columns << lastIdentifier(invalid->texts[0]);
        lines << QStringLiteral("Feld '%1' muss einen Wert haben.").arg(columns.front());
    } else {
        char buffer[1024];
        const ISC_STATUS *walker = status;
        // Each call writes the next message into the buffer and moves walker past it, returning
        // zero once the vector is used up.
        while (fb.interpret(buffer, sizeof buffer, &walker) > 0)
            lines << QString::fromLocal8Bit(buffer);
    }
    const int sqlCode = static_cast<int>(fb.sqlcode(status));
    // The first code becomes gdsCode, or zero for a vector without codes.
    return Error(lines.join('\n'), sqlCode, codes.empty() ? 0 : codes.front(), codes, columns);
}

bool Error::uniqueKeyViolated() const
{
    return hasGdsCode(isc_unique_key_violation) || hasGdsCode(isc_no_dup);
}

bool Error::valueRequired() const
{
    return hasGdsCode(isc_not_valid) && !columns_.isEmpty();
}

bool Error::hasGdsCode(long code) const
{
    return std::find(gdsCodes_.begin(), gdsCodes_.end(), code) != gdsCodes_.end();
}

bool Error::connectionLost() const
{
    static const long lost[] = {isc_network_error, isc_net_read_err, isc_net_write_err,
                                isc_lost_db_connection, isc_conn_lost, isc_shutdown,
                                isc_att_shutdown, isc_shutinprog, isc_bad_db_handle};
    for (long c : lost)
        if (hasGdsCode(c))
            return true;
    return false;
}

}  // namespace firebird
