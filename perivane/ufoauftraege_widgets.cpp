/*
 * The order editor's controls. TZahlEdit keeps its value in an optional, apart from the shown
 * text: typed text is parsed only when editing finishes and only if the user actually typed, then
 * eingeben rounds and clamps it and is the only place that emits wertEingegeben. TLed paints a
 * disc. TDBNavigator builds one button per Btn, enables the buttons again on the dataset's state,
 * scroll and reset signals, and routes each click through BeforeAction, its own dataset action and
 * AfterAction.
 */
#include "ufoauftraege_widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <cmath>

#include "firebird/dataset.h"
#include "firebird/format.h"
#include "firebird/value.h"
#include "platform/application.h"
#include "udmhtrb.h"

namespace {

struct Format {
    int decimals = 0;
    QString suffix;
};

// Only the part before the first ';' counts. The leading run of ',', '#', '0' and '.' is the
// number and the rest is the suffix; the decimals are the zeros after the point, so ',0.0 mA'
// gives 1 decimal and the suffix ' mA'.
Format formatLesen(const QString &format)
{
    Format f;
    const QString teil = format.section(QLatin1Char(';'), 0, 0);
    int ende = 0;
    while (ende < teil.size() && QStringLiteral(",#0.").contains(teil[ende]))
        ++ende;
    f.suffix = teil.mid(ende);
    const QString zahl = teil.left(ende);
    const int punkt = zahl.indexOf(QLatin1Char('.'));
    f.decimals = punkt < 0 ? 0 : int(zahl.mid(punkt + 1).count(QLatin1Char('0')));
    return f;
}

}  // namespace

QString FormatMitEinheit(const QString &format, double value)
{
    const Format f = formatLesen(format);
    // The number pattern is rebuilt without the grouping comma: 2 decimals give '0.00', which
    // firebird::formatFloat renders before the suffix.
    QString zahl = QStringLiteral("0");
    if (f.decimals > 0)
        zahl += QStringLiteral(".") + QString(f.decimals, QLatin1Char('0'));
    return firebird::formatFloat(zahl, value) + f.suffix;
}

// ---- TZahlEdit ----

TZahlEdit::TZahlEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // Keyboard tracking is off, and together with the getippt_ flag this lets the value change
    // only when editing finishes, not on each keystroke.
    setKeyboardTracking(false);
    setMinimumWidth(96);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { getippt_ = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, &TZahlEdit::uebernehmen);
    zeigen();
}

void TZahlEdit::setDisplayFormat(const QString &format)
{
    format_ = format;
    const Format f = formatLesen(format);
    suffix_ = f.suffix;
    decimals_ = f.decimals;
    zeigen();
}

void TZahlEdit::setPlaceholder(const QString &text)
{
    placeholder_ = text;
    zeigen();
}

void TZahlEdit::setRange(double minimum, double maximum)
{
    min_ = minimum;
    max_ = maximum;
}

