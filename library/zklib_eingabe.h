#pragma once
// The prompt dialog: a small modal window that asks a yes/no question, warns, or shows a note.
// Each call creates a new dialog, logs the question under "DLG", shows it modally and frees it.
//
// Tests answer it without a person: while the dialog runs its modal loop, FoEingabe names it
// (from its first activation on), so a QTimer can find its buttons by objectName ("OKBtn",
// "ESCBtn") and click them, or send it keys.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TComPort;

class TFoEingabe : public QDialog {
    Q_OBJECT
public:
    explicit TFoEingabe(QWidget *parent = nullptr);
    ~TFoEingabe() override;

    QLabel *Label1 = nullptr;
    QLabel *Warnschild = nullptr;
    QPushButton *ESCBtn = nullptr;
    QPushButton *OKBtn = nullptr;
    // Controls of input modes the programs never arm: always hidden.
    QLineEdit *StrEdit = nullptr;
    QLineEdit *ValEdit = nullptr;
    QListWidget *Auswahlliste = nullptr;
    TComPort *BCReader = nullptr;   // the bar-code reader's serial port, closed

    // Makes `button` the default button (Enter) and the other one not.
    void setDefaultButton(QPushButton *button);

    // First activation: registers the dialog, sizes it to its text, moves it into the screen.
    void FormActivate();
    // Enter and Escape are discarded before they reach a control (returns true when discarded).
    bool StrEditKeyDown(int key);
    void ValEditChange();
    void UpdateValueFormat();
    void AuswahllisteDblClick();
    void BCReaderRxChar();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;   // keeps the bar-code port closed
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int result) override;

private:
    void FormCreate();
    void FormClose();
    bool firstActivation_ = false;
};

// The dialog that is open, from its first activation until it closes.
extern TFoEingabe *FoEingabe;

bool AskQuestion(const QString &text);
bool AskWarning(const QString &text);
void ShowNote(const QString &text);
