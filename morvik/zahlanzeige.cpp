#include "zahlanzeige.h"

#include <algorithm>
#include <cmath>

#include "firebird/format.h"

QString ZahlFormatieren(const QString &format, double value)
{
    return format.isEmpty() ? firebird::formatPlainFloat(value) : firebird::formatFloatText(format, value);
}

TZahlAnzeige::TZahlAnzeige(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TZahlAnzeige::setDisplayFormat(const QString &format)
{
    format_ = format;
    if (hasValue_)
        setText(ZahlFormatieren(format_, value_));
}

void TZahlAnzeige::setValue(double value)
{
    value_ = value;
    hasValue_ = true;
    setText(ZahlFormatieren(format_, value_));
}

void TZahlAnzeige::leeren()
{
    value_ = 0;
    hasValue_ = false;
    clear();
}

TSollwertEdit::TSollwertEdit(QWidget *parent) : platform::DecimalSpinBox(parent)
{
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!setzen_)
            genau_ = false;
    });
}

void TSollwertEdit::setValue(double value)
{
    wert_ = std::isnan(value) ? minimum() : std::clamp(value, minimum(), maximum());
    genau_ = true;
    setzen_ = true;
    QDoubleSpinBox::setValue(wert_);
    setzen_ = false;
}

double TSollwertEdit::value() const
{
    if (genau_)
        return wert_;
    // A number typed beyond the range counts as its bound even before the input has ended (a
    // click on a button that takes no focus).
    if (const std::optional<double> v = zahl(text()); v && (*v < minimum() || *v > maximum()))
        return std::clamp(*v, minimum(), maximum());
    return QDoubleSpinBox::value();
}

QString TSollwertEdit::ohneRahmen(const QString &text) const
{
    QString t = text;
    if (!prefix().isEmpty() && t.startsWith(prefix()))
        t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix()))
        t.chop(suffix().size());
    return t.trimmed();
}

std::optional<double> TSollwertEdit::zahl(const QString &text) const
{
    QString t = ohneRahmen(text);
    pointAsDecimalPoint(t);
    if (locale().groupSeparator() != locale().decimalPoint())
        t.remove(locale().groupSeparator());
    bool ok = false;
    const double v = locale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QValidator::State TSollwertEdit::validate(QString &text, int &pos) const
{
    const QValidator::State s = platform::DecimalSpinBox::validate(text, pos);
    if (s != QValidator::Invalid)
        return s;
    // Beyond the range: kept while typing, held at the bound when the input ends (fixup). A
    // minus typed first begins such a number also where the range has no negative values.
    // Anything else the spin box refuses (no number, too many decimals) stays refused.
    if (ohneRahmen(text) == QStringLiteral("-"))
        return QValidator::Intermediate;
    const std::optional<double> v = zahl(text);
    return (v && (*v < minimum() || *v > maximum())) ? QValidator::Intermediate : QValidator::Invalid;
}

void TSollwertEdit::fixup(QString &input) const
{
    const std::optional<double> v = zahl(input);
    if (v && (*v < minimum() || *v > maximum())) {
        input = prefix() + textFromValue(std::clamp(*v, minimum(), maximum())) + suffix();
        return;
    }
    QDoubleSpinBox::fixup(input);
}
