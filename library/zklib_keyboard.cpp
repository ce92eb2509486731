/*
 * The on-screen keyboard: TKeyboard is a panel of keys drawn scaled from a layout's size to its
 * own, and TFoKb is a frameless tool window holding a hint line above that panel. A show function
 * picks the layout name, sizes and places the one window FoKb next to the control, links the
 * control and shows the window; on a programmed show the window loads the layout file, stretches
 * the panel over its client area and installs an application event filter. Touches and physical
 * key presses both end in PressKey, which types into the linked control and emits OnKey, and KbKey
 * then answers Enter, Escape and Backspace. CloseKeyboard detaches FoKb and frees it later.
 */
#include "zklib_keyboard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>

#include "platform/textcodec.h"
#include "zklib_ini.h"
#include "zklib_str.h"

bool KeyboardEnabled = false;
QString KeyboardLayout;
QString AltKeyboardLayout;
TFoKb *FoKb = nullptr;

namespace {

// The standard settings switch the keyboard off and empty both layout names.
void resetKeyboardSettings()
{
    KeyboardEnabled = false;
    KeyboardLayout.clear();
    AltKeyboardLayout.clear();
}
// Runs during static initialisation, so InitSettings can reset the keyboard globals; the comma
// expression turns the call into a bool that can initialise a constant.
[[maybe_unused]] const bool g_resetHookInstalled = (SetKeyboardResetHook(&resetKeyboardSettings), true);

// The German layout's keys reach x 618 (3 + 13 × 41 + 82) and y 227 (3 + 4 × 45 + 44), so this
// size leaves a small margin right and below.
constexpr int kPanelWidth = 621;
constexpr int kPanelHeight = 228;
constexpr int kHintHeight = 24;

QString controlText(const QWidget *control)
{
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return e->text();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(control))
        return e->toPlainText();
    if (auto *e = qobject_cast<const QTextEdit *>(control))
        return e->toPlainText();
    // Other widgets go through their "text" property; a widget without one gives an empty string.
    return control->property("text").toString();
}

void setControlText(QWidget *control, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(control))
        e->setText(text);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(control))
        e->setPlainText(text);
    else if (auto *e = qobject_cast<QTextEdit *>(control))
        e->setPlainText(text);
    else
        control->setProperty("text", text);
}

// Character keys are sent with key code 0 and the character as event text. These events are not
// spontaneous, so TFoKb's event filter lets them through.
void sendKey(QWidget *control, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(control, &release);
}

// Upper-casing makes FindKey match 'a' and 'A' alike, so letters are found whatever their case.
QChar sameCase(QChar c)
{
    return c.toUpper();
}

}  // namespace

// ---- TKeyboard ----

TKeyboard::TKeyboard(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
    // No focus, so touching the panel leaves the focus in the linked control.
    setFocusPolicy(Qt::NoFocus);
    keys_ = GermanLayout(&layoutSize_);
}

