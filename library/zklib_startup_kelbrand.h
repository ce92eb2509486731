#pragma once
// The start-up splash of the administration program: a small borderless window with the maker's
// logo, the project or product name and the build, shown while the program creates its windows
// (only when PROGRAMM/Showbootlogo is true), and the busy cursor meanwhile.
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

class TFoStartupKelbrand : public QWidget {
    Q_OBJECT
public:
    explicit TFoStartupKelbrand(QWidget *parent = nullptr);

    QFrame *Panel1 = nullptr;
    QLabel *Webimage = nullptr;
    QLabel *Programmlabel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *ActivityLabel = nullptr;

    void FormCreate();
    void LabelClick();
    // entered: the mouse is over the label (highlight colour), else it has left it.
    void LabelMouseEnter(QLabel *label, bool entered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The splash while it is shown, else nullptr.
extern TFoStartupKelbrand *FoStartupKelbrand;

// Reads PROGRAMM/Showbootlogo (default false, written back when missing) once for the run of
// the program. Until it has run the splash counts as switched off.
void InitStartupKelbrand();
bool StartupScreenSwitchedOff();
bool SetStartupScreenSwitchedOff(bool off);  // gives the previous state

void ShowStartupScreen();
void HideStartupScreen();
// Opens the maker's web address with the default handler; failures are ignored.
void OpenMakerWebsite();
