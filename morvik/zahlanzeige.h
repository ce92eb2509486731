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

// A manual set-point edit: shows its value with the decimals of its display, but keeps a value
// set into it unrounded (only held within its range), so that the telegram and the settings
// round the value themselves. A value the operator types or steps replaces it; a typed "." is
// the decimal point, and a number typed beyond the range, above or below it, is held at the
// nearest bound, not refused keystroke by keystroke.
class TSollwertEdit : public platform::DecimalSpinBox {
    Q_OBJECT
public:
    explicit TSollwertEdit(QWidget *parent = nullptr);

    double value() const;
    void setValue(double value);

    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &input) const override;

private:
    // The text without prefix, suffix and the blanks around it.
    QString ohneRahmen(const QString &text) const;
    // The number of a text as the edit shows it (prefix, suffix and grouping left out).
    std::optional<double> zahl(const QString &text) const;

    double wert_ = 0;
    bool genau_ = false;
    bool setzen_ = false;
};