std::vector<TKbKey> TKeyboard::GermanLayout(QSize *layoutSize)
{
    // Key unit 41 × 44 pixels; keys in a row touch, rows are 1 pixel apart (y advances h + 1).
    constexpr int u = 41, h = 44, left = 3, top = 3;
    std::vector<TKbKey> keys;
    int x = left, y = top;
    // Function keys carry the same character on all three levels; a null one (the default) types
    // nothing.
    auto special = [&](int width, int function, const QString &caption, QChar ch = QChar()) {
        TKbKey k;
        k.Rect = QRect(x, y, width, h);
        k.Function = function;
        k.Chars[0] = k.Chars[1] = k.Chars[2] = ch;
        k.Caption = caption;
        keys.push_back(k);
        x += width;
    };
    // Each entry: normal, Shift and AltGr character ("_" in the AltGr place: none).
    auto row = [&](const QString &entries) {
        // Each entry needs at least two characters; "7/{" gives 7, / and {, while "#'" leaves the
        // AltGr level null.
        for (const QString &e : entries.split(u' ', Qt::SkipEmptyParts)) {
            TKbKey k;
            k.Rect = QRect(x, y, u, h);
            k.Chars[0] = e.at(0);
            k.Chars[1] = e.at(1);
            if (e.size() > 2)
                k.Chars[2] = e.at(2);
            keys.push_back(k);
            x += u;
        }
    };
    auto nextRow = [&] {
        x = left;
        y += h + 1;
    };

    row(QStringLiteral("^° 1! 2\"² 3§³ 4$ 5% 6& 7/{ 8([ 9)] 0=} ß?\\ ´`"));
    special(2 * u, kfBackspace, QStringLiteral("<-"));
    nextRow();
    special(61, kfTab, QStringLiteral("Tab"), u'\t');
    row(QStringLiteral("qQ@ wW eE€ rR tT zZ uU iI oO pP üÜ +*~"));
    special(62, kfEnter, QStringLiteral("Enter"));
    nextRow();
    special(2 * u, kfCaps, QStringLiteral("Caps"));
    row(QStringLiteral("aA sS dD fF gG hH jJ kK lL öÖ äÄ #'"));
    nextRow();
    special(61, kfShift, QStringLiteral("Shift"));
    row(QStringLiteral("<>| yY xX cC vV bB nN mMµ ,; .: -_"));
    special(103, kfShift, QStringLiteral("Shift"));
    nextRow();
    special(2 * u, kfEscape, QStringLiteral("Esc"));
    // The space bar is a character key with no caption, so paintEvent draws its character, a
    // blank.
    special(10 * u, kfChar, QString(), u' ');
    special(3 * u, kfAltGr, QStringLiteral("AltGr"));
    if (layoutSize)
        *layoutSize = QSize(kPanelWidth, kPanelHeight);
    return keys;
}

bool TKeyboard::LoadLayout(const QString &fileName)
{
    QString text;
    // An unreadable file returns before anything is touched, so the current keys stay.
    if (!platform::readCp1252File(fileName, &text))
        return false;
    std::vector<TKbKey> keys;
    QSize size(kPanelWidth, kPanelHeight);
    for (const QString &raw : platform::splitLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A field beyond the line's end reports failure and 0, so a short line is skipped below.
        auto number = [&](int i, bool *ok) { return i < f.size() ? f.at(i).toInt(ok) : (*ok = false, 0); };
        bool ok1 = false, ok2 = false;
        // Blank lines were skipped, so the first field always exists. An invalid size line is
        // ignored; the last valid one wins.
        if (f.at(0) == QLatin1String("size")) {
            const int w = number(1, &ok1), hgt = number(2, &ok2);
            if (ok1 && ok2 && w > 0 && hgt > 0)
                size = QSize(w, hgt);
            continue;
        }
        // A key line needs "key" and eight numbers; anything else is ignored.
        if (f.at(0) != QLatin1String("key") || f.size() < 9)
            continue;
        int v[8];
        bool ok = true;
        for (int i = 0; i < 8 && ok; ++i)
            v[i] = number(i + 1, &ok);
        // Keys with no area or a function outside kfChar to kfBackspace are dropped.
        if (!ok || v[2] <= 0 || v[3] <= 0 || v[4] < kfChar || v[4] > kfBackspace)
            continue;
        TKbKey k;
        k.Rect = QRect(v[0], v[1], v[2], v[3]);
        k.Function = v[4];
        for (int i = 0; i < 3; ++i)
            k.Chars[i] = (v[5 + i] > 0 && v[5 + i] <= 0xFFFF) ? QChar(char16_t(v[5 + i])) : QChar();
        // The caption is the rest of the line after the ninth field.
        qsizetype pos = 0;
        // Skips nine fields ("key" and the eight numbers); for "key 3 3 41 44 0 97 65 0 A" the
        // caption is "A".
        for (int i = 0; i < 9; ++i) {
            while (pos < line.size() && line.at(pos).isSpace())
                ++pos;
            while (pos < line.size() && !line.at(pos).isSpace())
                ++pos;
        }
        k.Caption = line.mid(pos).trimmed();
        keys.push_back(k);
    }
    // A file without one valid key keeps the old layout.
    if (keys.empty())
        return false;
    keys_ = std::move(keys);
    layoutSize_ = size;
    // The key indices change, so latched levels and the highlighted key are reset.
    shift_ = caps_ = altGr_ = false;
    down_ = -1;
    update();
    return true;
}

