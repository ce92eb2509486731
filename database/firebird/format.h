#pragma once
// Display and edit formats of fields, in the notation of the original forms:
// numbers "#,##0.0000", "0.00"; dates "dd.mm.yyyy", "DD.MM.YY hh:mm:ss" ("mm" after an hour
// means minutes, "nn" is always minutes). Numbers use the program's decimal separator; the
// programs set no thousands separator, so "," in a number format groups nothing.
#include <QString>

#include "platform/datetime.h"

namespace firebird {

QString formatFloat(const QString &format, double value);
// A number in a display format with text around it and up to three sections
// "positive;negative;zero" (",0.0 °C;-,0.0 °C", ",0 mA"): the negative section shows the
// magnitude (its own text decides the sign), the zero section a value that rounds to zero with
// the first section's decimals.
QString formatFloatText(const QString &format, double value);
// An exact decimal: raw / 10^decimals with all its decimals, e.g. (12345, 4) -> "1,2345".
QString formatScaled(qint64 raw, int decimals);
// A floating-point number without format: up to 15 significant digits.
QString formatPlainFloat(double value);
// An empty format gives "dd.mm.yyyy" and, when the time is not midnight, " hh:nn:ss".
QString formatDateTime(const QString &format, TDateTime value);

}  // namespace firebird
