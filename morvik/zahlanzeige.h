#pragma once
// A read-only number field of the controller window: holds a value and shows it in a display
// format of the form ",0.00 mA;-,0.00 mA" (each "0" after the point is a decimal place, text
// around the digits is shown as it stands, the part after ";" is the form for negative values),
// as the data fields show theirs: with the program-wide decimal separator, and without a
// thousands separator, so the "," groups nothing.
#include <optional>
#include <QLineEdit>
#include <QString>

#include "platform/decimalspinbox.h"

// Formats a value with such a display format.
QString ZahlFormatieren(const QString &format, double value);

class TZahlAnzeige : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat)
public:
    explicit TZahlAnzeige(QWidget *parent = nullptr);

    QString displayFormat() const { return format_; }
    void setDisplayFormat(const QString &format);
    double value() const { return value_; }
    // Sets the value and shows it in the display format.
    void setValue(double value);
    // Empties the field; its value reads 0.
    void leeren();

private:
    QString format_;
    double value_ = 0;
    bool hasValue_ = false;
};

// A manual set-point edit. It holds its value at the resolution the telegram carries of it (its
// decimals: tenths of °C, whole volts, thousandths of mA) and shows it with as many decimals as
// the value needs, at least `mindestStellen` (those of its display): what it shows is what is sent
// and what is saved. A value set into it (an order's) is held within its range (the nearest bound)
// and rounded to that resolution half to even, as the telegram rounds it. A typed "." is the
// decimal point. Typed input the edit cannot hold (beyond its range, more decimals than it
// carries) stays in the edit while it is typed; when the input ends it is refused: the edit shows
// its value from before again, and eingabeAbgelehnt names the input and what the edit takes.
// The value follows the typing when the input ends (Return, leaving the edit, interpretText).
class TSollwertEdit : public platform::DecimalSpinBox {
    Q_OBJECT
    Q_PROPERTY(int mindestStellen READ mindestStellen WRITE setMindestStellen)
public:
    explicit TSollwertEdit(QWidget *parent = nullptr);

    int mindestStellen() const { return mindestStellen_; }
    void setMindestStellen(int stellen);

    void setValue(double value);
    // The decimals the edit shows its value with.
    int angezeigteStellen() const { return stellenFuer(value(), mindestStellen_); }

    QString textFromValue(double value) const override;
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &input) const override;

signals:
    // eingabe: the text typed, with its unit; erlaubt: the range and the decimals the edit takes.
    void eingabeAbgelehnt(const QString &eingabe, const QString &erlaubt);

private:
    // The fewest decimals, at least `mindestens`, that show the value as the edit holds it.
    int stellenFuer(double value, int mindestens) const;
    // The text without prefix, suffix and the blanks around it.
    QString ohneRahmen(const QString &text) const;
    // The number of a text as the edit shows it (prefix, suffix and grouping left out), whatever
    // its decimals.
    std::optional<double> zahl(const QString &text) const;

    int mindestStellen_ = 0;
    mutable QString abgelehnt_;  // the refused input whose message is on its way
};
