#pragma once
// The controls of the order editor: a number editor bound to a nullable value with a display
// format and a value range, an on/off lamp, and the navigator bar over a data source.
#include <QAbstractSpinBox>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "udmhtrb.h"

class QToolButton;

// Formats a value with a display format of the form ",0.0 mA;-,0.0 mA": the digits with the
// decimals of the format and the program's decimal separator, then the text after the digits.
QString FormatMitEinheit(const QString &format, double value);

// A number editor. Shows its value in a display format of the form ",0.0 mA" (each "0" after the
// point a decimal place, the text after the digits shown as it stands), or a placeholder when it
// holds no value. A value set by the program is shown as it is, also outside the range; a value
// the user types or steps is held within the range (and emptied only when empty is allowed).
class TZahlEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TZahlEdit(QWidget *parent = nullptr);

    void setDisplayFormat(const QString &format);
    QString displayFormat() const { return format_; }
    int decimals() const { return decimals_; }
    void setPlaceholder(const QString &text);     // shown when empty
    void setRange(double minimum, double maximum);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    void setMinimum(double v) { min_ = v; }
    void setMaximum(double v) { max_ = v; }
    void setAllowEmpty(bool on) { allowEmpty_ = on; }
    bool allowEmpty() const { return allowEmpty_; }
    // Read-only editors are also disabled and skipped by the tab key.
    void setNurAnzeige(bool on);

    std::optional<double> value() const { return value_; }
    // Sets the value without range check and without the change signal.
    void setValue(std::optional<double> v);
    // Takes over what the user typed (as on Enter or leaving the editor).
    void uebernehmen();
    // The value as the user would enter it: held within the range, rounded to the decimals,
    // emptied only when allowed; then shown and reported by wertEingegeben.
    void eingeben(std::optional<double> v);

    void stepBy(int steps) override;

signals:
    // The user changed the value (typed and confirmed, or stepped).
    void wertEingegeben();

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    QString anzeigeText() const;
    void zeigen();

    QString format_;
    QString suffix_;
    QString placeholder_;
    int decimals_ = 0;
    double min_ = -1e9;
    double max_ = 1e9;
    bool allowEmpty_ = false;
    bool getippt_ = false;
    std::optional<double> value_;
};

// An on/off lamp: a disc in its colour when lit, in the colour of the window face when not.
class TLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ lit WRITE setLit)
public:
    explicit TLed(QWidget *parent = nullptr);
    bool lit() const { return lit_; }
    void setLit(bool on);
    QColor onColor() const { return farbe_; }
    void setOnColor(const QColor &c);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool lit_ = false;
    QColor farbe_ = Qt::red;
};

// The navigator bar: buttons for the usual dataset actions of a data source. Each click calls
// BeforeAction (which may clear the flag to stop the navigator's own action), performs its own
// action while the flag stands, then calls AfterAction. BeforeAction and the own action run only
// while the navigator is bound to an open data source; AfterAction runs after every click. An
// error of an action is shown in the error box and ends the click.
class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Btn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbCopy, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
               nbCalculate, nbClose, nbCount };

    explicit TDBNavigator(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return source_; }
    QToolButton *button(Btn b) const { return buttons_[size_t(b)]; }
    // Runs a click of the button as the user would (also when the button is disabled).
    void click(Btn b);
    // Enables the buttons after the dataset's state.
    void aktualisieren();

    std::function<void(Btn, bool &)> BeforeAction;
    std::function<void(Btn)> AfterAction;
    // Called before the own post action: the bound controls write what they hold.
    std::function<void()> UpdateRecord;

private:
    void eigeneAktion(Btn b);
    void kopieren();

    QPointer<TDataSource> source_;
    std::array<QToolButton *, nbCount> buttons_{};
    QList<QMetaObject::Connection> verbindungen_;
};