int TKeyboard::Level() const
{
    if (altGr_)
        return 2;
    // Shift and Caps cancel each other: both on gives level 0. AltGr takes precedence over both.
    return shift_ != caps_ ? 1 : 0;
}

int TKeyboard::FindKey(QChar ch, int level) const
{
    if (level < 0 || level > 2 || ch.isNull())
        return -1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const TKbKey &k = keys_[i];
        // Only character keys are searched, and the first match in key order wins.
        if (k.Function == kfChar && !k.Chars[level].isNull() && sameCase(k.Chars[level]) == sameCase(ch))
            return int(i);
    }
    return -1;
}

void TKeyboard::PressKey(int index)
{
    if (index < 0 || index >= int(keys_.size()))
        return;
    const TKbKey key = keys_[std::size_t(index)];
    QApplication::beep();
    switch (key.Function) {
    case kfChar: {
        const QChar ch = key.Chars[Level()];
        // linked_ is a QPointer, so it is null once the control has been destroyed and nothing is
        // sent.
        if (!ch.isNull() && linked_)
            sendKey(linked_, 0, QString(ch));
        // Shift and AltGr act on one character only; Caps stays until pressed again.
        shift_ = altGr_ = false;
        break;
    }
    case kfShift:
        shift_ = !shift_;
        break;
    case kfCaps:
        caps_ = !caps_;
        break;
    case kfAltGr:
        altGr_ = !altGr_;
        break;
    case kfTab:
        if (linked_)
            sendKey(linked_, Qt::Key_Tab, QStringLiteral("\t"));
        break;
    // Enter, Escape and Backspace do nothing here; the receiver of OnKey (TFoKb::KbKey) handles
    // them.
    default:
        break;
    }
    update();
    // Emitted for every key, character keys included.
    emit OnKey(key.Function);
}

QRect TKeyboard::scaled(const QRect &r) const
{
    const QRect area = contentsRect();
    // A zero layout size keeps the factor 1. A 604-pixel wide panel with the 621 layout gives
    // 0.973, so a key at x 44 is drawn at 43.
    const double sx = layoutSize_.width() > 0 ? double(area.width()) / layoutSize_.width() : 1.0;
    const double sy = layoutSize_.height() > 0 ? double(area.height()) / layoutSize_.height() : 1.0;
    return QRect(area.x() + qRound(r.x() * sx), area.y() + qRound(r.y() * sy), qRound(r.width() * sx),
                 qRound(r.height() * sy));
}

int TKeyboard::keyAt(const QPoint &pos) const
{
    // The first key whose scaled rectangle holds the point; gaps between rows give -1.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (scaled(keys_[i].Rect).contains(pos))
            return int(i);
    return -1;
}

void TKeyboard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const int level = Level();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const TKbKey &k = keys_[i];
        // Shrunk by a pixel on each side so neighbouring keys do not merge.
        const QRect r = scaled(k.Rect).adjusted(1, 1, -1, -1);
        const bool latched = (k.Function == kfShift && shift_) || (k.Function == kfCaps && caps_)
                             || (k.Function == kfAltGr && altGr_);
        // The touched key and each latched modifier are filled red.
        p.fillRect(r, int(i) == down_ || latched ? QColor(Qt::red) : palette().button().color());
        p.setPen(palette().buttonText().color());
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QString caption = k.Caption;
        if (caption.isEmpty() && k.Function == kfChar)
            caption = k.Chars[level].isNull() ? QString(k.Chars[0]) : QString(k.Chars[level]);
        p.drawText(r, Qt::AlignCenter, caption);
    }
}

