/*
 * Shows short error, information and system messages in one shared window that is created on first
 * use and then only shown and hidden. Each Show function stops the hide timer, fills the picture,
 * gradient header and text through setMessage, shows and raises the window, keeps an open question
 * above it, and logs the text with WriteLog. Error and info messages then start the hide timer
 * unless kept or pinned on top. When the timer fires, Timer1Timer hides the window and shows the
 * stored system note again, so a system note comes back after each timed message.
 */
#include "zklib_msg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "platform/threadedtimer.h"
#include "zklib_delay.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_logging.h"
#include "zklib_str.h"

TFoMsg *FoMsg = nullptr;
QString PendingSystemText;
// Display time in milliseconds; StartTimer uses it as the hide timer's interval.
int Fehlermeldezeit = 2000;
int FehlerAnzeige_X = 0;
int FehlerAnzeige_Y = 0;
int FehlerAnzeige_X1 = 0;
int FehlerAnzeige_X2 = 0;

namespace {

const QColor kCream(255, 251, 240);
// The client area plus a 4-pixel border on each side gives a fixed window of 747 x 199 pixels.
constexpr int kClientWidth = 739;
constexpr int kClientHeight = 191;
constexpr int kBorder = 4;

bool g_settingsRead = false;

}  // namespace

bool SetMessageSettingsRead(bool read)
{
    // std::exchange returns the old flag; passing false makes the next InitMessageSettings read
    // the section again.
    return std::exchange(g_settingsRead, read);
}

void InitMessageSettings()
{
    if (g_settingsRead)
        return;
    // The flag is set before reading, so a read that throws partway is not retried until the flag
    // is reset.
    g_settingsRead = true;
    const QString P = QStringLiteral("PROGRAMM");
    Fehlermeldezeit = ReadIniInteger(P, QStringLiteral("Fehlermeldezeit"), 2000);
    FehlerAnzeige_X = ReadIniInteger(P, QStringLiteral("FehlerAnzeige_X"), 0);
    FehlerAnzeige_Y = ReadIniInteger(P, QStringLiteral("FehlerAnzeige_Y"), 0);
    FehlerAnzeige_X1 = ReadIniInteger(P, QStringLiteral("FehlerAnzeige_X1"), 0);
    FehlerAnzeige_X2 = ReadIniInteger(P, QStringLiteral("FehlerAnzeige_X2"), 0);
}

namespace {

void createWindow()
{
    if (FoMsg)
        return;
    // The settings must be read before construction, because the constructor's PlaceWindow(0) uses
    // FehlerAnzeige_X and FehlerAnzeige_Y.
    InitMessageSettings();
    FoMsg = new TFoMsg();  // kept to the end of the program, only shown and hidden
}

void raisePrompt()
{
    // A message never covers an open question.
    if (FoEingabe) {
        FoEingabe->raise();
        FoEingabe->activateWindow();
    }
}

void processEvents()
{
    QCoreApplication::processEvents();
}

QString convertBreaks(const QString &text)
{
    // "<BR>" becomes CR LF here; setMessage turns CR LF into LF for the label. For example,
    // "a<BR>b" is logged as "a\r\nb" and shown as two lines.
    return ReplaceAllText(text, QStringLiteral("<BR>"), QStringLiteral("\r\n"));
}

void drawHand(QPainter &p)
{
    // Drawn in the 48 x 64 pixmap's coordinates. Finger i spans from ftop[i] down to y 34, which
    // overlaps the palm's top edge at y 30; the first finger, for example, is 22 high.
    p.setPen(QPen(QColor(120, 0, 0), 1.5));
    p.setBrush(QColor(220, 0, 0));
    // palm
    p.drawRoundedRect(QRectF(9, 30, 30, 26), 6, 6);
    // four fingers and the thumb
    const double fx[] = {10, 17, 24, 31};
    const double ftop[] = {12, 6, 5, 10};
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(fx[i], ftop[i], 6.5, 34 - ftop[i]), 3, 3);
    p.save();
    // The thumb is rotated 35 degrees counter-clockwise around the palm's right edge at (39, 40).
    p.translate(39, 40);
    p.rotate(-35);
    p.drawRoundedRect(QRectF(-3, -16, 7, 18), 3, 3);
    p.restore();
}

void drawExclamation(QPainter &p)
{
    p.setPen(QPen(QColor(140, 110, 0), 1.5));
    p.setBrush(QColor(255, 220, 0));
    QPainterPath bar;
    bar.moveTo(16, 6);
    bar.lineTo(32, 6);
    bar.lineTo(28, 42);
    bar.lineTo(20, 42);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QRectF(18, 47, 12, 12));
}

void drawQuestion(QPainter &p)
{
    p.setPen(QPen(QColor(0, 150, 0), 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: the arc starts at 160 degrees and runs 250
    // degrees clockwise.
    p.drawArc(QRectF(12, 6, 24, 24), 160 * 16, -250 * 16);
    p.drawLine(QPointF(27, 28), QPointF(24, 34));
    p.drawLine(QPointF(24, 34), QPointF(24, 42));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 0));
    p.drawEllipse(QRectF(19, 48, 10, 10));
}

}  // namespace

