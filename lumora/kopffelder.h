#pragma once
// The order header that the evaluation windows show above their charts.
#include <QWidget>

namespace firebird {
class Dataset;
}

// Fills the window's header edits (found by their names) with the current order row of
// `auftrag`: texts as they are, dates in their display format, numbers in the header's display
// formats; empty without a row, for a null value, or when `auftrag` is null. Edits the window
// does not have are left out.
void KopffelderAnzeigen(QWidget *fenster, firebird::Dataset *auftrag);