void TKeyboard::mousePressEvent(QMouseEvent *event)
{
    // The highlight follows the touch even while the panel is disabled; only an enabled panel acts
    // on it.
    down_ = keyAt(event->position().toPoint());
    update();
    if (down_ >= 0 && isEnabled())
        PressKey(down_);
}

void TKeyboard::mouseReleaseEvent(QMouseEvent *)
{
    // The key acted on press; release only clears the highlight.
    down_ = -1;
    update();
}

// ---- TFoKb ----

TFoKb::TFoKb(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    FormCreate();
}

void TFoKb::FormCreate()
{
    setObjectName(QStringLiteral("FoKb"));
    // Shown without activation, so the control keeps the focus and the physical keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The blue background shows only as the border of kBorder pixels around the client area.
    pal.setColor(QPalette::Window, Qt::blue);
    setPalette(pal);

    Hinweis = new QLabel(QStringLiteral(" Hinweis"), this);
    Hinweis->setObjectName(QStringLiteral("Hinweis"));
    Hinweis->setFrameStyle(QFrame::Box | QFrame::Plain);
    Hinweis->setAutoFillBackground(true);
    Hinweis->setPalette(QApplication::palette());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(16);
    font.setBold(true);
    Hinweis->setFont(font);

    KB = new TKeyboard(this);
    KB->setObjectName(QStringLiteral("KB"));
    KB->setPalette(QApplication::palette());
    KB->setAutoFillBackground(true);
    connect(KB, &TKeyboard::OnKey, this, &TFoKb::KbKey);

    // The panel starts as wide as the German layout; FormShow later fits it to the client area.
    SetClientSize(604, 255);
    setPanelGeometry(QRect(0, kHintHeight + 2, kPanelWidth, kPanelHeight));
}

QSize TFoKb::ClientSize() const
{
    // The border is taken off both sides: a 608 × 259 window has a 604 × 255 client area.
    return size() - QSize(2 * kBorder, 2 * kBorder);
}

void TFoKb::SetClientSize(int width, int height)
{
    resize(width + 2 * kBorder, height + 2 * kBorder);
}

QRect TFoKb::PanelGeometry() const
{
    return KB->geometry().translated(-kBorder, -kBorder);
}

void TFoKb::setPanelGeometry(const QRect &clientRect)
{
    KB->setGeometry(clientRect.translated(kBorder, kBorder));
}

void TFoKb::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The hint line spans the client width at the top.
    Hinweis->setGeometry(kBorder, kBorder, ClientSize().width(), kHintHeight);
}

void TFoKb::SetHint(const QString &hint)
{
    // The panel keeps its size; only its top and the window height change. A 228-pixel panel gives
    // a client height of 254 with a hint and 230 without, its top at 26 or 2.
    QRect panel = PanelGeometry();
    if (hint.isEmpty()) {
        Hinweis->hide();
        Hinweis->clear();
        panel.moveTop(2);
        setPanelGeometry(panel);
        SetClientSize(ClientSize().width(), panel.height() + 2);
    } else {
        Hinweis->setText(u' ' + TrimText(hint));
        Hinweis->show();
        panel.moveTop(kHintHeight + 2);
        setPanelGeometry(panel);
        SetClientSize(ClientSize().width(), kHintHeight + panel.height() + 2);
    }
}

void TFoKb::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The filter lives only while shown (hideEvent removes it). A spontaneous show, such as one by
    // the window system, does not reload the layout.
    qApp->installEventFilter(this);
    if (!event->spontaneous())
        FormShow();
}