void TZahlEdit::setNurAnzeige(bool on)
{
    setReadOnly(on);
    setEnabled(!on);
    setFocusPolicy(on ? Qt::NoFocus : Qt::WheelFocus);
    setButtonSymbols(on ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
}

QString TZahlEdit::anzeigeText() const
{
    if (!value_)
        return placeholder_;
    return FormatMitEinheit(format_, *value_);
}

void TZahlEdit::zeigen()
{
    lineEdit()->setText(anzeigeText());
    // Showing resets getippt_, so uebernehmen does not mistake a redisplayed value for user input.
    getippt_ = false;
}

void TZahlEdit::setValue(std::optional<double> v)
{
    value_ = v;
    zeigen();
}

void TZahlEdit::eingeben(std::optional<double> v)
{
    // Empty input keeps the old value unless empty is allowed.
    if (!v && !allowEmpty_)
        v = value_;
    if (v) {
        // The value is rounded to the format's decimals before it is clamped: 123.456 with 1
        // decimal and range 0..100 becomes 123.5, then 100.
        const double f = std::pow(10.0, decimals_);
        double x = std::round(*v * f) / f;
        x = std::clamp(x, min_, max_);
        v = x;
    }
    // The signal fires only on a real change, so entering the same value again, or an empty value
    // that is refused, stays silent.
    const bool anders = v != value_;
    setValue(v);
    if (anders)
        emit wertEingegeben();
}

void TZahlEdit::uebernehmen()
{
    // Without typing, such as when focus merely leaves the editor, the shown formatted text is not
    // parsed again.
    if (!getippt_)
        return;
    QString t = lineEdit()->text().trimmed();
    const QString s = suffix_.trimmed();
    // The unit suffix is removed before parsing, so '12 mA' becomes '12'.
    if (!s.isEmpty() && t.endsWith(s))
        t.chop(s.size());
    t = t.trimmed();
    // Cleared text, or the untouched placeholder, means empty; eingeben then keeps the old value
    // unless empty is allowed.
    if (t.isEmpty() || t == placeholder_.trimmed()) {
        eingeben(std::nullopt);
        zeigen();
        return;
    }
    double x = 0;
    // Text that cannot be parsed is dropped and the last value is shown again.
    if (!firebird::parseNumber(t, &x)) {
        zeigen();
        return;
    }
    eingeben(x);
    zeigen();
}

void TZahlEdit::stepBy(int steps)
{
    if (isReadOnly())
        return;
    // Stepping from empty starts at 0 held within the range, and each step adds 1 whatever the
    // decimals; eingeben then rounds and clamps, so range 5..10, empty, one step up gives 6.
    const double basis = value_ ? *value_ : std::clamp(0.0, min_, max_);
    eingeben(std::clamp(basis, min_, max_) + steps);
}

QAbstractSpinBox::StepEnabled TZahlEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State TZahlEdit::validate(QString &, int &) const
{
    // Every text is accepted while typing, because checking happens in uebernehmen; the editor
    // never blocks a keystroke.
    return QValidator::Acceptable;
}


// ---- TLed ----

TLed::TLed(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void TLed::setLit(bool on)
{
    // Repaints only on a real change.
    if (lit_ == on)
        return;
    lit_ = on;
    update();
}

void TLed::setOnColor(const QColor &c)
{
    farbe_ = c;
    update();
}

void TLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(lit_ ? farbe_ : palette().color(QPalette::Window));
    // The disc is inset by one pixel so the antialiased outline stays inside the 16x16 widget.
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

// ---- TDBNavigator ----

namespace {

struct Knopf {
    const char *name;
    const char *symbol;
    const char *hint;
};

// Indexed by Btn, so the order of these entries must match the enum.
const Knopf kKnoepfe[TDBNavigator::nbCount] = {
    {"nbFirst", "|<", "Erster Datensatz"},
    {"nbPrior", "<", "Vorheriger Datensatz"},
    {"nbNext", ">", "Nächster Datensatz"},
    {"nbLast", ">|", "Letzter Datensatz"},
    {"nbInsert", "+", "Neuer Datensatz"},
    {"nbCopy", "++", "Datensatz kopieren"},
    {"nbDelete", "-", "Datensatz löschen"},
    {"nbEdit", "✎", "Bearbeiten"},
    {"nbPost", "✓", "Speichern"},
    {"nbCancel", "✗", "Abbrechen"},
    {"nbRefresh", "↻", "Neu laden"},
    {"nbCalculate", "=", "Werte berechnen"},
    {"nbClose", "⏏", "Formular schließen"},
};

}  // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    for (int i = 0; i < nbCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kKnoepfe[i].name));
        b->setText(QString::fromUtf8(kKnoepfe[i].symbol));
        b->setToolTip(QString::fromUtf8(kKnoepfe[i].hint));
        b->setMinimumSize(28, 24);
        lay->addWidget(b);
        buttons_[size_t(i)] = b;
        const Btn btn = static_cast<Btn>(i);
        // Each button calls click with its own Btn, which is the same path a programmatic click
        // takes.
        connect(b, &QToolButton::clicked, this, [this, btn] { click(btn); });
    }
    lay->addStretch();
    aktualisieren();
}

void TDBNavigator::setDataSource(TDataSource *source)
{
    for (const auto &c : verbindungen_)
        disconnect(c);
    verbindungen_.clear();
    source_ = source;
    if (source_) {
        firebird::Dataset *ds = source_->DataSet();
        verbindungen_ << connect(ds, &firebird::Dataset::stateChanged, this, &TDBNavigator::aktualisieren)
                      << connect(ds, &firebird::Dataset::afterScroll, this, &TDBNavigator::aktualisieren)
                      << connect(ds, &firebird::Dataset::rowsReset, this, &TDBNavigator::aktualisieren);
    }
    aktualisieren();
}

