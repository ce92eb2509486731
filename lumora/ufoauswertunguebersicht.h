#pragma once
// The evaluation program's main window (for now the product caption only).
#include <QMainWindow>

class TFoAuswertungUebersicht : public QMainWindow {
    Q_OBJECT
public:
    explicit TFoAuswertungUebersicht(QWidget *parent = nullptr);
};
