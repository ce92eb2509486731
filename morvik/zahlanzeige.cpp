#include "zahlanzeige.h"

#include <algorithm>
#include <cmath>

#include "firebird/format.h"
#include "plclink.h"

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
    // The value changes when the input ends, not with each keystroke: a refused input goes back
    // to the value from before it.
    setKeyboardTracking(false);
}

void TSollwertEdit::setMindestStellen(int stellen)
{
    mindestStellen_ = std::max(0, stellen);
    setValue(value());
}

int TSollwertEdit::stellenFuer(double value, int mindestens) const
{
    int stellen = std::min(mindestens, decimals());
    for (double faktor = std::pow(10.0, stellen); stellen < decimals(); ++stellen, faktor *= 10)
        if (std::abs(value * faktor - std::round(value * faktor)) < 1e-6)
            break;
    return stellen;
}

void TSollwertEdit::setValue(double value)
{
    const double v = std::isnan(value) ? minimum() : std::clamp(value, minimum(), maximum());
    const long double faktor = std::pow(10.0L, decimals());
    QDoubleSpinBox::setValue(double(RoundHalfEven(static_cast<long double>(v) * faktor) / faktor));
}

QString TSollwertEdit::textFromValue(double value) const
{
    QString t = locale().toString(value, 'f', stellenFuer(value, mindestStellen_));
    if (!isGroupSeparatorShown() && std::abs(value) >= 1000.0)
        t.remove(locale().groupSeparator());
    return t;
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
    // A number beyond the range or with more decimals than the edit holds stays while it is
    // typed, and is refused with its reason when the input ends (fixup). A minus typed first
    // begins such a number. Anything else (no number) is not taken.
    if (ohneRahmen(text) == QStringLiteral("-"))
        return QValidator::Intermediate;
    return zahl(text) ? QValidator::Intermediate : QValidator::Invalid;
}

void TSollwertEdit::fixup(QString &input) const
{
    const std::optional<double> v = zahl(input);
    if (!v) {
        QDoubleSpinBox::fixup(input);
        return;
    }
    // Left as it is, the input is not taken: the edit shows its value from before. The reason
    // is given once, after the input has ended.
    const QString eingabe = ohneRahmen(input);
    if (abgelehnt_ == eingabe)
        return;
    abgelehnt_ = eingabe;
    const QString einheit = suffix().trimmed();
    const auto grenze = [this](double g) { return locale().toString(g, 'f', stellenFuer(g, 0)); };
    QString erlaubt = grenze(minimum()) + QStringLiteral(" bis ") + grenze(maximum()) + QLatin1Char(' ') + einheit +
                      QStringLiteral(", ");
    erlaubt += decimals() == 0   ? QStringLiteral("ohne Nachkommastellen")
               : decimals() == 1 ? QStringLiteral("höchstens 1 Nachkommastelle")
                                 : QStringLiteral("höchstens %1 Nachkommastellen").arg(decimals());
    auto *self = const_cast<TSollwertEdit *>(this);
    QMetaObject::invokeMethod(
        self,
        [self, eingabe, einheit, erlaubt] {
            self->abgelehnt_.clear();
            emit self->eingabeAbgelehnt(eingabe + QLatin1Char(' ') + einheit, erlaubt);
        },
        Qt::QueuedConnection);
}