QPixmap MsgPicture(int index)
{
    QPixmap pm(48, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Any other index leaves the pixmap fully transparent.
    switch (index) {
    case 0: drawHand(p); break;
    case 1: drawExclamation(p); break;
    case 2: drawQuestion(p); break;
    default: break;
    }
    return pm;
}

// ---- The header strip ----

TGradientHeaderPanel::TGradientHeaderPanel(QWidget *parent) : QWidget(parent)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(19);
    setFont(f);
}

void TGradientHeaderPanel::setGradient(const QColor &start, const QColor &end)
{
    start_ = start;
    end_ = end;
    update();
}

void TGradientHeaderPanel::setCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

void TGradientHeaderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    constexpr int steps = 15;
    const int h = height();
    // Band i uses t = i / 14, so the first band is exactly the start colour and the last the end
    // colour. Band edges are h*i/15 in integers, so the bands fill the whole height without gaps;
    // with h = 33 the last band runs from y 30 to 33.
    for (int i = 0; i < steps; ++i) {
        const double t = steps > 1 ? double(i) / (steps - 1) : 0.0;
        const QColor c(int(start_.red() + (end_.red() - start_.red()) * t),
                       int(start_.green() + (end_.green() - start_.green()) * t),
                       int(start_.blue() + (end_.blue() - start_.blue()) * t));
        const int y0 = h * i / steps;
        const int y1 = h * (i + 1) / steps;
        p.fillRect(0, y0, width(), y1 - y0, c);
    }
    p.setPen(Qt::black);
    p.drawText(rect().adjusted(5, 0, -5, 0), Qt::AlignCenter, caption_);
}

// ---- The window ----

TFoMsg::TFoMsg(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FoMsg"));
    // A message never keeps the program alive: when the program's last window closes, the
    // program ends although a message is (or was) shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCream);
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(kClientWidth + 2 * kBorder, kClientHeight + 2 * kBorder);
    // Starting position; PlaceWindow(0) at the end of the constructor replaces it when settings
    // are set or a primary screen exists.
    move(959, 184);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    GB = new QGroupBox(this);
    GB->setObjectName(QStringLiteral("GB"));
    // The frame is drawn on the window's cream, as are the picture and the text inside it.
    GB->setStyleSheet(QStringLiteral("QGroupBox#GB { background-color: rgb(255, 251, 240);"
                                     " border: 1px solid rgb(190, 186, 178); margin: 0px; }"));
    outer->addWidget(GB);

    auto *gbLayout = new QVBoxLayout(GB);
    gbLayout->setContentsMargins(2, 2, 2, 2);
    gbLayout->setSpacing(2);
    Cappanel = new TGradientHeaderPanel(GB);
    Cappanel->setObjectName(QStringLiteral("Cappanel"));
    Cappanel->setFixedHeight(33);
    gbLayout->addWidget(Cappanel);

    auto *row = new QHBoxLayout();
    row->setSpacing(4);
    Bild = new QLabel(GB);
    Bild->setObjectName(QStringLiteral("Bild"));
    Bild->setFixedSize(106, 138);
    Bild->setAlignment(Qt::AlignCenter);
    row->addWidget(Bild, 0, Qt::AlignVCenter);
    MsgLabel = new QLabel(GB);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setTextFormat(Qt::PlainText);  // only "<BR>" means something to this label
    MsgLabel->setAlignment(Qt::AlignCenter);
    MsgLabel->setWordWrap(true);
    QFont lf(QStringLiteral("Arial"));
    lf.setPixelSize(21);
    MsgLabel->setFont(lf);
    MsgLabel->setAutoFillBackground(true);
    QPalette lp = MsgLabel->palette();
    lp.setColor(QPalette::Window, kCream);
    MsgLabel->setPalette(lp);
    row->addWidget(MsgLabel, 1);
    gbLayout->addLayout(row, 1);

    // The timer is a child of this window and is deleted with it.
    Timer1 = new platform::ThreadedTimer(this);
    // The handler stays attached; StopTimer detaches it logically, so that a tick that shows
    // a system note (which stops the timer) never replaces the function that is running.
    Timer1->setHandler([this] {
        if (timerArmed_)
            Timer1Timer();
    });

    PlaceWindow(0);  // creation
}

bool TFoMsg::timerRunning() const
{
    // Both are needed: StopTimer clears the flag, and Timer1Timer disables the timer without
    // clearing it.
    return timerArmed_ && Timer1->isEnabled();
}

void TFoMsg::StopTimer()
{
    timerArmed_ = false;
    Timer1->setEnabled(false);
}

void TFoMsg::StartTimer()
{
    // Disabling first makes a restart count the full display time from now; the handler is armed
    // before the timer runs.
    Timer1->setEnabled(false);
    timerArmed_ = true;
    Timer1->setInterval(Fehlermeldezeit);
    Timer1->setEnabled(true);
}

