#pragma once
// The on-screen keyboard for touch-screen input into a text control. It opens just below (or
// above) the control, types into it, and answers Enter and Escape by clicking the "OKBtn" or
// "ESCBtn" of the control's window.
//
// It is shown only while KeyboardEnabled is true and a layout name is set; the standard settings
// switch it off and empty both names, so in the programs every show function returns at once.
#include <QChar>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

// The keyboard switch and the names of the two layout files in Resourcepath.
extern bool KeyboardEnabled;
extern QString KeyboardLayout;
extern QString AltKeyboardLayout;

// ---- The keyboard panel ----

// What a key does.
enum TKbFunction {
    kfChar = 0,
    kfShift = 1,
    kfCaps = 2,
    kfEscape = 3,
    kfAltGr = 4,
    kfEnter = 5,
    kfTab = 6,
    kfBackspace = 7,
};

struct TKbKey {
    QRect Rect;        // in the layout's own coordinates (see TKeyboard::LayoutSize)
    int Function = kfChar;
    QChar Chars[3];    // normal, Shift and AltGr level; a null character types nothing
    QString Caption;   // drawn instead of the level's character when not empty
};

// A panel of keys that types character keys into its linked control and reports every key
// through OnKey. The keys are drawn scaled from the layout's size to the panel's size.
//
// Layout file (Windows-1252 text, one entry a line, blank lines and lines beginning with ";"
// ignored, fields separated by blanks):
//   size <width> <height>
//   key <left> <top> <width> <height> <function> <normal> <shift> <altgr> [caption]
// where the three characters are decimal character codes (0: none) and the caption is the
// rest of the line.
class TKeyboard : public QFrame {
    Q_OBJECT
public:
    explicit TKeyboard(QWidget *parent = nullptr);

    QWidget *LinkedControl() const { return linked_; }
    void SetLinkedControl(QWidget *control) { linked_ = control; }

    // Loads a layout file; false (keys unchanged) when it cannot be read or holds no key.
    bool LoadLayout(const QString &fileName);
    const std::vector<TKbKey> &Keys() const { return keys_; }
    QSize LayoutSize() const { return layoutSize_; }
    // The German QWERTZ layout stored with the window.
    static std::vector<TKbKey> GermanLayout(QSize *layoutSize);

    // 0 normal, 1 Shift (Shift or Caps, not both), 2 AltGr.
    int Level() const;
    // The index of the key that produces ch at that level (letters without letter case), or -1.
    int FindKey(QChar ch, int level) const;
    // Presses a key as a touch on it would: types a character key into the linked control,
    // changes the level for Shift, Caps and AltGr, then reports the key through OnKey.
    void PressKey(int index);

signals:
    void OnKey(int function);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int keyAt(const QPoint &pos) const;
    QRect scaled(const QRect &r) const;

    std::vector<TKbKey> keys_;
    QSize layoutSize_;
    QPointer<QWidget> linked_;
    bool shift_ = false;
    bool caps_ = false;
    bool altGr_ = false;
    int down_ = -1;   // the key under a touch, drawn highlighted
};

// ---- The keyboard window ----

class TFoKb : public QWidget {
    Q_OBJECT
public:
    explicit TFoKb(QWidget *parent = nullptr);

    QLabel *Hinweis = nullptr;   // the hint line
    TKeyboard *KB = nullptr;     // the keyboard panel
    QString LayoutFile;          // Resourcepath + "/" + layout name

    // The window has a border of 2 pixels on each side around its client area.
    static constexpr int kBorder = 2;
    QSize ClientSize() const;
    void SetClientSize(int width, int height);
    // The panel's place in client coordinates.
    QRect PanelGeometry() const;

    // Shows the hint line (a blank and the trimmed hint) or hides it when the hint is empty,
    // and sizes the window to the hint line and the panel.
    void SetHint(const QString &hint);

    void KbKey(int function);
    void KeyEnter();
    void KeyEscape();
    void KeyBackspace();
    // A key of the physical keyboard, seen before any control.
    void FormKeyPress(QChar key);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    // A key of the physical keyboard: true when the window took it.
    bool previewKey(QKeyEvent *event);
    void setPanelGeometry(const QRect &clientRect);
    QWidget *buttonOfControlOwner(const char *name) const;
};

// The one keyboard window, or nullptr.
extern TFoKb *FoKb;

void ShowKeyboard(QWidget *control, int x, int y);
void ShowAltKeyboard(QWidget *control, int x, int y);
void ShowKeyboardWithHint(QWidget *control, int x, int y, const QString &hint);
void ShowAltKeyboardWithHint(QWidget *control, int x, int y, const QString &hint);
// Closes and frees the keyboard window (only while the keyboard switch is on).
void CloseKeyboard();

// Where a keyboard window of that size opens for a control whose lower edge is at y: below it,
// or above the control when it does not fit on the screen. The main layout also keeps the
// window inside the screen's top and right edge; the alternative layout does not.
QPoint KeyboardPosition(bool alternative, int x, int y, const QSize &window, int controlHeight,
                        const QSize &screen);
