#include "firebird/error.h"

#include <iberror.h>

#include <algorithm>

#include "firebird/client.h"

namespace firebird {

Error::Error(const QString &message, int sqlCode, long gdsCode, std::vector<long> gdsCodes)
    : std::runtime_error(message.toStdString()),
      message_(message),
      sqlCode_(sqlCode),
      gdsCode_(gdsCode),
      gdsCodes_(std::move(gdsCodes))
{
    if (gdsCodes_.empty() && gdsCode_ != 0)
        gdsCodes_.push_back(gdsCode_);
}

Error Error::fromStatus(const ISC_STATUS *status, const QString &context)
{
    const ClientApi &fb = api();
    // The GDS codes: every isc_arg_gds entry of the vector.
    std::vector<long> codes;
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(*p));
        if (kind == isc_arg_cstring)
            p += 2;
        else
            p += 1;
    }
    QStringList lines;
    if (!context.isEmpty())
        lines << context;
    const auto has = [&codes](long code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    if (has(isc_lock_conflict) || has(isc_deadlock) || has(isc_update_conflict) || has(isc_lock_timeout)) {
        // A row another program holds: users meet it while editing, so in the program's own
        // words (the client library's texts are English).
        lines << QStringLiteral("Der Datensatz wird gerade in einem anderen Programm bearbeitet.");
    } else {
        char buffer[1024];
        const ISC_STATUS *walker = status;
        while (fb.interpret(buffer, sizeof buffer, &walker) > 0)
            lines << QString::fromLocal8Bit(buffer);
    }
    const int sqlCode = static_cast<int>(fb.sqlcode(status));
    return Error(lines.join('\n'), sqlCode, codes.empty() ? 0 : codes.front(), codes);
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