void TFoKb::FormShow()
{
    KB->LoadLayout(LayoutFile);  // an unreadable file keeps the layout stored with the window
    // The panel fills the client area below its top (the hint line stays above it).
    const QRect panel = PanelGeometry();
    const QSize client = ClientSize();
    // E.g. a 604 × 254 client area with the panel at (0, 26) gives a 604 × 228 panel.
    setPanelGeometry(QRect(panel.left(), panel.top(), client.width() - panel.left(), client.height() - panel.top()));
    KB->setEnabled(true);
}

void TFoKb::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TFoKb::FormClose()
{
    // Closing only hides the window; the next show or CloseKeyboard frees it.
}

// Backspace, Return or Enter, and Escape become the codes 8, 13 and 27; other keys use the first
// character of their text. True swallows the event, so the control never sees it.
bool TFoKb::previewKey(QKeyEvent *event)
{
    QChar ch;
    switch (event->key()) {
    case Qt::Key_Backspace:
        ch = QChar(8);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ch = QChar(13);
        break;
    case Qt::Key_Escape:
        ch = QChar(27);
        break;
    default:
        if (event->text().isEmpty())
            return false;  // keys without a character go on to the control
        ch = event->text().at(0);
    }
    FormKeyPress(ch);
    return true;
}

void TFoKb::keyPressEvent(QKeyEvent *event)
{
    if (!previewKey(event))
        QWidget::keyPressEvent(event);
}

void TFoKb::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

