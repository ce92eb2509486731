#pragma once
// Errors of the Firebird layer. Every failed client call becomes a firebird::Error holding the
// interpreted status text, the SQL code and the first GDS code of the status vector.
#include <ibase.h>

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace firebird {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message, int sqlCode = 0, long gdsCode = 0,
                   std::vector<long> gdsCodes = {}, QStringList columns = {});

    // Builds the error from a failed call's status vector (ISC_STATUS[20]); context goes first.
    static Error fromStatus(const ISC_STATUS *status, const QString &context = QString());

    QString message() const { return message_; }
    int sqlCode() const { return sqlCode_; }
    long gdsCode() const { return gdsCode_; }
    // All GDS codes of the status vector, outermost first.
    const std::vector<long> &gdsCodes() const { return gdsCodes_; }
    bool hasGdsCode(long code) const;
    // The columns the engine named in a refusal of values: the columns of a unique key that a
    // row would have repeated, or the column that must not be empty; empty for other errors.
    const QStringList &columns() const { return columns_; }
    // A row repeated the values of a unique key.
    bool uniqueKeyViolated() const;
    // A column that must have a value got none.
    bool valueRequired() const;
    // True when the connection is gone (network failure, server shut down, attachment lost):
    // the caller has to connect again before the next call.
    bool connectionLost() const;

private:
    QString message_;
    int sqlCode_;
    long gdsCode_;
    std::vector<long> gdsCodes_;
    QStringList columns_;
};

}  // namespace firebird
