/*
 * Rewrites a typed point into the locale's one-character decimal separator before the normal
 * spin-box validation, so QDoubleSpinBox parses it as a decimal.
 */
#include "platform/decimalspinbox.h"

namespace platform {

void DecimalSpinBox::pointAsDecimalPoint(QString &text) const
{
    const QString decimal = locale().decimalPoint();
    if (decimal.size() == 1 && decimal != QLatin1String("."))
        text.replace(QLatin1Char('.'), decimal.at(0));
}

QValidator::State DecimalSpinBox::validate(QString &text, int &pos) const
{
    pointAsDecimalPoint(text);
    return QDoubleSpinBox::validate(text, pos);
}

}  // namespace platform