// While the window is shown it sees the key presses of the physical keyboard before the control
// that has the focus (the window itself is shown without taking the focus). Key events that the
// program sends itself, such as the End key after a backspace, go their own way.
bool TFoKb::eventFilter(QObject *watched, QEvent *event)
{
    // Only spontaneous presses, that is physical keys, and only while the window is visible.
    if (event->type() == QEvent::KeyPress && event->spontaneous() && isVisible())
        return previewKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void TFoKb::FormKeyPress(QChar key)
{
    // The character typed is the panel's own at its current level, so letter case follows the
    // panel's Shift and Caps. A character not on that level (such as '@' without AltGr) finds no
    // key and is swallowed.
    if (key >= u'a' && key <= u'z')
        key = QChar(key.unicode() - 32);
    switch (key.unicode()) {
    case 8:
        KeyBackspace();
        return;
    case 13:
        KeyEnter();
        return;
    case 27:
        KeyEscape();
        return;
    default:
        break;
    }
    const int index = KB->FindKey(key, KB->Level());
    // The key then takes the touch path: beep, typing, level change and OnKey.
    if (index >= 0)
        KB->PressKey(index);
}

void TFoKb::KbKey(int function)
{
    switch (function) {
    case kfEscape:
        KeyEscape();
        break;
    case kfEnter:
        KeyEnter();
        break;
    case kfBackspace:
        KeyBackspace();
        break;
    default:
        break;  // the panel has typed it already
    }
}

QWidget *TFoKb::buttonOfControlOwner(const char *name) const
{
    QWidget *control = KB->LinkedControl();
    if (!control)
        return nullptr;
    // Searches the control's whole top-level window by object name; anything that is not a push
    // button gives null.
    QObject *found = control->window()->findChild<QObject *>(QLatin1String(name));
    return qobject_cast<QPushButton *>(found);
}

void TFoKb::KeyEnter()
{
    // The button's handler can close the control's dialog and, with it, this window (freed
    // later): everything after the click works on guarded pointers.
    QPointer<TFoKb> self(this);
    if (auto *button = qobject_cast<QPushButton *>(buttonOfControlOwner("OKBtn")))
        button->click();
    if (!self)
        return;
    // Unlinked first, so nothing more is typed into the control.
    KB->SetLinkedControl(nullptr);
    close();
}

void TFoKb::KeyEscape()
{
    QPointer<TFoKb> self(this);
    // Guarded, because clicking the button can destroy the control's dialog; the text is then not
    // cleared.
    QPointer<QWidget> control = KB->LinkedControl();
    if (auto *button = qobject_cast<QPushButton *>(buttonOfControlOwner("ESCBtn")))
        button->click();
    if (control)
        setControlText(control, QString());
    if (self)
        close();
}

void TFoKb::KeyBackspace()
{
    QWidget *control = KB->LinkedControl();
    if (!control)
        return;
    QString text = controlText(control);
    // Removes the last character; an empty text stays empty.
    text.chop(1);
    setControlText(control, text);
    // Puts the cursor back at the end after the text was replaced; not spontaneous, so the event
    // filter passes it on.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &end);
}

// ---- Showing and closing ----

QPoint KeyboardPosition(bool alternative, int x, int y, const QSize &window, int controlHeight, const QSize &screen)
{
    // E.g. a 768-high screen, window height 259, y 600, control height 30: 600 + 2 + 259 exceeds
    // 768, so the main layout opens at 600 − 259 − 2 − 30 = 309 and the alternative at 339.
    int top = y + 2;
    if (screen.height() < window.height() + top)
        top = alternative ? y - window.height() - 2 : y - window.height() - 2 - controlHeight;
    if (!alternative) {
        if (top < 0)
            top = 0;
        // E.g. window width 608, x 600 on a 1024-wide screen: x becomes 416.
        if (screen.width() < window.width() + x)
            x = screen.width() - window.width();
    }
    return QPoint(x, top);
}

namespace {

void showKeyboardWith(bool alternative, QWidget *control, int x, int y, const QString &hint)
{
    const QString layout = alternative ? AltKeyboardLayout : KeyboardLayout;
    // The standard settings turn the switch off and empty both names, so in the programs this
    // returns here.
    if (!KeyboardEnabled || layout.isEmpty() || !control)
        return;
    // CloseKeyboard sets FoKb to null while the switch is on, so each show builds a fresh window.
    CloseKeyboard();
    if (!FoKb)
        FoKb = new TFoKb();
    FoKb->LayoutFile = Resourcepath + u'/' + layout;

    const QString section = QStringLiteral("KeyboardLayouts");
    const QRect panel = FoKb->PanelGeometry();
    // Settings KeyboardLayouts/<layout>.breite and .hoehe give the client size, defaulting to the
    // new window's panel size.
    const int width = ReadIniInteger(section, layout + ".breite", panel.width());
    const int height = ReadIniInteger(section, layout + ".hoehe", panel.height());
    FoKb->SetClientSize(width, height);

    QSize screen;
    // No primary screen leaves an empty size.
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->geometry().size();
    // The window size passed here includes the border.
    const QPoint pos = KeyboardPosition(alternative, x, y, FoKb->size(), control->height(), screen);
    FoKb->move(pos);
    FoKb->KB->SetLinkedControl(control);
    // The hint sets the final height before showing; FormShow then refits the panel.
    FoKb->SetHint(hint);
    FoKb->show();
}

}  // namespace

void ShowKeyboard(QWidget *control, int x, int y)
{
    ShowKeyboardWithHint(control, x, y, QString());
}

void ShowAltKeyboard(QWidget *control, int x, int y)
{
    ShowAltKeyboardWithHint(control, x, y, QString());
}

void ShowKeyboardWithHint(QWidget *control, int x, int y, const QString &hint)
{
    showKeyboardWith(false, control, x, y, hint);
}

void ShowAltKeyboardWithHint(QWidget *control, int x, int y, const QString &hint)
{
    showKeyboardWith(true, control, x, y, hint);
}

void CloseKeyboard()
{
    // While the switch is off, any window is left as it is.
    if (!KeyboardEnabled)
        return;
    if (FoKb) {
        TFoKb *window = FoKb;
        // Cleared before closing, so code run by the close sees no keyboard window.
        FoKb = nullptr;
        window->close();
        // Freed once control is back in the event loop: CloseKeyboard can run inside one of the
        // window's own key handlers (the dialog whose button it clicked closes).
        window->deleteLater();
    }
}
