#pragma once
// The message window: short error, information and system messages in one borderless,
// non-modal window that hides itself after the display time. Every message is logged too.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
namespace platform {
class ThreadedTimer;
}

// Pictures of the message window, 48 x 64 pixels: 0 a red raised hand (error),
// 1 a yellow exclamation point (information, system note), 2 a green question symbol.
QPixmap MsgPicture(int index);

// The header strip: a vertical colour gradient in 15 steps with a centred caption.
class TGradientHeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGradientHeaderPanel(QWidget *parent = nullptr);
    void setGradient(const QColor &start, const QColor &end);
    void setCaption(const QString &caption);
    QColor startColor() const { return start_; }
    QColor endColor() const { return end_; }
    QString caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor start_ = Qt::white;
    QColor end_ = Qt::white;
    QString caption_;
};

class TFoMsg : public QWidget {
    Q_OBJECT
public:
    explicit TFoMsg(QWidget *parent = nullptr);

    void StopTimer();
    void StartTimer();
    void PlaceWindow(int placement);
    // The display time has passed.
    void Timer1Timer();
    // A click on the window hides it (the hide timer keeps running).
    void FormClick();

    // Shows one message's picture, header and text (the text with "<BR>" already converted).
    void setMessage(int picture, const QColor &gradientStart, const QColor &gradientEnd,
                    const QString &caption, const QString &text, const QColor &textColour);
    int imageIndex() const { return imageIndex_; }
    bool stayOnTop() const { return stayOnTop_; }
    void makeStayOnTop();
    bool timerRunning() const;

    QGroupBox *GB = nullptr;
    TGradientHeaderPanel *Cappanel = nullptr;
    QLabel *Bild = nullptr;
    QLabel *MsgLabel = nullptr;
    platform::ThreadedTimer *Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;      // hides only
    void mousePressEvent(QMouseEvent *event) override;  // clicks on the text, picture and header too

private:
    int imageIndex_ = -1;
    bool stayOnTop_ = false;
    bool timerArmed_ = false;  // the hide timer's handler is attached
};

// The one message window; absent until the first message.
extern TFoMsg *FoMsg;
// The text of the last system note; shown again after each timed hide.
extern QString PendingSystemText;

// Display settings of section PROGRAMM, read once before the first message is shown.
extern int Fehlermeldezeit;
extern int FehlerAnzeige_X;
extern int FehlerAnzeige_Y;
extern int FehlerAnzeige_X1;
extern int FehlerAnzeige_X2;

// Reads the display settings once, writing missing keys back with their defaults. The start-up
// runs it after the standard settings, so that a fresh settings file holds them; a message
// shown before (or without) the start-up reads them itself.
void InitMessageSettings();
// Whether InitMessageSettings has read them (it reads them once); gives the previous state.
bool SetMessageSettingsRead(bool read);

void ShowErrorMessage(const QString &text, int placement = 0, bool keep = false);
void ShowInfoMessage(const QString &text, bool stayOnTop = false, int placement = 0);
void ShowSystemMessage(const QString &text);