void TDBNavigator::aktualisieren()
{
    firebird::Dataset *ds = source_ ? source_->DataSet() : nullptr;
    const bool offen = ds && ds->isOpen();
    const bool browse = offen && ds->state() == firebird::DatasetState::Browse;
    const bool bearbeiten = offen && !browse;
    const bool leer = !offen || ds->isEmpty();
    // Moving, inserting, copying, deleting and editing need browse state; Post and Cancel need any
    // other open state; Close is always enabled.
    buttons_[nbFirst]->setEnabled(browse && !leer && !ds->bof());
    buttons_[nbPrior]->setEnabled(browse && !leer && !ds->bof());
    buttons_[nbNext]->setEnabled(browse && !leer && !ds->eof());
    buttons_[nbLast]->setEnabled(browse && !leer && !ds->eof());
    buttons_[nbInsert]->setEnabled(browse);
    buttons_[nbCopy]->setEnabled(browse && !leer);
    buttons_[nbDelete]->setEnabled(browse && !leer);
    buttons_[nbEdit]->setEnabled(browse && !leer);
    buttons_[nbPost]->setEnabled(bearbeiten);
    buttons_[nbCancel]->setEnabled(bearbeiten);
    buttons_[nbRefresh]->setEnabled(browse);
    buttons_[nbCalculate]->setEnabled(offen);
    buttons_[nbClose]->setEnabled(true);
}

void TDBNavigator::click(Btn b)
{
    try {
        if (source_ && source_->DataSet()->isOpen()) {
            bool weiter = true;
            if (BeforeAction)
                BeforeAction(b, weiter);
            // Checked again because BeforeAction may have closed the dataset, or the source may
            // have gone away.
            if (weiter && source_ && source_->DataSet()->isOpen())
                eigeneAktion(b);
        }
        // AfterAction runs even when BeforeAction stopped the action or no dataset is open, but
        // not when an action threw.
        if (AfterAction)
            AfterAction(b);
    } catch (const std::exception &e) {
        platform::showException(QString::fromUtf8(e.what()));
    }
    // The buttons are refreshed even after an error.
    aktualisieren();
}

void TDBNavigator::eigeneAktion(Btn b)
{
    firebird::Dataset *ds = source_->DataSet();
    const bool bearbeiten = ds->state() == firebird::DatasetState::Edit || ds->state() == firebird::DatasetState::Insert;
    switch (b) {
    case nbFirst:
        ds->first();
        break;
    case nbPrior:
        ds->prior();
        break;
    case nbNext:
        ds->next();
        break;
    case nbLast:
        ds->last();
        break;
    case nbInsert:
        // Insert and Refresh drop an unposted edit first instead of posting it.
        if (bearbeiten)
            ds->cancel();
        ds->insert();
        break;
    case nbCopy:
        kopieren();
        break;
    case nbDelete:
        // While a change is pending, Delete cancels that change rather than removing the row.
        if (bearbeiten)
            ds->cancel();
        else if (!ds->isEmpty())
            ds->remove();
        break;
    case nbEdit:
        if (!bearbeiten && !ds->isEmpty())
            ds->edit();
        break;
    case nbPost:
        if (bearbeiten) {
            // UpdateRecord lets the bound controls write their pending text into the fields before
            // the post.
            if (UpdateRecord)
                UpdateRecord();
            ds->post();
        }
        break;
    case nbCancel:
        ds->cancel();
        break;
    case nbRefresh:
        if (bearbeiten)
            ds->cancel();
        ds->fullRefresh();
        break;
    case nbCalculate:
    case nbClose:
    case nbCount:
        break;
    }
}

void TDBNavigator::kopieren()
{
    firebird::Dataset *ds = source_->DataSet();
    if (ds->isEmpty())
        return;
    // An unsaved edit is discarded first, so the copy takes the stored values.
    if (ds->state() != firebird::DatasetState::Browse)
        ds->cancel();
    std::vector<firebird::Value> werte;
    werte.reserve(size_t(ds->fieldCount()));
    for (int i = 0; i < ds->fieldCount(); ++i)
        werte.push_back(ds->field(i).value());
    // The new row appears to the bound controls at once with its copied values, so that no
    // reaction to the empty row changes it before the copy is complete.
    struct Melden {
        firebird::Dataset *ds;
        ~Melden()
        {
            emit ds->stateChanged();
            emit ds->fieldChanged(nullptr);
        }
    } melden{ds};
    // The dataset's signals are blocked during the insert and the filling. The blocker is released
    // before Melden's destructor runs, so state and fields are announced once, with the copy
    // complete.
    const QSignalBlocker still(ds);
    ds->insert();
    // Only fields still null after the insert take the copied value, so values the insert already
    // set are kept.
    for (int i = 0; i < ds->fieldCount(); ++i)
        if (ds->field(i).isNull())
            ds->field(i).setValue(werte[size_t(i)]);
}
