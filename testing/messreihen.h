#pragma once
// Measurement rows in bulk, as controllers store them over weeks: every column of a record
// filled with values that change from row to row, the rows of several orders side by side in
// the order of their record numbers (lines recording at the same time share the table's pages).
#include <QList>

namespace firebird {
class Database;
}

namespace testing_support {

// Stores records von .. von + anzahl - 1 of each of the orders, record by record across the
// orders, in one transaction. Throws firebird::Error.
void messreihenSchreiben(firebird::Database &db, const QList<int> &auftragkeys, int von, int anzahl);

}  // namespace testing_support
