#pragma once
// The order pick list of the controller window: a list of the line's measurement numbers whose
// text shows the order picked or the order the PLC holds. Only an entry taken in the open list
// (Return, or a click on it) is a pick. Every opening, by the mouse or by the keyboard (F4,
// Alt+Down), first lets the window read the list anew. On the closed list the arrow keys and
// typed characters open it instead of taking each entry they pass; characters typed in the open
// list move to the first entry that begins with them (a pause ends the search, as does every
// opening). The mouse wheel passes over the closed list.
#include <QComboBox>
#include <QElapsedTimer>
#include <functional>

class TAuftragsliste : public QComboBox {
    Q_OBJECT
public:
    explicit TAuftragsliste(QWidget *parent = nullptr);

    // Runs before the list opens.
    std::function<void()> VorDemOeffnen;

    void showPopup() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // A character typed in the open list: moves to the first entry beginning with the text
    // typed so far.
    void suchen(const QString &text);

    QString suche_;
    QElapsedTimer sucheZeit_;
};
