#pragma once
// A number spin box that takes a typed "." as the decimal point. The edits show no thousands
// separator, so an operator who types a point means a decimal point, also where the program's
// decimal separator is the comma (in whose number format the point would group thousands and
// be dropped: "0.5" would become 5).
#include <QDoubleSpinBox>

namespace platform {

class DecimalSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString &text, int &pos) const override;

protected:
    // Turns each "." of a typed text into the decimal point of the box's number format.
    void pointAsDecimalPoint(QString &text) const;
};

}  // namespace platform
