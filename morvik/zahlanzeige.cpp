#include "zahlanzeige.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>
#include <cmath>

#include "zklib_str.h"

namespace {

bool istZahlzeichen(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

QString abschnittFormatieren(const QString &abschnitt, double betrag, bool minus)
{
    qsizetype anfang = 0;
    while (anfang < abschnitt.size() && !istZahlzeichen(abschnitt[anfang]))
        ++anfang;
    qsizetype ende = anfang;
    while (ende < abschnitt.size() && istZahlzeichen(abschnitt[ende]))
        ++ende;
    const QString vorn = abschnitt.left(anfang);
    const QString zahl = abschnitt.mid(anfang, ende - anfang);
    const QString hinten = abschnitt.mid(ende);

    const bool gruppieren = zahl.contains(QLatin1Char(','));
    const qsizetype punkt = zahl.indexOf(QLatin1Char('.'));
    int stellen = 0;
    if (punkt >= 0)
        for (qsizetype i = punkt + 1; i < zahl.size(); ++i)
            if (zahl[i] == QLatin1Char('0') || zahl[i] == QLatin1Char('#'))
                ++stellen;

    QString text = QString::number(betrag, 'f', stellen);
    QString ganz = text, bruch;
    if (const qsizetype p = text.indexOf(QLatin1Char('.')); p >= 0) {
        ganz = text.left(p);
        bruch = text.mid(p + 1);
    }
    const QChar dezimal = DecimalSeparator;
    const QChar tausend = dezimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    if (gruppieren)
        for (qsizetype i = ganz.size() - 3; i > 0; i -= 3)
            ganz.insert(i, tausend);
    QString ergebnis = ganz;
    if (stellen > 0)
        ergebnis += dezimal + bruch;
    // Without a section of its own for negative values the sign goes in front of the digits.
    if (minus && ergebnis.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        ergebnis.prepend(QLatin1Char('-'));
    return vorn + ergebnis + hinten;
}

}  // namespace

QString ZahlFormatieren(const QString &format, double value)
{
    if (format.isEmpty())
        return QString::number(value);
    const QStringList abschnitte = format.split(QLatin1Char(';'));
    if (value < 0 && abschnitte.size() > 1)
        return abschnittFormatieren(abschnitte[1], -value, false);
    return abschnittFormatieren(abschnitte[0], std::fabs(value), value < 0);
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

TSollwertEdit::TSollwertEdit(QWidget *parent) : QDoubleSpinBox(parent)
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

void TSollwertEdit::punktAlsDezimalzeichen(QString &text) const
{
    // The edits show no thousands separator, so an operator who types a point means a
    // decimal point, also where the program's decimal separator is the comma.
    const QString dezimal = locale().decimalPoint();
    if (dezimal.size() == 1 && dezimal != QLatin1String("."))
        text.replace(QLatin1Char('.'), dezimal.at(0));
}

std::optional<double> TSollwertEdit::zahl(const QString &text) const
{
    QString t = ohneRahmen(text);
    punktAlsDezimalzeichen(t);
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
    punktAlsDezimalzeichen(text);
    const QValidator::State s = QDoubleSpinBox::validate(text, pos);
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
