#pragma once
// The administration program's main window (for now the product caption only).
#include <QMainWindow>

class TFoMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFoMain(QWidget *parent = nullptr);
};
