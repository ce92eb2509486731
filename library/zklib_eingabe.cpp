#include "zklib_eingabe.h"
#include "zklib_keyboard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <algorithm>

#include "comport.h"
#include "platform/windowframe.h"
#include "zklib_delay.h"
#include "zklib_logging.h"
#include "zklib_msg.h"

TFoEingabe *FoEingabe = nullptr;

namespace {

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;

QIcon crossIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
    return QIcon(pm);
}

QIcon tickIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 160, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF pts[] = {QPointF(2, 9), QPointF(6, 13), QPointF(14, 3)};
    p.drawPolyline(pts, 3);
    return QIcon(pm);
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry,
                        const QIcon &icon)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setIcon(icon);
    b->setLayoutDirection(Qt::RightToLeft);  // the symbol right of the caption
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);  // Enter goes to the dialog's default button, not the focused one
    return b;
}

// The label shows HTML: a CR LF line break becomes "<BR>".
QString labelText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
    return t;
}

// Processes pending events and frees the dialog when the call ends, also on a failure.
struct DialogGuard {
    TFoEingabe *dialog;
    ~DialogGuard()
    {
        QCoreApplication::processEvents();
        delete dialog;
    }
};

}  // namespace

TFoEingabe::TFoEingabe(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FoEingabe"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);
    resize(472, 154);
    // Smallest outer size 476 x 120 with a tool-window frame of 2 pixels at each side and a
    // 24-pixel caption bar.
    setMinimumSize(476 - 4, 120 - 26);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::RichText);  // "<BR>" breaks the line, other tags take effect too
    Label1->move(11, 10);
    Label1->setAttribute(Qt::WA_TranslucentBackground);

    Warnschild = new QLabel(this);
    Warnschild->setObjectName(QStringLiteral("Warnschild"));
    Warnschild->setGeometry(15, 10, 48, 64);
    Warnschild->setPixmap(MsgPicture(0));
    Warnschild->hide();

    ESCBtn = makeButton(this, "ESCBtn", QStringLiteral("Abbruch"), QRect(213, 113, 119, 35), crossIcon());
    OKBtn = makeButton(this, "OKBtn", QStringLiteral("OK"), QRect(340, 113, 119, 35), tickIcon());
    connect(ESCBtn, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kResultOk); });
    setDefaultButton(OKBtn);

    StrEdit = new QLineEdit(this);
    StrEdit->setObjectName(QStringLiteral("StrEdit"));
    ValEdit = new QLineEdit(this);
    ValEdit->setObjectName(QStringLiteral("ValEdit"));
    connect(ValEdit, &QLineEdit::textChanged, this, [this] { ValEditChange(); });
    Auswahlliste = new QListWidget(this);
    Auswahlliste->setObjectName(QStringLiteral("Auswahlliste"));
    connect(Auswahlliste, &QListWidget::itemDoubleClicked, this, [this] { AuswahllisteDblClick(); });
    BCReader = new TComPort(this);
    BCReader->setObjectName(QStringLiteral("BCReader"));
    BCReader->setPortName(QStringLiteral("COM1"));
    BCReader->SetBaudRate(br9600);
    BCReader->setDataBits(QSerialPort::Data8);
    BCReader->setParity(QSerialPort::NoParity);
    BCReader->setStopBits(QSerialPort::OneStop);
    BCReader->SetFlowControl(fcNone);
    BCReader->StoredProps = spBasic;
    connect(BCReader, &QSerialPort::readyRead, this, [this] { BCReaderRxChar(); });

    // The dialog sees keys before its controls.
    for (QWidget *w : {static_cast<QWidget *>(ESCBtn), static_cast<QWidget *>(OKBtn), static_cast<QWidget *>(StrEdit),
                       static_cast<QWidget *>(ValEdit), static_cast<QWidget *>(Auswahlliste)})
        w->installEventFilter(this);

    FormCreate();
}

TFoEingabe::~TFoEingabe()
{
    if (FoEingabe == this)
        FoEingabe = nullptr;
}

void TFoEingabe::FormCreate()
{
    StrEdit->hide();
    Auswahlliste->hide();
    ValEdit->hide();
    firstActivation_ = true;
}

void TFoEingabe::setDefaultButton(QPushButton *button)
{
    OKBtn->setDefault(button == OKBtn);
    ESCBtn->setDefault(button == ESCBtn);
}

void TFoEingabe::showEvent(QShowEvent *event)
{
    if (firstActivation_) {
        // Centred on the screen when shown, in its designed size.
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
        }
    }
    QDialog::showEvent(event);
    FormActivate();
}

