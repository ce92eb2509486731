/*
 * Shows and removes a borderless start-up window, and switches the wait cursor on and off around
 * it. InitStartupKelbrand reads the setting into the file-wide switch splashOff. ShowStartupScreen
 * builds the window on first use into the global FoStartupKelbrand, centres it on the primary
 * screen and pumps events so it paints at once. HideStartupScreen closes and deletes it. The two
 * text labels carry an event filter that colours them on hover and opens the maker's web address
 * on a mouse release.
 */
#include "zklib_startup_kelbrand.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QUrl>
#include <utility>

#include "zklib_ini.h"

// Created by ShowStartupScreen and reset to nullptr by HideStartupScreen, so a later show builds a
// fresh window.
TFoStartupKelbrand *FoStartupKelbrand = nullptr;

namespace {

// ShowStartupScreen and HideStartupScreen both check it only after changing the cursor, so the
// cursor follows their calls even while the window stays off.
bool splashOff = true;

// The maker's web address (a placeholder of the reserved example domain).
const char *const kMakerWebsite = "https://www.kelbrand.example/";

// Builds a centred, word-wrapped label with the given pixel size; the colour goes into the
// WindowText role, which LabelMouseEnter later overwrites.
QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, int pixelSize,
                  const QColor &colour)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f(QStringLiteral("Arial Rounded MT Bold"));
    f.setPixelSize(pixelSize);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

void setBusyCursor()
{
    // Changing an existing override instead of pushing another keeps repeated ShowStartupScreen
    // calls from stacking cursors.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void setDefaultCursor()
{
    // Pops every stacked override cursor, including ones set elsewhere, so the default cursor
    // returns whatever the nesting.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

}  // namespace

TFoStartupKelbrand::TFoStartupKelbrand(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FoStartupKelbrand"));
    setFixedSize(334, 206);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(rect());
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setLineWidth(1);
    QPalette silver = Panel1->palette();
    silver.setColor(QPalette::WindowText, QColor(192, 192, 192));
    Panel1->setPalette(silver);

    // The maker's logo.
    Webimage = new QLabel(this);
    Webimage->setObjectName(QStringLiteral("Webimage"));
    Webimage->setGeometry(10, 10, 312, 69);
    Webimage->setAlignment(Qt::AlignCenter);
    Webimage->setTextFormat(Qt::RichText);
    Webimage->setText(QStringLiteral(
        "<span style=\"font-family:'Arial Rounded MT Bold'; font-size:34px; color:#1f4e8c;\">"
        "<b>KELBRAND</b></span>"));

    Programmlabel = makeLabel(this, "Programmlabel", QRect(10, 85, 312, 51), 21, Qt::black);
    Programmlabel->setText(QStringLiteral("text"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(10, 140, 312, 16);
    ActivityLabel = makeLabel(this, "ActivityLabel", QRect(10, 165, 312, 30), 19, Qt::gray);

    // Only these two labels are filtered; Webimage gets no filter, so clicking the logo does
    // nothing.
    for (QLabel *l : {Programmlabel, ActivityLabel})
        l->installEventFilter(this);
    // Hides the progress bar at 0 of 0..100; nothing in this file shows it again.
    FormCreate();
}

void TFoStartupKelbrand::FormCreate()
{
    ProgressBar->hide();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
}

bool TFoStartupKelbrand::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    // Other objects pass straight on, and every event is still handed to the base class, so the
    // labels keep their normal handling.
    if (label && (label == Programmlabel || label == ActivityLabel)) {
        switch (event->type()) {
        case QEvent::Enter: LabelMouseEnter(label, true); break;
        case QEvent::Leave: LabelMouseEnter(label, false); break;
        case QEvent::MouseButtonRelease: LabelClick(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFoStartupKelbrand::LabelMouseEnter(QLabel *label, bool entered)
{
    QPalette p = label->palette();
    // Leaving restores the application's text colour, not the grey makeLabel gave ActivityLabel,
    // so that label stays in the normal text colour after the first hover.
    p.setColor(QPalette::WindowText, entered ? QApplication::palette().color(QPalette::Highlight)
                                             : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(p);
}

void TFoStartupKelbrand::LabelClick()
{
    OpenMakerWebsite();
}

void OpenMakerWebsite()
{
    (void)QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerWebsite)));
}

void InitStartupKelbrand()
{
    splashOff = !ReadIniBool(QStringLiteral("Programm"), QStringLiteral("Showbootlogo"), false);
}

bool StartupScreenSwitchedOff()
{
    return splashOff;
}

bool SetStartupScreenSwitchedOff(bool off)
{
    return std::exchange(splashOff, off);
}

void ShowStartupScreen()
{
    setBusyCursor();
    if (splashOff)
        return;
    if (!FoStartupKelbrand)
        FoStartupKelbrand = new TFoStartupKelbrand();
    FoStartupKelbrand->ActivityLabel->clear();
    // The project name when set, else the product name, then the build info on a second line.
    FoStartupKelbrand->Programmlabel->setText((Projekt.isEmpty() ? produkname : Projekt) +
                                              QStringLiteral("\r\n") + Buildinfo);
    // Centres the frame geometry on the primary screen; without a screen the window keeps the
    // position the system gives it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = FoStartupKelbrand->frameGeometry();
        r.moveCenter(screen->geometry().center());
        FoStartupKelbrand->move(r.topLeft());
    }
    FoStartupKelbrand->show();
    FoStartupKelbrand->repaint();
    FoStartupKelbrand->raise();
    // repaint and processEvents let the window appear before the caller carries on with start-up
    // work that blocks the event loop.
    QApplication::processEvents();
}

void HideStartupScreen()
{
    setDefaultCursor();
    if (splashOff)
        return;
    if (FoStartupKelbrand) {
        FoStartupKelbrand->close();
        delete FoStartupKelbrand;
        FoStartupKelbrand = nullptr;
    }
}
