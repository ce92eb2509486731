// An armed delayed start blinks its date and time edits red and yellow at every start-stop
// tick, for as long as a week: the blinking shows, and it costs the same memory at the
// thousandth blink as at the second; so does painting the window with its coloured controls.
#include <QDateEdit>
#include <QImage>
#include <QPixmapCache>
#include <QTimeEdit>
#include <malloc.h>

#include "controllerfixture.h"
#include "platform/threadedtimer.h"
#include "ui_ufoanlagenstatus.h"

using testing_support::ControllerFixture;

namespace {

// Heap bytes in use (the sanitizer's allocator keeps its own count).
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
size_t heapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#endif

class ArmedStartBlink : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        start();
        ASSERT_FALSE(window->startRefused());
        window->StartStopTimer->setEnabled(false);
        window->Link.LogSchreiben = [](const QString &, const QString &) {};
        edits[0] = window->ui->EDStartdatum;
        edits[1] = window->ui->EDStartZeit;
    }

    // A start armed six days ahead, as the operator arms it.
    void arm()
    {
        window->ui->usestartzeitpunkt->setChecked(true);
        window->AutostartTelegramm = QStringLiteral("S1;");
        window->AutostartZeit = platform::now() + 6;
    }

    // The edits painted as on the screen.
    void paint()
    {
        for (QWidget *e : edits)
            e->grab();
    }

    // The colour inside the edit's text field, left of the text.
    static QColor shown(QWidget *e) { return e->grab().toImage().pixelColor(3, e->height() / 2); }

    QWidget *edits[2] = {};
};

}  // namespace

TEST_F(ArmedStartBlink, EditsShowRedAndYellowInTurnAndWhiteWhenOff)
{
    arm();
    const QColor rot(255, 0, 0), gelb(255, 255, 0), weiss(255, 255, 255);
    for (const QColor &c : {rot, gelb, rot}) {
        window->StartStopTimerTimer();
        for (QWidget *e : edits) {
            EXPECT_EQ(shown(e), c) << e->objectName().toStdString();
            EXPECT_EQ(e->property("hintergrund").value<QColor>(), c);
        }
    }
    window->ui->usestartzeitpunkt->setChecked(false);
    window->StartStopTimerTimer();
    EXPECT_FALSE(window->ui->EDStartdatum->isEnabled());
    EXPECT_EQ(shown(window->ui->EDStartdatum), weiss);
}

// A palette or style sheet set at each blink gives the edits a new palette, and the style
// caches their frames once more under its key; a style sheet with a background (on a date edit,
// a stop button) does so at every paint: the window is painted whole at each change of the
// active window, a focused edit at each blink of its text cursor. Qt keeps about 2 kB of each
// such entry, 0.9 GB over a start armed a week ahead. Blinking and painting reuse what was drawn.
TEST_F(ArmedStartBlink, BlinkingAndPaintingCostNoMemory)
{
    arm();
    // Each often enough that a new frame at each time would grow the heap by well over 512 kB.
    const struct {
        const char *was;
        bool tick;
        bool fenster;
        int mal;
    } faelle[] = {{"blinks of the edits", true, false, 1000}, {"paints of the whole window", false, true, 150}};
    for (const auto &f : faelle) {
        const auto einmal = [&] {
            if (f.tick)
                window->StartStopTimerTimer();
            if (f.fenster)
                window->centralWidget()->grab();  // (a grab of the window itself keeps 1 kB each time)
            else
                paint();
        };
        QPixmapCache::clear();  // each case from an empty cache
        for (int i = 0; i < 20; ++i)
            einmal();
        QPixmap marke(8, 8);
        marke.fill(Qt::blue);
        const QString markenSchluessel = QStringLiteral("armedstart-blink-marke");
        ASSERT_TRUE(QPixmapCache::insert(markenSchluessel, marke));
        const size_t vorher = heapInUse();
        for (int i = 0; i < f.mal; ++i)
            einmal();
        const size_t nachher = heapInUse();
        EXPECT_LT(nachher, vorher + 512 * 1024)
            << "grew " << (nachher - vorher) / 1024 << " kB over " << f.mal << " " << f.was;
        // Nothing new went into the pixmap cache: the entry put in before is still there,
        QPixmap gefunden;
        EXPECT_TRUE(QPixmapCache::find(markenSchluessel, &gefunden)) << f.was;
        // and the edits still show the colour of the last blink.
        for (QWidget *e : edits)
            EXPECT_EQ(shown(e), e->property("hintergrund").value<QColor>()) << e->objectName().toStdString();
    }
}
