#include "hintergrundfarben.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPair>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

QPalette hintergrund(QPalette p, const QColor &c, QPalette::ColorGroup g)
{
    for (QPalette::ColorRole r : {QPalette::Base, QPalette::Button, QPalette::Window})
        p.setColor(g, r, c);
    p.setColor(g, QPalette::Light, c.lighter(115));
    p.setColor(g, QPalette::Midlight, c.lighter(107));
    p.setColor(g, QPalette::Dark, c.darker(150));
    p.setColor(g, QPalette::Shadow, c.darker(300));
    return p;
}

namespace {

// The style of the two delayed-start edits draws their background in the colour kept on the
// widget (property "hintergrund"), so the blinking can read it back. A palette or style sheet
// set for each blink would give the edit a new palette each time, and the style would cache its
// frame once more under the new palette's key (a style sheet with a background even does so at
// every paint): Qt keeps part of each such entry, about 2 kB a blink over a start armed up to a
// week ahead. Here each colour has one palette, prepared once and drawn again and again.
class EditHintergrundStil : public QProxyStyle {
public:
    explicit EditHintergrundStil(QObject *eltern)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        setParent(eltern);
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override
    {
        const QVariant farbe = w ? w->property("hintergrund") : QVariant();
        if (farbe.isValid()) {
            const QColor c = farbe.value<QColor>();
            if (const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(opt); spin && cc == CC_SpinBox)
                return mitFarbeZeichnen(cc, *spin, c, p, w);
            if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(opt); combo && cc == CC_ComboBox)
                return mitFarbeZeichnen(cc, *combo, c, p, w);
        }
        QProxyStyle::drawComplexControl(cc, opt, p, w);
    }

private:
    template <typename Option>
    void mitFarbeZeichnen(ComplexControl cc, const Option &opt, const QColor &c, QPainter *p, const QWidget *w) const
    {
        p->fillRect(opt.rect, c);  // the corners outside the rounded frame
        Option o(opt);
        o.palette = palette(opt.palette, c);
        o.palette.setCurrentColorGroup(opt.palette.currentColorGroup());
        QProxyStyle::drawComplexControl(cc, &o, p, w);
    }

    // The edit's palette with the background in the colour, in every colour group. One per
    // palette of the edits and colour.
    const QPalette &palette(const QPalette &basis, const QColor &c) const
    {
        const auto schluessel = qMakePair(basis.cacheKey(), c.rgba());
        auto it = vorbereitet_.find(schluessel);
        if (it == vorbereitet_.end()) {
            if (vorbereitet_.size() >= 16)  // the edits' palette changed
                vorbereitet_.clear();
            it = vorbereitet_.insert(schluessel, hintergrund(basis, c));
        }
        return it.value();
    }

    mutable QHash<QPair<qint64, QRgb>, QPalette> vorbereitet_;
};

}  // namespace

void editFarbeSetzen(QWidget *w, const QColor &c)
{
    if (w->property("hintergrund").value<QColor>() == c)
        return;
    w->setProperty("hintergrund", c);
    w->update();
}

QColor editFarbe(const QWidget *w)
{
    const QVariant v = w->property("hintergrund");
    return v.isValid() ? v.value<QColor>() : QColor(Qt::white);
}

// The stop buttons' colours are one palette set once. A style sheet with a background copies the
// palette at every paint, and the style caches the button under each copy's key anew: Qt keeps
// about 3 kB for every paint of a stop button.
void stopknopfFarben(QPushButton *b)
{
    QPalette p = b->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool aus = g == QPalette::Disabled;
        p = hintergrund(p, aus ? QColor(224, 224, 224) : kRot, g);
        for (QPalette::ColorRole r : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            p.setColor(g, r, aus ? QColor(160, 160, 160) : kWeiss);
    }
    b->setStyleSheet(QString());
    b->setPalette(p);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
}

void startEditsEinrichten(QWidget *fenster, std::initializer_list<QWidget *> edits)
{
    auto *stil = new EditHintergrundStil(fenster);
    for (QWidget *e : edits) {
        e->setStyleSheet(QString());
        e->setStyle(stil);
        // The text field lets the edit's background show.
        if (auto *feld = e->findChild<QLineEdit *>()) {
            QPalette p = feld->palette();
            p.setColor(QPalette::Base, Qt::transparent);
            feld->setPalette(p);
        }
        editFarbeSetzen(e, kWeiss);
    }
}
