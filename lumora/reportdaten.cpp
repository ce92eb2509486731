/*
 * Lets the report engine read the program's database datasets. TReportDatenmenge forwards
 * navigation to a wrapped dataset and reads the fields of its current row, and ReportdatenAnmelden
 * installs a factory for it and the list of DMHTRB's datasets. The wrapper holds a reference, so
 * its dataset must outlive it.
 */
#include "reportdaten.h"

#include "firebird/dataset.h"
#include "firebird/format.h"
#include "udmhtrb.h"

bool TReportDatenmenge::isActive() const { return ds_.isOpen(); }
void TReportDatenmenge::open() { ds_.open(); }
void TReportDatenmenge::close() { ds_.close(); }

QStringList TReportDatenmenge::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < ds_.fieldCount(); ++i)
        names << ds_.field(i).fieldName();
    return names;
}

void TReportDatenmenge::first() { ds_.first(); }
void TReportDatenmenge::next() { ds_.next(); }
// An empty dataset counts as ended whatever its own eof reports, so a first/next/eof loop runs no
// rows.
bool TReportDatenmenge::eof() const { return ds_.isEmpty() || ds_.eof(); }

QString TReportDatenmenge::text(const QString &field) const
{
    if (!ds_.isOpen() || ds_.isEmpty())
        return {};
    firebird::Field *f = ds_.findField(field);
    return f && !f->isNull() ? f->displayText() : QString();
}

bool TReportDatenmenge::number(const QString &field, double *value) const
{
    if (!ds_.isOpen() || ds_.isEmpty())
        return false;
    firebird::Field *f = ds_.findField(field);
    if (!f || f->isNull())
        return false;
    try {
        const firebird::Value v = f->value();
        // Text or byte values count only when they parse as a number; dates become their double
        // value; any exception from the conversion means no number.
        if (v.kind() == firebird::Value::Kind::Text || v.kind() == firebird::Value::Kind::Bytes)
            return firebird::parseNumber(v.toText(), value);
        *value = v.kind() == firebird::Value::Kind::DateTime ? v.toDateTime() : v.toDouble();
        return true;
    } catch (...) {
        return false;
    }
}

QString TReportDatenmenge::formatted(const QString &field, const QString &format) const
{
    if (!ds_.isOpen() || ds_.isEmpty())
        return {};
    firebird::Field *f = ds_.findField(field);
    if (!f || f->isNull())
        return {};
    try {
        const firebird::Value v = f->value();
        // Only numbers take the format, e.g. ",0.0 mA"; texts, bytes and dates keep the field's
        // display text, as does a failing conversion.
        if (v.kind() == firebird::Value::Kind::Text || v.kind() == firebird::Value::Kind::Bytes ||
            v.kind() == firebird::Value::Kind::DateTime)
            return f->displayText();
        return firebird::formatFloatText(format, v.toDouble());
    } catch (...) {
        return f->displayText();
    }
}

void ReportdatenAnmelden()
{
    report::setDataSetAdapter([](QObject *o) -> std::unique_ptr<report::DataSet> {
        // Objects that are not database datasets get no adapter.
        if (auto *ds = qobject_cast<firebird::Dataset *>(o))
            return std::make_unique<TReportDatenmenge>(*ds);
        return nullptr;
    });
    report::setDataModuleProvider([] {
        QList<QObject *> datensaetze;
        // Read at each call, so before DMHTRB exists reports see no datasets.
        if (DMHTRB)
            datensaetze << &DMHTRB->Auftraege << &DMHTRB->Messdaten << &DMHTRB->PrintAuftrag << &DMHTRB->PrintMessdaten;
        return datensaetze;
    });
}
