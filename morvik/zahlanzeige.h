#pragma once
// A read-only number field of the controller window: holds a value and shows it in a display
// format of the form ",0.00 mA;-,0.00 mA" ("," groups thousands, each "0" after the point is a
// decimal place, text around the digits is shown as it stands, the part after ";" is the form
// for negative values). The separators follow the program-wide decimal separator.
#include <QLineEdit>
#include <QString>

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
