#pragma once
// The all-curves window beside Lumora's main window, over a real embedded database: the main
// window picks an order, the all-curves window takes its arrays and is shown as the main
// window's "Alle in einem Chart" shows it.
#include <QListWidget>
#include <functional>

#include "main_fixture.h"
#include "ufoauswertungalle.h"

namespace testing_support {

class AlleFixture : public LumoraFixture {
protected:
    TFOHTRBAlle *alle = nullptr;  // owned by the main window

    // Start-up, database, main window and the all-curves window as the program creates them.
    void starteMitAlle(const std::vector<Auftrag> &orders, const QString &moreIni = QString())
    {
        start(orders, moreIni);
        alle = new TFOHTRBAlle(window.get());
    }

    // Fills the window from the main window and shows it modally; waehrend runs while it is
    // shown, then "&Zurück" closes it (unless waehrend closed it already).
    void alleInEinemChart(const std::function<void()> &waehrend = {})
    {
        alle->KurvenFuellen(*window);
        bool gezeigt = false;
        testing_support::onModal("TFOHTRBAlle", [&](QWidget *w) {
            gezeigt = true;
            EXPECT_EQ(w, alle);
            if (waehrend)
                waehrend();
            if (alle->isVisible())
                alle->BitBtn1->click();
        });
        EXPECT_EQ(alle->ModalZeigen(), QDialog::Accepted);
        EXPECT_TRUE(gezeigt);
    }

    bool kanal(int d) { return alle->Kanaele->item(d - 1)->checkState() == Qt::Checked; }
    bool kurve(int i) { return alle->Kurven->item(i)->checkState() == Qt::Checked; }
    // A tick as the user sets it: the list's change handler runs.
    void klicken(QListWidget *liste, int i, bool an) { liste->item(i)->setCheckState(an ? Qt::Checked : Qt::Unchecked); }

    bool sichtbar(int d, int k) { return alle->Serie(d, k)->visible(); }

    // Every series is shown exactly when its device and its kind of curve are ticked.
    void erwarteSichtbarkeit()
    {
        const bool art[3] = {kurve(TFOHTRBAlle::KurveID), kurve(TFOHTRBAlle::KurveIR), kurve(TFOHTRBAlle::KurveTemp)};
        for (int d = 1; d <= 9; ++d)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(sichtbar(d, k), kanal(d) && art[k]) << "position " << d << " series " << k;
    }
};

}  // namespace testing_support
