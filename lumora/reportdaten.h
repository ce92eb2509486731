#pragma once
// The program's datasets as the report engine reads them: installs the adapter from the
// database datasets to the engine's dataset view, and names the data module whose datasets
// reports can use (DMHTRB: Auftraege, Messdaten, PrintAuftrag, PrintMessdaten).
#include <memory>

#include "report/report.h"

namespace firebird {
class Dataset;
}

// The report engine's view of a database dataset (current row, display texts, numbers).
class TReportDatenmenge : public report::DataSet {
public:
    explicit TReportDatenmenge(firebird::Dataset &dataset) : ds_(dataset) {}
    bool isActive() const override;
    void open() override;
    void close() override;
    QStringList fieldNames() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    QString text(const QString &field) const override;
    bool number(const QString &field, double *value) const override;
    // Numbers in the display formats of the windows (",0.0 mA"); other fields as text.
    QString formatted(const QString &field, const QString &format) const override;

private:
    firebird::Dataset &ds_;
};

// Installs the adapter and the data-module list; repeated calls change nothing.
void ReportdatenAnmelden();