void TFoEingabe::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFoEingabe::FormActivate()
{
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    FoEingabe = this;

    Label1->adjustSize();  // the label sizes itself to its text
    // A long text never makes the dialog wider than designed.
    int clientWidth = std::min(Label1->width() + 10, width());
    const int clientHeight = Label1->y() + Label1->height() + 60;
    const int buttonsWidth = ESCBtn->x() + ESCBtn->width() + OKBtn->width() + 30;
    if (clientWidth < buttonsWidth)
        clientWidth = buttonsWidth;
    resize(clientWidth, clientHeight);
    // A tool-window frame: the dialog keeps the size it has taken for its text.
    platform::setFixedFrameSize(this, size());
    // The buttons stand 10 pixels above the bottom edge, below the text, also when the text
    // makes the dialog taller than designed.
    OKBtn->move(OKBtn->x(), height() - OKBtn->height() - 10);
    ESCBtn->move(ESCBtn->x(), height() - ESCBtn->height() - 10);

    // Move the whole window into the screen: top, left, then right and bottom edge.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const QRect fg = frameGeometry();
        int left = fg.left();
        int top = fg.top();
        if (top < 0)
            top = 0;
        if (left < 0)
            left = 0;
        if (left + fg.width() > s.width())
            left = s.width() - fg.width();
        if (top + fg.height() > s.height())
            top = s.height() - fg.height();
        move(pos() + QPoint(left - fg.left(), top - fg.top()));
    }
    update();
    raise();
    activateWindow();
}

bool TFoEingabe::StrEditKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    // The controls never act on Enter and Escape themselves; the default and the cancel button
    // still take them.
    if (key == Qt::Key_Escape) {
        if (ESCBtn->isVisible())
            ESCBtn->click();
    } else {
        QPushButton *def = OKBtn->isDefault() ? OKBtn : (ESCBtn->isDefault() ? ESCBtn : nullptr);
        if (def && def->isVisible() && def->isEnabled())
            def->click();
    }
    return true;
}

bool TFoEingabe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->modifiers() == Qt::NoModifier || ke->modifiers() == Qt::KeypadModifier)
            if (StrEditKeyDown(ke->key()))
                return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFoEingabe::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) &&
        StrEditKeyDown(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFoEingabe::paintEvent(QPaintEvent *event)
{
    // No port is configured: the bar-code reader stays closed and unheard.
    if (BCReader->isOpen()) {
        BCReader->clear();
        BCReader->close();
    }
    disconnect(BCReader, &QSerialPort::readyRead, this, nullptr);
    QDialog::paintEvent(event);
}

void TFoEingabe::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);  // the close box answers no
}

void TFoEingabe::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFoEingabe::FormClose()
{
    CloseKeyboard();  // with the keyboard switched off (the programs' standard) nothing happens
    if (BCReader->isOpen())
        BCReader->close();
    if (FoEingabe == this)
        FoEingabe = nullptr;
}

// The input modes (text, value, selection list, bar-code reader) are not built: their
// controls stay hidden and these handlers do nothing the three kinds of prompt could see.
void TFoEingabe::ValEditChange()
{
    UpdateValueFormat();
}

void TFoEingabe::UpdateValueFormat()
{
}

void TFoEingabe::AuswahllisteDblClick()
{
    if (Auswahlliste->isVisible() && Auswahlliste->currentItem())
        done(kResultOk);
}

void TFoEingabe::BCReaderRxChar()
{
    BCReader->readAll();
}

bool AskQuestion(const QString &text)
{
    QCoreApplication::processEvents();
    DialogGuard guard{new TFoEingabe()};
    TFoEingabe *d = guard.dialog;
    d->setWindowTitle(Translate(QStringLiteral("Frage"), true));
    d->setDefaultButton(d->OKBtn);
    d->ESCBtn->setText(Translate(QStringLiteral("&Nein"), true));
    d->OKBtn->setText(Translate(QStringLiteral("&Ja"), true));
    d->Label1->setText(labelText(text));
    d->OKBtn->setFocus();
    WriteLog(QStringLiteral("DLG"), d->windowTitle() + u' ' + text);
    return d->exec() == kResultOk;
}

bool AskWarning(const QString &text)
{
    QCoreApplication::processEvents();
    DialogGuard guard{new TFoEingabe()};
    TFoEingabe *d = guard.dialog;
    d->setWindowTitle(Translate(QStringLiteral("Achtung"), true));
    d->setDefaultButton(d->ESCBtn);  // Enter answers no
    d->ESCBtn->setText(Translate(QStringLiteral("&Nein"), true));
    d->OKBtn->setText(Translate(QStringLiteral("&Ja"), true));
    d->Label1->setText(labelText(text));
    d->Label1->move(80, d->Label1->y());
    d->ESCBtn->setFocus();
    d->Warnschild->show();
    WriteLog(QStringLiteral("DLG"), d->windowTitle() + u' ' + text);
    return d->exec() == kResultOk;
}

void ShowNote(const QString &text)
{
    DialogGuard guard{new TFoEingabe()};
    TFoEingabe *d = guard.dialog;
    d->setWindowTitle(Translate(QStringLiteral("Hinweis"), true));
    d->ESCBtn->hide();
    d->setDefaultButton(d->OKBtn);
    d->OKBtn->setText(Translate(QStringLiteral("&Weiter"), true));
    d->Label1->setText(labelText(text));
    d->OKBtn->setFocus();
    WriteLog(QStringLiteral("DLG"), d->windowTitle() + u' ' + text);
    d->exec();
}
