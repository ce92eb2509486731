#pragma once
// The coloured backgrounds of the controller window: the status label, the two delayed-start
// edits that blink red and yellow while a start is armed, and the stop buttons. Every one is
// coloured through a palette that is set once per colour, never through a style sheet.
#include <QColor>
#include <QPalette>
#include <initializer_list>

class QPushButton;
class QWidget;

inline const QColor kWeiss(255, 255, 255);
inline const QColor kRot(255, 0, 0);

// The palette with its background in the colour, as a style sheet gives it: the fill roles in
// the colour, the frame's shades after it; in one colour group or in all.
QPalette hintergrund(QPalette p, const QColor &c, QPalette::ColorGroup g = QPalette::All);

// The delayed-start edits draw their background in the colour set by editFarbeSetzen, white
// from the start on; the window owns the style that draws them.
void startEditsEinrichten(QWidget *fenster, std::initializer_list<QWidget *> edits);
void editFarbeSetzen(QWidget *w, const QColor &c);
QColor editFarbe(const QWidget *w);

// A stop button: bold white on red, grey when disabled.
void stopknopfFarben(QPushButton *b);