void TFoMsg::PlaceWindow(int placement)
{
    // Placement 0 uses the configured X and Y, where 0 keeps the current coordinate; with neither
    // set it centres on the primary screen (on 1920 x 1080 this gives 587, 441). Placements 1 and
    // 2 move only x; any other value leaves the window where it is.
    switch (placement) {
    case 0:
        if (FehlerAnzeige_X != 0 || FehlerAnzeige_Y != 0) {
            move(FehlerAnzeige_X != 0 ? FehlerAnzeige_X : x(), FehlerAnzeige_Y != 0 ? FehlerAnzeige_Y : y());
        } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
        }
        break;
    case 1: move(FehlerAnzeige_X1, y()); break;
    case 2: move(FehlerAnzeige_X2, y()); break;
    default: break;
    }
}

void TFoMsg::Timer1Timer()
{
    // The timer is one-shot in effect: each message restarts it.
    Timer1->setEnabled(false);
    if (AppClosing) {
        // While the program closes, the window is closed instead; closeEvent stops the timer.
        close();
        return;
    }
    if (isVisible())
        hide();
    // A system note shown earlier comes back once an error or info message has timed out.
    if (!PendingSystemText.isEmpty())
        ShowSystemMessage(PendingSystemText);
}

void TFoMsg::FormClick()
{
    hide();
}

void TFoMsg::closeEvent(QCloseEvent *event)
{
    StopTimer();
    event->accept();  // the window is only hidden
}

void TFoMsg::mousePressEvent(QMouseEvent *event)
{
    FormClick();
    event->accept();
}

void TFoMsg::makeStayOnTop()
{
    if (stayOnTop_)
        return;
    stayOnTop_ = true;
    const bool visible = isVisible();
    // Changing window flags hides a visible widget, so it is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible)
        show();
}

void TFoMsg::setMessage(int picture, const QColor &gradientStart, const QColor &gradientEnd,
                        const QString &caption, const QString &text, const QColor &textColour)
{
    imageIndex_ = picture;
    Bild->setPixmap(MsgPicture(picture));
    Cappanel->setGradient(gradientStart, gradientEnd);
    Cappanel->setCaption(caption);
    QPalette lp = MsgLabel->palette();
    lp.setColor(QPalette::WindowText, textColour);
    MsgLabel->setPalette(lp);
    // CR LF is a line break of the window; the label breaks at the LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MsgLabel->setText(shown);
    // Repaints at once, so the new text appears even if the caller blocks before events run.
    MsgLabel->repaint();
}

// ---- The three kinds of message ----

void ShowErrorMessage(const QString &text, int placement, bool keep)
{
    // Nothing is shown or logged while the program closes.
    if (AppClosing)
        return;
    createWindow();
    FoMsg->PlaceWindow(placement);
    // Keeps the previous message's timer from hiding this one early.
    FoMsg->StopTimer();
    const QString t = convertBreaks(text);
    FoMsg->setMessage(0, QColor(255, 128, 128), QColor(255, 0, 0), Translate(QStringLiteral(" F e h l e r "), true), t,
                      QColor(255, 0, 0));
    // Shown even if already visible, unlike info and system messages.
    FoMsg->show();
    FoMsg->raise();
    processEvents();
    raisePrompt();
    WriteLog(QStringLiteral("ErrInfo"), t);
    processEvents();
    // With keep, the error stays until it is clicked or another message replaces it.
    if (!keep && FoMsg)
        FoMsg->StartTimer();
}

void ShowInfoMessage(const QString &text, bool stayOnTop, int placement)
{
    if (AppClosing)
        return;
    createWindow();
    FoMsg->PlaceWindow(placement);
    FoMsg->StopTimer();
    const QString t = convertBreaks(text);
    FoMsg->setMessage(1, QColor(0, 255, 128), QColor(0, 255, 0), Translate(QStringLiteral(" H i n w e i s "), true), t,
                      Qt::black);
    if (!FoMsg->isVisible())
        FoMsg->show();
    FoMsg->raise();
    raisePrompt();
    WriteLog(QStringLiteral("Info"), t);
    processEvents();
    // A message pinned on top starts no timer; it stays until clicked or replaced.
    if (stayOnTop) {
        // The window keeps this style from now on, for every later message too.
        FoMsg->makeStayOnTop();
        raisePrompt();
    } else {
        FoMsg->StartTimer();
    }
}

void ShowSystemMessage(const QString &text)
{
    if (AppClosing)
        return;
    // Stored before anything else and never started on a timer, so the note stays until clicked or
    // replaced, and Timer1Timer brings it back. The window keeps its current position.
    PendingSystemText = text;
    createWindow();
    FoMsg->StopTimer();
    const QString t = convertBreaks(text);
    FoMsg->setMessage(1, QColor(255, 255, 255), QColor(0, 255, 255),
                      Translate(QStringLiteral(" S Y S T E M - H i n w e i s "), true), t, Qt::black);
    if (!FoMsg->isVisible())
        FoMsg->show();
    FoMsg->raise();
    raisePrompt();
    WriteLog(QStringLiteral("SysInfo"), t);
    processEvents();
}
