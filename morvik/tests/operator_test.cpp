// The operator's actions on a controller against the PLC stand-in over a real socket with the
// embedded database: the order pick list and its rules, start now and at a set moment, continue,
// stop, log-off with its record fetch, manual set points, and the 10-second tick with the stop
// file that couples the lines of one application folder and the external status file.
#include <QAbstractItemView>
#include <QLineEdit>
#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <cmath>
#include <optional>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QWheelEvent>

#include "controllerfixture.h"
#include "modal.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "platform/threadedtimer.h"
#include "ui_ufoanlagenstatus.h"
#include "zahlanzeige.h"
#include "wait.h"
#include "zklib_str.h"

using testing_support::ControllerFixture;
using testing_support::ControllerStart;
using testing_support::OrderRow;
using testing_support::waitFor;

namespace {

constexpr double kMinute = 1.0 / 1440;

class OperatorTest : public ControllerFixture {
protected:
    void startLine(ControllerStart s = {})
    {
        s.lineSettings += QStringLiteral("StatusFrequenz=600000\r\nTimeout=400\r\n");
        start(s);
        ASSERT_FALSE(window->startRefused());
        prepare(window.get(), &sim);
        ASSERT_TRUE(waitOnline());
        window->ConnTimer->setEnabled(false);
    }

    // The tick timers are driven by the test; telegrams and trace lines are recorded.
    void prepare(TFoAnlagenstatus *w, PlcSim *plc)
    {
        w->StartStopTimer->setEnabled(false);
        w->Link.LogSchreiben = [this, w](const QString &, const QString &text) {
            trace << w->Anlagenkennung + QLatin1Char('|') + text;
        };
        QObject::connect(plc, &PlcSim::telegramReceived, plc, [this, w](const QByteArray &t) {
            telegrams << QString::fromLatin1(t);
            sentBy << w->Anlagenkennung + QLatin1Char('|') + QString::fromLatin1(t);
        });
    }

    static void settle(TFoAnlagenstatus *w)
    {
        waitFor([&] { return !w->Link.WarteAufAntwort; });
        QTest::qWait(20);
    }

    // One status poll of the link cycle, its reply handled.
    void poll(TFoAnlagenstatus *w = nullptr)
    {
        w = w ? w : window.get();
        w->DatensatzabrufFaellig = false;  // records are fetched where a test asks for them
        w->StatusabfrageFaellig = true;
        w->ConnTimerTimer();
        w->ConnTimer->setEnabled(false);
        settle(w);
    }

    void tick(TFoAnlagenstatus *w = nullptr)
    {
        w = w ? w : window.get();
        w->StartStopTimerTimer();
        settle(w);
    }

    QStringList take()
    {
        QStringList t = telegrams;
        telegrams.clear();
        return t;
    }

    QString panel() const { return window->ui->FehlerpanelText->text(); }
    // The operator acknowledges a log-off ("M"), with the panel and the trace emptied first;
    // gives the telegrams it sent.
    QStringList logOff()
    {
        take();
        trace.clear();
        window->ui->FehlerpanelText->clear();
        window->ui->MBtn->click();
        settle(window.get());
        return take();
    }
    bool traced(const QString &part) const
    {
        for (const QString &line : trace)
            if (line.contains(part))
                return true;
        return false;
    }

    void updateOrder(int32_t key, const QString &assignments)
    {
        firebird::Transaction tr(db->database());
        firebird::Statement st(tr, QStringLiteral("update AUFTRAEGE set %1 where AUFTRAGKEY = :K").arg(assignments));
        st.setParam(QStringLiteral("K"), key);
        st.execute();
        tr.commit();
    }

    // The operator opens the list and picks the entry.
    void pick(const QString &messnr)
    {
        window->LookupAuftragClick();
        QComboBox *list = window->ui->LookupAuftrag;
        const int i = list->findText(messnr);
        ASSERT_GE(i, 0) << messnr.toStdString();
        list->setCurrentIndex(i);
        emit list->activated(i);
    }

    QStringList listEntries() const
    {
        QStringList l;
        for (int i = 0; i < window->ui->LookupAuftrag->count(); ++i)
            l << window->ui->LookupAuftrag->itemText(i);
        return l;
    }

    QString setting(const QString &key)
    {
        platform::MemIniFile ini(folder.iniPath());
        return ini.readString(window->Anlagenkennung, key, QStringLiteral("<none>"));
    }

    // The order with the PLC is held by its key, and the header follows it.
    PlcOrder plcOrder(int32_t key, int preRunTemp = 0)
    {
        PlcOrder o;
        o.key = key;
        o.preRunTemp = preRunTemp;
        return o;
    }

    void setMoment(const QDateTime &moment)
    {
        window->ui->usestartzeitpunkt->setChecked(true);
        window->ui->EDStartdatum->setDate(moment.date());
        window->ui->EDStartZeit->setTime(moment.time());
    }

    QStringList telegrams;
    QStringList sentBy;
    QStringList trace;
};

ControllerStart withOrders(std::vector<OrderRow> orders)
{
    ControllerStart s;
    s.database = true;
    s.orders = std::move(orders);
    return s;
}

QString fileText(const QString &path)
{
    QString text;
    return platform::readCp1252File(path, &text) ? text : QStringLiteral("<unreadable>");
}

QColor background(const QWidget *w)
{
    return w->property("hintergrund").value<QColor>();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Order pick list

TEST_F(OperatorTest, PickListHoldsOnlyTheLinesOrdersAndAppliesTheStatusRules)
{
    OrderRow other{QStringLiteral("FREMD"), 1000, 0, 1000, QStringLiteral("RERI22_3")};
    OrderRow quote{QStringLiteral("QUOTE"), 1000, 0, 1000, QStringLiteral("X' OR '1'='1")};
    startLine(withOrders({{QStringLiteral("ANGELEGT")}, {QStringLiteral("FREI")}, {QStringLiteral("ENDE")},
                          {QStringLiteral("BLANK")}, other, quote}));
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Angelegt'"));
    updateOrder(orderKeys[1], QStringLiteral("STATUS = 'Freigegeben', T_C = 85.5, GENERATORKONFIG = 'Sinus'"));
    updateOrder(orderKeys[2], QStringLiteral("STATUS = 'Versuch beendet'"));
    // Stored with a trailing blank: the database finds it for the line, the check does not.
    updateOrder(orderKeys[3], QStringLiteral("STATUS = 'Freigegeben', STRANG = 'RERI22_2 '"));

    window->LookupAuftragClick();
    EXPECT_EQ(listEntries(), (QStringList{QStringLiteral("ANGELEGT"), QStringLiteral("BLANK"), QStringLiteral("ENDE"),
                                          QStringLiteral("FREI")}));

    // A released order of the line is taken: display, set values copied and saved.
    pick(QStringLiteral("FREI"));
    EXPECT_EQ(Auftragskopf.MESSNR, QStringLiteral("FREI"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("FREI"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 85.5);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 85.5));
    EXPECT_TRUE(take().isEmpty());

    const struct {
        const char *messnr;
        const char *message;
    } refused[] = {
        {"ANGELEGT", "Auftrag nicht freigeben "},
        {"ENDE", "Auftrag beendet "},
        {"BLANK", "Auftrag ist für RERI22_2  vorgesehen"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.messnr);
        // A delayed start that was set is cancelled by the refusal.
        window->ui->usestartzeitpunkt->setChecked(true);
        trace.clear();
        pick(QString::fromLatin1(c.messnr));
        EXPECT_TRUE(panel().contains(QString::fromUtf8(c.message) + QStringLiteral("</P>"))) << panel().toStdString();
        EXPECT_TRUE(window->ui->LookupAuftrag->currentText().isEmpty());
        EXPECT_TRUE(window->ui->AnzVersuchsnr->text().isEmpty());
        EXPECT_FALSE(window->ui->usestartzeitpunkt->isChecked());
        EXPECT_TRUE(traced(QStringLiteral("Autostart deaktiviert")));
        EXPECT_EQ(Auftragskopf.MESSNR, QString::fromLatin1(c.messnr));  // the header keeps it
    }
    EXPECT_TRUE(take().isEmpty());
}

// The pick list driven with the mouse on the shown window: a press opens the list and nothing
// more; only an entry picked in the open list runs the pick.
class PickListMouseTest : public OperatorTest {
protected:
    void show()
    {
        window->show();
        window->activateWindow();  // the focus moves inside it as the operator moves it
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QComboBox *list() const { return window->ui->LookupAuftrag; }

    // A press on the list's arrow (or on its text) as the mouse gives it.
    void press(bool onText)
    {
        if (onText)
            QTest::mouseClick(list()->lineEdit(), Qt::LeftButton, {}, QPoint(4, list()->lineEdit()->height() / 2));
        else
            QTest::mouseClick(list(), Qt::LeftButton, {}, QPoint(list()->width() - 6, list()->height() / 2));
    }

    void openList()
    {
        press(false);
        ASSERT_TRUE(testing_support::waitFor([] { return QApplication::activePopupWidget() != nullptr; }))
            << "the press did not open the list";
    }

    void escape()
    {
        QWidget *popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        ASSERT_TRUE(testing_support::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }

    // Presses and releases the mouse on the entry until the list takes it (it ignores a release
    // that comes right after the press that opened it).
    void pickWithMouse(const QString &messnr)
    {
        openList();
        QAbstractItemView *view = list()->view();
        const int row = list()->findText(messnr);
        ASSERT_GE(row, 0) << messnr.toStdString();
        const QPoint at = view->visualRect(list()->model()->index(row, 0)).center();
        EXPECT_TRUE(testing_support::waitFor(
            [&] {
                if (QApplication::activePopupWidget())
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                return QApplication::activePopupWidget() == nullptr;
            }));
    }

    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        OperatorTest::TearDown();
    }
};

TEST_F(PickListMouseTest, APressOpensTheListAndOnlyAPickedEntryRunsThePick)
{
    startLine(withOrders({{QStringLiteral("M-1")}, {QStringLiteral("M-2")}}));
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben', T_C = 85.5"));
    updateOrder(orderKeys[1], QStringLiteral("STATUS = 'Freigegeben'"));
    sim.setSpeed(0);
    show();
    testing_support::NoModalWindow keinFenster;

    pickWithMouse(QStringLiteral("M-1"));
    ASSERT_EQ(list()->currentText(), QStringLiteral("M-1"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-1"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 85.5);

    // The operator types a set point of his own; a press on the list that is not a pick keeps it.
    const auto typed = [this] {
        window->ui->EdSolltemp->setFocus();
        window->ui->EdSolltemp->setValue(33);
    };
    const auto unchanged = [this](const QString &text) {
        const QString saved = setting(QStringLiteral("Solltemp"));
        return [this, text, saved] {
            EXPECT_EQ(list()->currentText(), text);
            EXPECT_EQ(window->ui->AnzVersuchsnr->text(), text);
            EXPECT_TRUE(panel().isEmpty()) << panel().toStdString();
            EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 33);
            EXPECT_EQ(setting(QStringLiteral("Solltemp")), saved);
        };
    };
    enum Weg { PfeilEscape, TextDannSollwert, Eingabetaste };
    const struct {
        const char *how;
        Weg weg;
    } ways[] = {
        {"press on the arrow, Escape", PfeilEscape},
        {"press on the text, then on the set point", TextDannSollwert},
        {"press on the text, Return", Eingabetaste},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.how);
        typed();
        window->ui->FehlerpanelText->clear();
        const auto check = unchanged(QStringLiteral("M-1"));
        switch (w.weg) {
        case PfeilEscape:
            openList();
            escape();
            break;
        case TextDannSollwert:
            press(true);
            QTest::mouseClick(window->ui->EdSolltemp, Qt::LeftButton);
            ASSERT_TRUE(testing_support::waitFor([this] { return window->ui->EdSolltemp->hasFocus(); }));
            break;
        case Eingabetaste:
            press(true);
            QTest::keyClick(list()->lineEdit(), Qt::Key_Return);
            break;
        }
        check();
        EXPECT_EQ(list()->count(), 2);
    }

    // The PLC ran M-2 and it was logged off: the list still names it, and a press does not
    // pick the finished order.
    sim.holdOrder(plcOrder(orderKeys[1]), 0);
    poll();
    ASSERT_EQ(list()->currentText(), QStringLiteral("M-2"));
    window->MBtnClick();
    settle(window.get());
    poll();
    ASSERT_EQ(window->SpsAuftragKey, 0);
    ASSERT_TRUE(list()->isEnabled());
    ASSERT_EQ(orderValue(orderKeys[1], QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
    typed();
    window->ui->FehlerpanelText->clear();
    {
        SCOPED_TRACE("finished order in the list");
        const auto check = unchanged(QStringLiteral("M-2"));
        openList();
        escape();
        check();
    }

    // Picking an entry in the open list runs the pick.
    pickWithMouse(QStringLiteral("M-1"));
    EXPECT_EQ(list()->currentText(), QStringLiteral("M-1"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 85.5);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 85.5));
    EXPECT_FALSE(keinFenster.shown());
}

// The pick list driven with the keyboard alone on a freshly started controller: each key goes
// where the keyboard is (the open list, else the focused control), as an operator's key does.
class PickListKeyboardTest : public PickListMouseTest {
protected:
    // Characters typed in one go count as one search also on a loaded machine.
    void SetUp() override
    {
        PickListMouseTest::SetUp();
        QApplication::setKeyboardInputInterval(60000);
    }
    void TearDown() override
    {
        keinFenster.reset();
        QApplication::setKeyboardInputInterval(eingabePause_);
        PickListMouseTest::TearDown();
    }
    const int eingabePause_ = QApplication::keyboardInputInterval();
    // No box may show from the start of the line on: each test checks it at its end.
    std::optional<testing_support::NoModalWindow> keinFenster;

    // Starts the line as the program does: the window shows while the link is still coming up.
    // plcHolds: the PLC holds the first order when the controller starts.
    void startShown(ControllerStart s, bool plcHolds = false)
    {
        s.lineSettings += QStringLiteral("StatusFrequenz=600000\r\nTimeout=400\r\n");
        start(s);
        ASSERT_FALSE(window->startRefused());
        if (plcHolds)
            sim.holdOrder(plcOrder(orderKeys[0]), 0);
        prepare(window.get(), &sim);
        show();
        ASSERT_TRUE(waitOnline());
        window->ConnTimer->setEnabled(false);
        settle(window.get());
    }

    // An order of the line: its number and the columns its release sets beside its status
    // ("" for none); std::nullopt leaves it as it was created.
    struct Order {
        QString messnr;
        std::optional<QString> release = QString();
    };
    // The line started with the orders (see startShown), those to release released, and no box
    // allowed from then on.
    void startReleased(const QList<Order> &orders, bool plcHolds = false)
    {
        std::vector<OrderRow> rows;
        for (const Order &o : orders)
            rows.push_back({o.messnr});
        ASSERT_NO_FATAL_FAILURE(startShown(withOrders(rows), plcHolds));
        for (qsizetype i = 0; i < orders.size(); ++i)
            if (orders[i].release)
                updateOrder(orderKeys[int(i)], orders[i].release->isEmpty()
                                                   ? QStringLiteral("STATUS = 'Freigegeben'")
                                                   : QStringLiteral("STATUS = 'Freigegeben', ") + *orders[i].release);
        keinFenster.emplace();
    }
    // The line started with the one order released, and the order picked with the keyboard.
    void startAndPick(const QString &messnr)
    {
        ASSERT_NO_FATAL_FAILURE(startReleased({{messnr}}));
        ASSERT_NO_FATAL_FAILURE(pickByKeyboard(messnr));
    }

    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), k, m);
    }
    static void type(const QString &text) { QTest::keyClicks(static_cast<QWidget *>(nullptr), text); }
    static bool open() { return QApplication::activePopupWidget() != nullptr; }
    static bool waitOpen(bool o)
    {
        return testing_support::waitFor([o] { return open() == o; });
    }

    // F4 on the list, the order's number typed, Return.
    void pickByKeyboard(const QString &messnr)
    {
        ASSERT_TRUE(list()->isEnabled());
        tabTo(list());
        key(Qt::Key_F4);
        ASSERT_TRUE(waitOpen(true)) << "F4 did not open the list";
        type(messnr);
        key(Qt::Key_Return);
        ASSERT_TRUE(waitOpen(false));
        ASSERT_EQ(window->ui->AnzVersuchsnr->text(), messnr);
        // The keys go to the window again once the closed list has handed it the keyboard.
        ASSERT_TRUE(testing_support::waitFor([this] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    }

    static QString name(const QWidget *w) { return w ? w->objectName() : QStringLiteral("<none>"); }
    // The control that has the keyboard: a combo box's own edit counts as the combo box.
    QWidget *focused() const
    {
        QWidget *f = QApplication::focusWidget();
        if (f && f == list()->lineEdit())
            return list();
        return f;
    }
    // Tab (or Shift+Tab) until the control has the keyboard.
    void tabTo(QWidget *target, bool back = false)
    {
        for (int i = 0; i < 40 && focused() != target; ++i)
            key(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_EQ(name(focused()), name(target));
    }
    bool onAStopButton() const
    {
        QWidget *f = focused();
        return f == window->ui->StopBtn || f == window->ui->AbschaltenBtn || f == window->ui->MBtn;
    }
    // The telegrams that stop the order or log it off.
    static QStringList stops(const QStringList &sent)
    {
        return sent.filter(QRegularExpression(QStringLiteral("^(A0|A1|M)$")));
    }
};

TEST_F(PickListKeyboardTest, OperatorPicksAnOrderWithTheKeyboardAlone)
{
    ASSERT_NO_FATAL_FAILURE(startReleased({{QStringLiteral("M-1"), QStringLiteral("T_C = 85.5")},
                                           {QStringLiteral("M-2"), QStringLiteral("T_C = 70")},
                                           {QStringLiteral("M-3"), std::nullopt}}));
    take();

    // The list holds the line's orders from the start and has the keyboard.
    EXPECT_EQ(listEntries(), (QStringList{QStringLiteral("M-1"), QStringLiteral("M-2"), QStringLiteral("M-3")}));
    ASSERT_TRUE(testing_support::waitFor([this] { return list()->hasFocus(); }));
    const QString saved = setting(QStringLiteral("Solltemp"));

    // Arrow keys on the closed list pick nothing; the list opens with them, Escape closes it.
    const QString unpicked;
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End}) {
        SCOPED_TRACE(int(k));
        if (open())
            key(Qt::Key_Escape);
        ASSERT_TRUE(waitOpen(false));
        key(k);
        EXPECT_EQ(window->ui->AnzVersuchsnr->text(), unpicked);
        EXPECT_EQ(setting(QStringLiteral("Solltemp")), saved);
        EXPECT_TRUE(panel().isEmpty()) << panel().toStdString();
    }
    if (open())
        key(Qt::Key_Escape);
    ASSERT_TRUE(waitOpen(false));

    // An order created after the start: F4 opens the list read anew; typing its first characters
    // moves to an order, and Return picks it.
    updateOrder(insertOrder({QStringLiteral("M-4")}), QStringLiteral("STATUS = 'Freigegeben'"));
    key(Qt::Key_F4);
    ASSERT_TRUE(waitOpen(true)) << "F4 did not open the list";
    EXPECT_EQ(listEntries().size(), 4);
    type(QStringLiteral("M-2"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpen(false));
    EXPECT_EQ(list()->currentText(), QStringLiteral("M-2"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 70);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 70));

    // Down on the closed list passes over nothing: M-3 ("Angelegt") is not picked and refused.
    key(Qt::Key_Down);
    if (open())
        key(Qt::Key_Escape);
    ASSERT_TRUE(waitOpen(false));
    EXPECT_EQ(list()->currentText(), QStringLiteral("M-2"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
    EXPECT_TRUE(panel().isEmpty()) << panel().toStdString();

    // Alt+Down opens it as well; the arrows move in the open list and Return picks.
    key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(waitOpen(true)) << "Alt+Down did not open the list";
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpen(false));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-1"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 85.5);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 85.5));

    // Typed on the closed list, the first characters open it at the order they begin.
    type(QStringLiteral("M-2"));
    ASSERT_TRUE(waitOpen(true)) << "typing did not open the list";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpen(false));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 70);

    // Return on the closed list does not pick the shown order again, nor does the mouse wheel
    // passing over the closed list pick the orders it passes.
    window->ui->EdSolltemp->setValue(33);
    list()->setFocus();
    key(Qt::Key_Return);
    for (const int delta : {-120, -120, 120}) {
        const QPoint at = list()->rect().center();
        QWheelEvent wheel(at, list()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list(), &wheel);
    }
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
    EXPECT_TRUE(panel().isEmpty()) << panel().toStdString();
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 33);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_FALSE(keinFenster->shown());
}

// Started while the PLC holds an order: once it is logged off, the keyboard picks the next one.
TEST_F(PickListKeyboardTest, AfterALogOffTheKeyboardPicksTheNextOrder)
{
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(
        startReleased({{QStringLiteral("M-1"), std::nullopt}, {QStringLiteral("M-2"), QStringLiteral("T_C = 70")}}, true));
    poll();
    ASSERT_EQ(window->SpsAuftragKey, orderKeys[0]);
    ASSERT_EQ(list()->currentText(), QStringLiteral("M-1"));
    window->MBtnClick();
    settle(window.get());
    poll();
    ASSERT_EQ(window->SpsAuftragKey, 0);
    ASSERT_TRUE(list()->isEnabled());
    // The list lost the keyboard while the order ran (to the order display's number); the
    // operator goes back to it with Tab.
    for (int i = 0; i < 10 && !list()->hasFocus(); ++i)
        key(Qt::Key_Tab);
    ASSERT_TRUE(list()->hasFocus());

    key(Qt::Key_Down);  // opens the list at the order shown, picks nothing
    ASSERT_TRUE(waitOpen(true)) << "Down did not open the list";
    EXPECT_EQ(listEntries(), (QStringList{QStringLiteral("M-1"), QStringLiteral("M-2")}));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpen(false));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 70);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 70));
    EXPECT_FALSE(keinFenster->shown());
}

// After a start by key or mouse the keyboard is on the order display's number: a key pressed
// again, at once or after the start has disabled its button, presses nothing.
TEST_F(PickListKeyboardTest, AKeyPressedAgainAfterAStartStopsNothing)
{
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(startReleased({{QStringLiteral("M-1")}}));
    Ui::TFoAnlagenstatus *ui = window->ui;
    enum Weg { Leertaste, Eingabetaste, Maus };
    const struct {
        const char *how;
        Weg weg;
    } ways[] = {{"Space", Leertaste}, {"Return", Eingabetaste}, {"mouse", Maus}};
    for (const auto &w : ways) {
        SCOPED_TRACE(w.how);
        ASSERT_NO_FATAL_FAILURE(pickByKeyboard(QStringLiteral("M-1")));
        take();
        switch (w.weg) {
        case Leertaste:
        case Eingabetaste:
            ASSERT_NO_FATAL_FAILURE(tabTo(ui->StartAuftragBtn));
            key(w.weg == Leertaste ? Qt::Key_Space : Qt::Key_Return);
            break;
        case Maus:
            QTest::mouseClick(ui->StartAuftragBtn, Qt::LeftButton);
            break;
        }
        settle(window.get());
        ASSERT_EQ(take().filter(QRegularExpression(QStringLiteral("^S"))).size(), 1) << "not started";
        EXPECT_EQ(name(focused()), QStringLiteral("AnzVersuchsnr"));
        // Pressed again at once, then once the PLC reports the order running.
        for (int runde = 0; runde < 2; ++runde) {
            key(Qt::Key_Space);
            key(Qt::Key_Return);
            settle(window.get());
            poll();
            ASSERT_EQ(window->Auftragsstatus, 3);
            EXPECT_FALSE(onAStopButton()) << name(focused()).toStdString();
        }
        const QStringList sent = take();
        EXPECT_TRUE(stops(sent).isEmpty()) << sent.join(u' ').toStdString();
        EXPECT_TRUE(sent.filter(QRegularExpression(QStringLiteral("^[SF]"))).isEmpty()) << sent.join(u' ').toStdString();
        EXPECT_EQ(sim.orderStatus(), 3);
        // The run ends for the next way.
        window->MBtnClick();
        settle(window.get());
        poll();
        updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben'"));
    }
    EXPECT_FALSE(keinFenster->shown());
}

// A control the program disables or hides while it has the keyboard never hands it to a stop
// button: neither when the PLC takes an order or lets it go, nor when the link drops.
TEST_F(PickListKeyboardTest, AControlThatGoesAwayNeverLeavesTheKeyboardOnAStopButton)
{
    testing_support::CounterOffset counter;
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(startAndPick(QStringLiteral("M-1")));
    Ui::TFoAnlagenstatus *ui = window->ui;
    enum Ereignis { SpsNimmtAuftrag, SpsGibtAuftragAb, VerbindungWeg };
    const struct {
        const char *what;
        QWidget *control;
        Ereignis ereignis;
    } cases[] = {
        {"pick list, the PLC takes the order", ui->LookupAuftrag, SpsNimmtAuftrag},
        {"Start box, the PLC takes the order", ui->usestartzeitpunkt, SpsNimmtAuftrag},
        {"start button, the PLC takes the order", ui->StartAuftragBtn, SpsNimmtAuftrag},
        {"last set point, the PLC takes the order", ui->EdmaxStromgesamt, SpsNimmtAuftrag},
        {"Einstellen, the PLC takes the order", ui->EinstellenBtn, SpsNimmtAuftrag},
        {"Fortsetzen, the order is logged off", ui->FortsetzenBtn, SpsGibtAuftragAb},
        {"Abmelden, the order is logged off", ui->AbmeldenBtn, SpsGibtAuftragAb},
        {"start button, the link drops", ui->StartAuftragBtn, VerbindungWeg},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ereignis == SpsGibtAuftragAb) {
            sim.holdOrder(plcOrder(orderKeys[0]), 0);
            poll();
        }
        ASSERT_TRUE(c.control->isEnabled());
        ASSERT_NO_FATAL_FAILURE(tabTo(c.control));
        take();
        switch (c.ereignis) {
        case SpsNimmtAuftrag:
            sim.holdOrder(plcOrder(orderKeys[0]), 0);
            poll();
            break;
        case SpsGibtAuftragAb:
            window->MBtnClick();
            settle(window.get());
            poll();
            break;
        case VerbindungWeg:
            sim.closeClient();
            ASSERT_TRUE(waitFor([this] { return !window->Link.Online; }));
            break;
        }
        ASSERT_FALSE(c.control->isEnabled());
        EXPECT_FALSE(onAStopButton()) << name(focused()).toStdString();
        if (c.ereignis == VerbindungWeg) {
            window->ConnTimer->setEnabled(false);  // the disconnect started the cycle again
            counter.advanceMs(5100);
            window->ConnTimerTimer();  // the cycle opens the link again
            ASSERT_TRUE(waitOnline());
            window->ConnTimer->setEnabled(false);
            settle(window.get());
        }
        take();
        key(Qt::Key_Space);
        key(Qt::Key_Return);
        settle(window.get());
        const QStringList sent = take();
        EXPECT_TRUE(stops(sent).isEmpty()) << sent.join(u' ').toStdString();
        EXPECT_FALSE(onAStopButton()) << name(focused()).toStdString();
        // Back to no order at the PLC.
        if (sim.orderKey() != 0) {
            window->MBtnClick();
            settle(window.get());
        }
        poll();
        updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben'"));
        if (window->ui->AnzVersuchsnr->text().isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(pickByKeyboard(QStringLiteral("M-1")));
        }
    }
    EXPECT_FALSE(keinFenster->shown());
}

// Tab walks the controls the operator can change, from the pick list through the actions to the
// set points and back; the fields that only show values are not on the way.
TEST_F(PickListKeyboardTest, TabWalksFromThePickListThroughTheActionsToTheSetPoints)
{
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(startAndPick(QStringLiteral("M-1")));
    // The controls Tab reaches from the one that has the keyboard until it comes back to it.
    const auto walk = [this](bool back) {
        QStringList way;
        QWidget *from = focused();
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            if (focused() == from)
                break;
            if (way.isEmpty() || way.last() != name(focused()))
                way << name(focused());
        }
        way << name(focused());
        return way;
    };
    const QStringList idle{QStringLiteral("usestartzeitpunkt"), QStringLiteral("StartAuftragBtn"),
                           QStringLiteral("StopBtn"),           QStringLiteral("AbschaltenBtn"),
                           QStringLiteral("MBtn"),              QStringLiteral("EdGenkonfig"),
                           QStringLiteral("EdSolltemp"),        QStringLiteral("EdSollSpannung"),
                           QStringLiteral("EdmaxStrom"),        QStringLiteral("EdmaxStromgesamt"),
                           QStringLiteral("EinstellenBtn"),     QStringLiteral("LookupAuftrag")};
    EXPECT_EQ(walk(false), idle);
    QStringList reverse = idle;
    std::reverse(reverse.begin(), reverse.end() - 1);
    EXPECT_EQ(walk(true), reverse);

    // While the order runs: the actions on it and the generator, from where the start left the
    // keyboard.
    tabTo(window->ui->StartAuftragBtn);
    key(Qt::Key_Space);
    settle(window.get());
    poll();
    ASSERT_EQ(window->Auftragsstatus, 3);
    ASSERT_EQ(name(focused()), QStringLiteral("AnzVersuchsnr"));
    const QStringList running{QStringLiteral("FortsetzenBtn"), QStringLiteral("AbmeldenBtn"),
                              QStringLiteral("StopBtn"),       QStringLiteral("AbschaltenBtn"),
                              QStringLiteral("MBtn"),          QStringLiteral("EdGenkonfig"),
                              QStringLiteral("FortsetzenBtn")};
    QStringList way;
    for (int i = 0; i < running.size(); ++i) {
        key(Qt::Key_Tab);
        way << name(focused());
    }
    EXPECT_EQ(way, running);
    EXPECT_FALSE(keinFenster->shown());
}

// Return presses the button that has the keyboard, as Space does: every action of the window,
// reached by Tab alone. Return on a set point or on the closed list presses no button.
TEST_F(PickListKeyboardTest, ReturnPressesTheFocusedButton)
{
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(startAndPick(QStringLiteral("M-1")));
    Ui::TFoAnlagenstatus *ui = window->ui;
    const QString init = QStringLiteral("I200,110,50,3000,1500");
    const auto press = [this](QWidget *button) {
        tabTo(button);
        take();
        key(Qt::Key_Return);
        settle(window.get());
        const QStringList sent = take();
        poll();
        return sent;
    };
    QStringList sent = press(ui->StartAuftragBtn);
    ASSERT_EQ(sent.size(), 2) << sent.join(u' ').toStdString();
    EXPECT_EQ(sent[0], init);
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("S%1,").arg(orderKeys[0]))) << sent[1].toStdString();
    EXPECT_EQ(window->Auftragsstatus, 3);
    EXPECT_EQ(press(ui->StopBtn), (QStringList{QStringLiteral("A0"), init}));
    EXPECT_EQ(window->Auftragsstatus, 6);
    EXPECT_EQ(press(ui->FortsetzenBtn), QStringList{QStringLiteral("F")});
    EXPECT_EQ(window->Auftragsstatus, 3);
    EXPECT_EQ(press(ui->AbschaltenBtn), (QStringList{QStringLiteral("A1"), init}));
    EXPECT_NE(window->Auftragsstatus, 3);
    window->DatensatzabrufFaellig = false;
    sent = press(ui->AbmeldenBtn);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last(), QStringLiteral("M"));
    EXPECT_EQ(sim.orderKey(), 0);
    EXPECT_EQ(orderValue(orderKeys[0], QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
    EXPECT_EQ(press(ui->MBtn), QStringList{QStringLiteral("M")});

    // Return on a set point ends its input and presses nothing.
    tabTo(ui->EdSolltemp);
    ui->EdSolltemp->selectAll();
    type(QStringLiteral("33"));
    take();
    key(Qt::Key_Return);
    settle(window.get());
    EXPECT_TRUE(take().isEmpty());
    EXPECT_DOUBLE_EQ(ui->EdSolltemp->value(), 33);
    sent = press(ui->EinstellenBtn);
    ASSERT_EQ(sent.size(), 2) << sent.join(u' ').toStdString();
    EXPECT_EQ(sent[0], init);
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("C330,"))) << sent[1].toStdString();
    EXPECT_FALSE(keinFenster->shown());
}

// The PLC holds an order the database does not have: the display names the PLC's order and says
// it is not in the database; the order picked and finished before is not shown as running.
TEST_F(PickListKeyboardTest, AnOrderThePlcHoldsThatTheDatabaseLacksIsShownAsSuch)
{
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(startAndPick(QStringLiteral("B22-U")));
    Ui::TFoAnlagenstatus *ui = window->ui;
    tabTo(ui->StartAuftragBtn);
    key(Qt::Key_Space);
    settle(window.get());
    poll();
    ASSERT_EQ(window->SpsAuftragKey, orderKeys[0]);
    window->MBtnClick();
    settle(window.get());
    poll();
    ASSERT_EQ(orderValue(orderKeys[0], QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));

    sim.holdOrder(plcOrder(999), 0);
    trace.clear();
    for (int i = 0; i < 2; ++i)
        poll();
    ASSERT_EQ(window->SpsAuftragKey, 999);
    ASSERT_EQ(window->Auftragsstatus, 3);
    EXPECT_EQ(ui->AnzVersuchsnr->text(), QStringLiteral("SPS-Auftrag 999"));
    EXPECT_EQ(ui->AnzVersuchsstatus->text(), QStringLiteral("nicht in der Datenbank"));
    for (QLineEdit *e : {ui->Anztyp, ui->AnzBauform, ui->AnzBediener, ui->AnzDatum})
        EXPECT_TRUE(e->text().isEmpty()) << name(e).toStdString() << ": " << e->text().toStdString();
    EXPECT_TRUE(list()->currentText().isEmpty()) << list()->currentText().toStdString();
    EXPECT_TRUE(ui->Groupbox_Versuch->property("titelRot").toBool());
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        EXPECT_FALSE(e->text().contains(QStringLiteral("B22-U"))) << name(e).toStdString();
    // Said once in the log, not at every poll.
    EXPECT_EQ(trace.filter(QStringLiteral("Auftrag 999 der SPS nicht in der Datenbank")).size(), 1)
        << trace.join(u'\n').toStdString();
    EXPECT_EQ(orderValue(orderKeys[0], QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));

    // Once the PLC lets it go, the display is empty.
    window->MBtnClick();
    settle(window.get());
    poll();
    EXPECT_TRUE(ui->AnzVersuchsnr->text().isEmpty());
    EXPECT_TRUE(ui->AnzVersuchsstatus->text().isEmpty() || ui->AnzVersuchsstatus->text() == AuftragsStatus_Texte[0]);
    EXPECT_FALSE(keinFenster->shown());
}

// Each set-point edit shows the value the telegrams carry and the settings keep, with the decimals
// it needs: an order's limits finer than the edits' own display, and the operator's typing. Input
// an edit cannot hold is refused where the operator sees it, and the edit keeps its value.
TEST_F(PickListKeyboardTest, SetPointEditsShowWhatIsSentAndSaved)
{
    sim.setSpeed(0);
    ASSERT_NO_FATAL_FAILURE(startReleased(
        {{QStringLiteral("F-1"), QStringLiteral("I_RM_MAX = 0.25, I_RM_SUM_MAX = 2, U_AUFDRUCK = 600, PROZ_AUFDRUCK = 100")},
         {QStringLiteral("F-2"),
          QStringLiteral("I_RM_MAX = 0.125, I_RM_SUM_MAX = 2.75, T_C = 85.55, U_AUFDRUCK = 601, PROZ_AUFDRUCK = 50")}}));
    Ui::TFoAnlagenstatus *ui = window->ui;
    // An edit's text as a number of the telegram's unit (tenths of °C, V, thousandths of mA).
    const auto shown = [](TSollwertEdit *e, int factor) {
        QString t = e->text();
        t.chop(e->suffix().size());
        return QString::number(qRound64(t.trimmed().replace(u',', u'.').toDouble() * factor));
    };
    const auto editsAsTelegram = [&] {
        return QStringList{shown(ui->EdSolltemp, 10), shown(ui->EdSollSpannung, 1), shown(ui->EdmaxStrom, 1000),
                           shown(ui->EdmaxStromgesamt, 1000)};
    };
    const auto editsAsSettings = [&] {
        QStringList l;
        for (TSollwertEdit *e : {ui->EdSolltemp, ui->EdSollSpannung, ui->EdmaxStrom, ui->EdmaxStromgesamt})
            l << e->text().chopped(e->suffix().size()).trimmed();
        return l;
    };
    const auto settings = [this] {
        return QStringList{setting(QStringLiteral("Solltemp")), setting(QStringLiteral("Sollspannung")),
                           setting(QStringLiteral("MaxStrom")), setting(QStringLiteral("MaxStromGesamt"))};
    };
    const auto einstellen = [&] {
        tabTo(ui->EinstellenBtn);
        take();
        key(Qt::Key_Space);
        settle(window.get());
        const QStringList c = take().filter(QRegularExpression(QStringLiteral("^C")));
        return c.isEmpty() ? QStringList{} : c.last().mid(1).split(u',').mid(0, 4);
    };

    const struct {
        const char *messnr;
        const char *strom, *gesamt;
    } orders[] = {{"F-1", "0,25 mA", "2 mA"}, {"F-2", "0,125 mA", "2,75 mA"}};
    for (const auto &o : orders) {
        SCOPED_TRACE(o.messnr);
        ASSERT_NO_FATAL_FAILURE(pickByKeyboard(QString::fromLatin1(o.messnr)));
        EXPECT_EQ(ui->EdmaxStrom->text(), QString::fromUtf8(o.strom));
        EXPECT_EQ(ui->EdmaxStromgesamt->text(), QString::fromUtf8(o.gesamt));
        EXPECT_EQ(settings(), editsAsSettings());
        tabTo(ui->StartAuftragBtn);
        take();
        key(Qt::Key_Space);
        settle(window.get());
        const QStringList s = take().filter(QRegularExpression(QStringLiteral("^S")));
        ASSERT_EQ(s.size(), 1);
        const QStringList f = s[0].mid(1).split(u',');
        EXPECT_EQ((QStringList{f[2], f[5], f[6], f[7]}), editsAsTelegram()) << s[0].toStdString();
        EXPECT_EQ(settings(), editsAsSettings());
        window->MBtnClick();
        settle(window.get());
        poll();
        // The same values go out with Einstellen.
        EXPECT_EQ(einstellen(), editsAsTelegram());
    }
    EXPECT_EQ(ui->EdSolltemp->text(), QStringLiteral("85,5 °C"));  // 85,55 in the order: as the telegram rounds it
    EXPECT_EQ(ui->EdSollSpannung->text(), QStringLiteral("300 V"));

    // Typed: kept with its decimals.
    const auto typeInto = [this](TSollwertEdit *e, const QString &text) {
        tabTo(e);
        e->selectAll();
        type(text);
        key(Qt::Key_Return);
    };
    typeInto(ui->EdmaxStrom, QStringLiteral("0,25"));
    typeInto(ui->EdmaxStromgesamt, QStringLiteral("2,5"));
    EXPECT_EQ(ui->EdmaxStrom->text(), QStringLiteral("0,25 mA"));
    EXPECT_EQ(ui->EdmaxStromgesamt->text(), QStringLiteral("2,5 mA"));
    QStringList c = einstellen();
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c[2], QStringLiteral("250"));
    EXPECT_EQ(c[3], QStringLiteral("2500"));
    EXPECT_EQ(settings(), editsAsSettings());

    // Input the edit cannot hold: refused with its reason, the edit keeps the value it showed.
    const struct {
        TSollwertEdit *edit;
        const char *typed;
        const char *kept;
        const char *reason;
    } refused[] = {
        {ui->EdmaxStrom, "1234,5", "0,25 mA", "I max: 1234,5 mA nicht übernommen<BR>erlaubt: 0 bis 150 mA, höchstens 3 Nachkommastellen"},
        {ui->EdmaxStrom, "0,1234", "0,25 mA", "I max: 0,1234 mA nicht übernommen<BR>erlaubt: 0 bis 150 mA, höchstens 3 Nachkommastellen"},
        {ui->EdSolltemp, "20,55", "85,5 °C", "Solltemperatur: 20,55 °C nicht übernommen<BR>erlaubt: 0 bis 200 °C, höchstens 1 Nachkommastelle"},
        {ui->EdSollSpannung, "0", "300 V", "Sollspannung: 0 V nicht übernommen<BR>erlaubt: 1 bis 2000 V, ohne Nachkommastellen"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.typed);
        ui->FehlerpanelText->clear();
        typeInto(r.edit, QString::fromUtf8(r.typed));
        EXPECT_EQ(r.edit->text(), QString::fromUtf8(r.kept));
        ASSERT_TRUE(waitFor([this] { return !panel().isEmpty(); })) << "no reason shown";
        EXPECT_TRUE(panel().contains(QString::fromUtf8(r.reason))) << panel().toStdString();
    }
    c = einstellen();
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c, editsAsTelegram());
    EXPECT_EQ(settings(), editsAsSettings());
    EXPECT_FALSE(keinFenster->shown());
}

TEST_F(OperatorTest, PickWhileThePlcHoldsAnOrderChangesNothing)
{
    startLine(withOrders({{QStringLiteral("M-1")}, {QStringLiteral("M-2")}}));
    updateOrder(orderKeys[1], QStringLiteral("STATUS = 'Freigegeben'"));
    sim.setSpeed(0);
    sim.holdOrder(plcOrder(orderKeys[0]), 0);
    poll();
    ASSERT_EQ(Auftragskopf.MESSNR, QStringLiteral("M-1"));
    window->ui->LookupAuftrag->setEnabled(true);  // disabled while the order runs; the pick is tried anyway
    pick(QStringLiteral("M-2"));
    EXPECT_EQ(Auftragskopf.MESSNR, QStringLiteral("M-1"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-1"));
}

TEST_F(OperatorTest, ReopeningTheListShowsOrdersCreatedMeanwhile)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    window->LookupAuftragClick();
    EXPECT_EQ(listEntries(), QStringList{QStringLiteral("M-1")});
    insertOrder({QStringLiteral("M-2")});
    window->LookupAuftragClick();
    EXPECT_EQ(listEntries(), (QStringList{QStringLiteral("M-1"), QStringLiteral("M-2")}));
}

// ---------------------------------------------------------------------------------------------
// Start, stop, continue, log-off against the stand-in

TEST_F(OperatorTest, StartStopAndLogOffRunTheOrderThroughThePlcIntoTheDatabase)
{
    startLine(withOrders({{QStringLiteral("M-1"), 1000, 0, 0}}));
    const int32_t key = orderKeys[0];
    updateOrder(key, QStringLiteral("STATUS = 'Freigegeben', SPEICHERFREQ_1_MIN = 10, SPEICHERFREQ_GESAMT_MIN = 60"));
    sim.setSpeed(0);
    pick(QStringLiteral("M-1"));
    take();

    window->ui->StartAuftragBtn->click();
    settle(window.get());
    QStringList sent = take();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith(u'I'));
    EXPECT_TRUE(sent[1].startsWith(u'S'));
    // A fresh order gets its full duration as remaining time.
    EXPECT_EQ(Auftragskopf.RESTLAUFZEIT, 1000);
    EXPECT_EQ(sim.orderKey(), key);
    EXPECT_EQ(sim.order().remaining, 1000 * 3600);
    EXPECT_EQ(sim.order().storedRecords, 0);

    poll();
    EXPECT_EQ(window->Auftragsstatus, 3);
    sim.advance(3 * 3600);  // more records at the order's storage interval
    take();
    window->ui->StopBtn->click();
    settle(window.get());
    EXPECT_EQ(take(), (QStringList{QStringLiteral("A0"), sent[0]}));
    poll();
    EXPECT_EQ(window->Auftragsstatus, 6);
    const int held = sim.storedRecords();
    ASSERT_GE(held, 3);
    window->DatensatzabrufFaellig = false;  // the log-off fetches them itself
    take();

    window->ui->AbmeldenBtn->click();
    settle(window.get());
    QStringList expected;
    for (int n = 1; n <= held; ++n)
        expected << QStringLiteral("D%1").arg(n);
    expected << QStringLiteral("M");
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(sim.orderKey(), 0);
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QString::number(held));
    EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
    EXPECT_TRUE(traced(QStringLiteral("Abmeldung: Auftrag M-1 beendet"))) << trace.join(u'\n').toStdString();
    firebird::Transaction tr(db->database());
    firebird::Statement q(tr, QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = :K"));
    q.setParam(QStringLiteral("K"), key);
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.asInt64(0), held);
    q.close();
    tr.commit();
}

TEST_F(OperatorTest, ResumedOrderKeepsItsRemainingTimeAndRecordCount)
{
    startLine(withOrders({{QStringLiteral("M-1"), 1000, 480, 200}}));
    const int32_t key = orderKeys[0];
    updateOrder(key, QStringLiteral("STATUS = 'Versuch unterbrochen'"));
    sim.setSpeed(0);
    pick(QStringLiteral("M-1"));
    // The PLC holds no order and reports 0 s left and 0 records: none of it belongs to the
    // picked order, in the header or in the database.
    for (int i = 0; i < 3; ++i)
        poll();
    ASSERT_EQ(window->SpsAuftragKey, 0);
    EXPECT_DOUBLE_EQ(Auftragskopf.RESTLAUFZEIT, 200);
    EXPECT_EQ(orderValue(key, QStringLiteral("RESTLAUFZEIT")).replace(u',', u'.').toDouble(), 200);
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("480"));
    EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch unterbrochen"));

    window->ui->StartAuftragBtn->click();
    settle(window.get());
    EXPECT_EQ(sim.orderKey(), key);
    EXPECT_EQ(sim.order().remaining, 200 * 3600);
    EXPECT_EQ(sim.order().storedRecords, 480);
}

// After a PLC reset the PLC no longer holds an interrupted order: the operator picks it and
// logs it off, which finishes it with its progress as stored. While the PLC holds an order,
// the log-off finishes that order only.
TEST_F(OperatorTest, LogOffFinishesTheLoadedOrderAlsoWhenThePlcHoldsNone)
{
    startLine(withOrders({{QStringLiteral("M-1"), 1000, 480, 200}, {QStringLiteral("M-2"), 1000, 480, 200}}));
    sim.setSpeed(0);
    const struct {
        const char *how;
        QPushButton *button;
        void (TFoAnlagenstatus::*handler)();
    } ways[] = {
        {"M button", window->ui->MBtn, nullptr},
        {"Abmelden", nullptr, &TFoAnlagenstatus::AbmeldenBtnClick},
    };
    for (int i = 0; i < 2; ++i) {
        const auto &w = ways[i];
        SCOPED_TRACE(w.how);
        const int32_t key = orderKeys[i];
        updateOrder(key, QStringLiteral("STATUS = 'Versuch unterbrochen'"));
        pick(i == 0 ? QStringLiteral("M-1") : QStringLiteral("M-2"));
        poll();
        ASSERT_EQ(window->SpsAuftragKey, 0);
        ASSERT_EQ(Auftragskopf.AUFTRAGKEY, key);
        take();
        if (w.button) {
            ASSERT_TRUE(w.button->isEnabled());
            w.button->click();
        } else {
            (window.get()->*w.handler)();  // its button is for an order the PLC holds
        }
        settle(window.get());
        EXPECT_EQ(take(), QStringList{QStringLiteral("M")});
        EXPECT_EQ(Auftragskopf.STATUS, 9);
        EXPECT_TRUE(traced(QStringLiteral("Abmeldung: Auftrag M-%1 beendet").arg(i + 1))) << trace.join(u'\n').toStdString();
        EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
        EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("480"));
        EXPECT_EQ(orderValue(key, QStringLiteral("RESTLAUFZEIT")).replace(u',', u'.').toDouble(), 200);
        poll();
        EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
    }

    // The PLC holds an order the line does not know (it cannot be loaded): the picked order is
    // not the PLC's and stays as it is.
    const int32_t key = insertOrder({QStringLiteral("M-3")});
    updateOrder(key, QStringLiteral("STATUS = 'Freigegeben'"));
    pick(QStringLiteral("M-3"));
    sim.holdOrder(plcOrder(key + 1000), 0);
    poll();
    ASSERT_EQ(window->SpsAuftragKey, key + 1000);
    ASSERT_EQ(Auftragskopf.AUFTRAGKEY, key);
    trace.clear();
    window->ui->MBtn->click();
    settle(window.get());
    EXPECT_EQ(sim.orderKey(), 0);
    EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Freigegeben"));
    EXPECT_NE(Auftragskopf.STATUS, 9);
    EXPECT_TRUE(traced(QStringLiteral("der SPS nicht geladen, kein Auftrag beendet"))) << trace.join(u'\n').toStdString();
}

// With no order at the PLC the log-off finishes the order the list shows, and only one that has
// run; a refused order that the header still holds, or one never started, stays as it is.
TEST_F(OperatorTest, LogOffWithoutAnOrderAtThePlcFinishesOnlyAShownOrderThatHasRun)
{
    const struct {
        const char *messnr;
        const char *status;
        const char *stays;    // the stored status afterwards; null: finished
        const char *panel;    // what the panel says
    } cases[] = {
        {"ANGELEGT", "Angelegt", "Angelegt", "Kein Auftrag angezeigt"},
        {"FREI", "Freigegeben", "Freigegeben", "Auftrag FREI nicht gestartet"},
        {"AKTIV", "Versuch aktiv", nullptr, nullptr},
        {"UNTERBROCHEN", "Versuch unterbrochen", nullptr, nullptr},
    };
    std::vector<OrderRow> rows;
    for (const auto &c : cases)
        rows.push_back({QString::fromLatin1(c.messnr), 1000, 480, 200});
    startLine(withOrders(rows));
    sim.setSpeed(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.messnr);
        const int32_t key = orderKeys[int(i)];
        updateOrder(key, QStringLiteral("STATUS = '%1'").arg(QLatin1String(c.status)));
        pick(QString::fromLatin1(c.messnr));
        ASSERT_EQ(Auftragskopf.AUFTRAGKEY, key);  // also a refused order stays in the header
        poll();
        ASSERT_EQ(window->SpsAuftragKey, 0);
        EXPECT_EQ(logOff(), QStringList{QStringLiteral("M")});
        const QString finished = QStringLiteral("Abmeldung: Auftrag %1 beendet").arg(QLatin1String(c.messnr));
        if (c.stays) {
            ASSERT_TRUE(testing_support::waitFor([this] { return !panel().isEmpty(); })) << "the panel says nothing";
            EXPECT_TRUE(panel().contains(QString::fromUtf8(c.panel))) << panel().toStdString();
            EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QLatin1String(c.stays));
            EXPECT_NE(Auftragskopf.STATUS, 9);
            EXPECT_FALSE(traced(finished)) << trace.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
            EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("480"));
            EXPECT_TRUE(traced(finished)) << trace.join(u'\n').toStdString();
        }
    }

    // The finished order is still shown: a further log-off has nothing left to finish.
    ASSERT_EQ(window->ui->LookupAuftrag->currentText(), QStringLiteral("UNTERBROCHEN"));
    trace.clear();
    window->ui->FehlerpanelText->clear();
    window->ui->MBtn->click();
    settle(window.get());
    ASSERT_TRUE(testing_support::waitFor([this] { return !panel().isEmpty(); })) << "the panel says nothing";
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag UNTERBROCHEN bereits beendet"))) << panel().toStdString();
    EXPECT_FALSE(traced(QStringLiteral("Abmeldung: Auftrag UNTERBROCHEN beendet"))) << trace.join(u'\n').toStdString();
}

// The log-off decides on the order as it is stored at the moment of the log-off, not as it was
// read at the pick, and writes only the status it changes: what the order editor stored
// meanwhile stays.
TEST_F(OperatorTest, LogOffDecidesOnTheOrderAsStoredNow)
{
    const struct {
        const char *how;
        bool plcHolds;          // the PLC holds the order (else it is only picked)
        const char *meanwhile;  // the change in the database between the pick and the log-off
        const char *stays;      // the stored status afterwards; null: finished
        const char *panel;
    } cases[] = {
        {"released again", false, "STATUS = 'Freigegeben', T_C = 99, BEDIENER = 'Anders'", "Freigegeben",
         "Auftrag R15-E nicht gestartet<BR>nicht beendet"},
        {"finished meanwhile", false, "STATUS = 'Versuch beendet', BEDIENER = 'Anders'", "Versuch beendet",
         "Auftrag R15-E bereits beendet"},
        {"operator changed", false, "BEDIENER = 'Anders', RESTLAUFZEIT = 150", nullptr, nullptr},
        {"held by the PLC, operator changed", true, "BEDIENER = 'Anders'", nullptr, nullptr},
    };
    startLine(withOrders({{QStringLiteral("R15-E"), 1000, 480, 200}}));
    sim.setSpeed(0);
    const int32_t key = orderKeys[0];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        updateOrder(key, QStringLiteral("STATUS = 'Versuch unterbrochen', BEDIENER = 'Erster', RESTLAUFZEIT = 200"));
        pick(QStringLiteral("R15-E"));
        ASSERT_EQ(Auftragskopf.AUFTRAGKEY, key);
        if (c.plcHolds) {
            sim.holdOrder(plcOrder(key), 0);
            poll();
            ASSERT_EQ(window->SpsAuftragKey, key);
        }
        poll();
        ASSERT_EQ(orderValue(key, QStringLiteral("BEDIENER")), QStringLiteral("Erster"));
        updateOrder(key, QString::fromLatin1(c.meanwhile));
        const QString stored = orderValue(key, QStringLiteral("RESTLAUFZEIT"));
        EXPECT_EQ(logOff(), QStringList{QStringLiteral("M")});
        EXPECT_EQ(orderValue(key, QStringLiteral("BEDIENER")), QStringLiteral("Anders"));
        if (!c.plcHolds) {
            EXPECT_EQ(orderValue(key, QStringLiteral("RESTLAUFZEIT")), stored);
        }
        EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("480"));
        if (c.stays) {
            ASSERT_TRUE(testing_support::waitFor([this] { return !panel().isEmpty(); }))
                << "the panel says nothing";
            EXPECT_TRUE(panel().contains(QString::fromUtf8(c.panel))) << panel().toStdString();
            EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QLatin1String(c.stays));
            EXPECT_FALSE(traced(QStringLiteral("Abmeldung: Auftrag R15-E beendet"))) << trace.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
            EXPECT_TRUE(traced(QStringLiteral("Abmeldung: Auftrag R15-E beendet"))) << trace.join(u'\n').toStdString();
            EXPECT_EQ(Auftragskopf.STATUS, 9);
            EXPECT_EQ(Auftragskopf.BEDIENER, QStringLiteral("Anders"));
        }
        poll();
        ASSERT_EQ(window->SpsAuftragKey, 0);
        EXPECT_EQ(orderValue(key, QStringLiteral("BEDIENER")), QStringLiteral("Anders"));
        window->ui->FehlerpanelText->clear();
    }
}

// The PLC holds an order the database does not have: nothing is finished, and the panel and the
// log say why, naming the PLC's order key once; with an order picked, that order stays too.
TEST_F(OperatorTest, LogOffAtAPlcHoldingAnUnknownOrderSaysWhy)
{
    startLine(withOrders({{QStringLiteral("M-1"), 1000, 480, 200}}));
    sim.setSpeed(0);
    const int32_t key = orderKeys[0];
    updateOrder(key, QStringLiteral("STATUS = 'Versuch unterbrochen'"));
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "an order picked" : "none picked");
        if (picked)
            pick(QStringLiteral("M-1"));
        sim.holdOrder(plcOrder(999), 0);
        poll();
        ASSERT_EQ(window->SpsAuftragKey, 999);
        EXPECT_EQ(logOff(), QStringList{QStringLiteral("M")});
        EXPECT_EQ(sim.orderKey(), 0);
        ASSERT_TRUE(testing_support::waitFor([this] { return !panel().isEmpty(); }))
            << "the panel says nothing";
        EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag 999 der SPS nicht geladen<BR>kein Auftrag beendet")))
            << panel().toStdString();
        const QStringList lines = trace.filter(QStringLiteral("Abmeldung"));
        ASSERT_EQ(lines.size(), 1) << trace.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Abmeldung: Auftrag 999 der SPS nicht geladen, kein Auftrag beendet")))
            << lines[0].toStdString();
        EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QStringLiteral("Versuch unterbrochen"));
        poll();
    }
}

TEST_F(OperatorTest, StartRefusalsSendNothing)
{
    startLine(withOrders({{QStringLiteral("M-1")}, {QStringLiteral("M-2")}}));
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben'"));
    sim.setSpeed(0);

    // No such order in the list.
    window->ui->LookupAuftrag->setEditText(QStringLiteral("GIBTSNICHT"));
    window->StartAuftragBtnClick();
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag nicht gefunden")));
    EXPECT_EQ(background(window->ui->EDStartdatum), QColor(255, 0, 0));

    // The PLC holds another order in its pre-run.
    pick(QStringLiteral("M-1"));
    sim.holdOrder(plcOrder(orderKeys[1], 1500), 0);
    poll();
    ASSERT_EQ(window->Auftragsstatus, 2);
    take();
    window->StartAuftragBtnClick();
    settle(window.get());
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag M-2 noch in Bearbeitung"))) << panel().toStdString();
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(sim.orderKey(), orderKeys[1]);

    // Nothing at all while the link is down.
    window->Link.Online = false;
    window->ui->LookupAuftrag->setEditText(QStringLiteral("GIBTSNICHT"));
    window->ui->FehlerpanelText->clear();
    window->StartAuftragBtnClick();
    EXPECT_TRUE(panel().isEmpty());
}

TEST_F(OperatorTest, DelayedStartMomentMustLieWithinTheNextSevenDays)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben'"));
    pick(QStringLiteral("M-1"));
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char *name;
        QDateTime moment;
        bool accepted;
    } cases[] = {
        {"one minute ago", now.addSecs(-60), false},
        {"seven days and two minutes ahead", now.addDays(7).addSecs(120), false},
        {"just under seven days ahead", now.addDays(7).addSecs(-120), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        take();
        trace.clear();
        setMoment(c.moment);
        window->StartAuftragBtnClick();
        settle(window.get());
        if (c.accepted) {
            // The Inittelegramm goes out now, the start is only kept.
            const QStringList sent = take();
            ASSERT_EQ(sent.size(), 1);
            EXPECT_TRUE(sent[0].startsWith(u'I'));
            EXPECT_TRUE(window->AutostartTelegramm.startsWith(u'S'));
            EXPECT_TRUE(traced(QStringLiteral("Autostart aktiviert")));
            EXPECT_TRUE(window->ui->usestartzeitpunkt->isChecked());
        } else {
            EXPECT_TRUE(panel().contains(QStringLiteral("unplausibler Startzeitpunkt!")));
            EXPECT_TRUE(take().isEmpty());
            EXPECT_TRUE(window->AutostartTelegramm.isEmpty());
            EXPECT_FALSE(window->ui->usestartzeitpunkt->isChecked());
            EXPECT_EQ(window->ui->EDStartdatum->text(), QStringLiteral("sofort"));
            EXPECT_EQ(background(window->ui->EDStartdatum), QColor(255, 255, 255));
            EXPECT_TRUE(traced(QStringLiteral("Autostart deaktiviert")));
        }
    }
    EXPECT_EQ(sim.orderKey(), 0);
}

TEST_F(OperatorTest, ArmedStartBlinksAndGoesOutAtTheFirstTickAfterItsMoment)
{
    ControllerStart s = withOrders({{QStringLiteral("M-1")}});
    s.otherSettings = QStringLiteral("[KVTStatus_Texte]\r\nVersuch_wartet=WA\r\n");
    s.lineSettings = QStringLiteral("KVT_Filename=%1/KVTSTAT.txt\r\n").arg(folder.root());
    startLine(s);
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben'"));
    sim.setSpeed(0);
    pick(QStringLiteral("M-1"));
    window->ui->usestartzeitpunkt->setChecked(true);
    // The box proposes today and 7 min 12 s from now.
    const double proposed = autostart::startzeitpunkt(window->ui->EDStartdatum->date(), window->ui->EDStartZeit->time());
    const double expectedProposal = std::fmod(platform::now() - std::floor(platform::now()) + 0.005, 1.0) +
                                    std::floor(platform::now());
    EXPECT_NEAR(proposed, expectedProposal, 61.0 / 86400);  // the time edit may drop the seconds
    EXPECT_TRUE(window->ui->EDStartZeit->isVisibleTo(window.get()));

    setMoment(QDateTime::currentDateTime().addSecs(300));
    window->StartAuftragBtnClick();
    settle(window.get());
    take();
    trace.clear();

    tick();
    EXPECT_EQ(background(window->ui->EDStartdatum), QColor(255, 255, 0));
    EXPECT_EQ(background(window->ui->EDStartZeit), QColor(255, 255, 0));
    EXPECT_FALSE(window->ui->StartAuftragBtn->isEnabled());
    EXPECT_FALSE(window->ui->FortsetzenBtn->isEnabled());
    EXPECT_TRUE(traced(QStringLiteral("Autostart aktiv: ")));
    EXPECT_TRUE(traced(QStringLiteral(" M-1")));
    tick();
    EXPECT_EQ(background(window->ui->EDStartdatum), QColor(255, 0, 0));
    EXPECT_TRUE(take().isEmpty());
    // The status file tells the monitoring that a start is waiting.
    EXPECT_EQ(fileText(window->Statusdatei.Name), QStringLiteral("WA\r\n"));

    window->AutostartZeit = platform::now() - kMinute;
    const QString start = window->AutostartTelegramm;
    tick();
    EXPECT_EQ(take(), QStringList{start.chopped(1)});
    EXPECT_EQ(sim.orderKey(), orderKeys[0]);
    EXPECT_TRUE(window->AutostartTelegramm.isEmpty());
    EXPECT_FALSE(window->ui->usestartzeitpunkt->isChecked());
    EXPECT_TRUE(traced(QStringLiteral("Autostart deaktiviert")));
    EXPECT_FALSE(window->ui->EDStartZeit->isVisibleTo(window.get()));
    EXPECT_FALSE(window->ui->EDStartdatum->isEnabled());
    EXPECT_EQ(background(window->ui->EDStartdatum), QColor(255, 255, 255));
}

// The start-stop tick runs every ten seconds for as long as the controller runs: an idle tick
// leaves the edits' style as it is. Each new style sheet re-polishes an edit, and the style
// caches its frame anew under the new palette (about 130 kB a minute at an idle line).
TEST_F(OperatorTest, IdleStartStopTicksLeaveTheDelayedStartEditsAlone)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    tick();
    QWidget *const edits[] = {window->ui->EDStartdatum, window->ui->EDStartZeit};
    int restyled = 0;
    struct Counter : QObject {
        int *n;
        explicit Counter(int *count) : n(count) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange)
                ++*n;
            return false;
        }
    } counter(&restyled);
    const qint64 palette = edits[0]->palette().cacheKey();
    for (QWidget *e : edits)
        e->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        tick();
        window->grab();  // painted as on the screen
    }
    EXPECT_EQ(restyled, 0);
    EXPECT_EQ(edits[0]->palette().cacheKey(), palette);
    EXPECT_EQ(background(edits[0]), QColor(255, 255, 255));
    for (QWidget *e : edits)
        e->removeEventFilter(&counter);
}

TEST_F(OperatorTest, ContinueOnlyAnInterruptedOrderThePlcHolds)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    const int32_t key = orderKeys[0];
    updateOrder(key, QStringLiteral("T_C = 120"));
    sim.setSpeed(0);

    // No order with the PLC: the message holds two blanks where the number would stand.
    window->FortsetzenBtnClick();
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag  noch in Bearbeitung")));
    EXPECT_TRUE(take().isEmpty());

    sim.holdOrder(plcOrder(key), 0);
    poll();
    ASSERT_EQ(window->Auftragsstatus, 3);
    take();
    window->FortsetzenBtnClick();
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag M-1 noch in Bearbeitung")));
    EXPECT_TRUE(take().isEmpty());

    window->StopBtnClick();
    settle(window.get());
    poll();
    ASSERT_EQ(window->Auftragsstatus, 6);
    window->DatensatzabrufFaellig = false;
    take();
    window->ui->EdSolltemp->setValue(33);
    window->FortsetzenBtnClick();
    settle(window.get());
    EXPECT_EQ(take(), QStringList{QStringLiteral("F")});
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 120);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 120));
    EXPECT_EQ(sim.orderStatus(), PlcSim::Active);
}

TEST_F(OperatorTest, OrderWhoseStoredStatusIsNotAcceptedIsNeitherStartedNorContinued)
{
    startLine(withOrders({{QStringLiteral("M-1")}, {QStringLiteral("M-2")}}));
    const int32_t key = orderKeys[0];
    sim.setSpeed(0);
    // The list still offers the order when its stored status changes after the pick (a log-off,
    // the administration): the status is read from the database when the action runs.
    const struct {
        const char *status;
        const char *message;
    } cases[] = {
        {"Versuch beendet", "Auftrag beendet "},
        {"Angelegt", "Auftrag nicht freigeben "},
    };
    for (const auto &c : cases) {
        for (const bool delayed : {false, true}) {
            SCOPED_TRACE(std::string(c.status) + (delayed ? ", delayed" : ", now"));
            updateOrder(key, QStringLiteral("STATUS = 'Freigegeben'"));
            pick(QStringLiteral("M-1"));
            ASSERT_EQ(window->ui->LookupAuftrag->currentText(), QStringLiteral("M-1"));
            if (delayed) {
                setMoment(QDateTime::currentDateTime().addSecs(300));
                window->ui->StartAuftragBtn->click();
                settle(window.get());
                ASSERT_TRUE(window->AutostartTelegramm.startsWith(u'S'));
            }
            take();
            window->ui->FehlerpanelText->clear();
            updateOrder(key, QStringLiteral("STATUS = '%1'").arg(QLatin1String(c.status)));
            if (delayed) {
                window->AutostartZeit = platform::now() - kMinute;
                trace.clear();
                tick();
                // Nobody may be at the window when it is due: the reason goes into the log.
                EXPECT_TRUE(traced(QStringLiteral("Autostart abgelehnt: ") + QString::fromLatin1(c.message).trimmed()))
                    << trace.join(u'\n').toStdString();
            } else {
                window->ui->StartAuftragBtn->click();
                settle(window.get());
            }
            EXPECT_TRUE(panel().contains(QLatin1String(c.message))) << panel().toStdString();
            EXPECT_TRUE(take().isEmpty());
            EXPECT_EQ(sim.orderKey(), 0);
            EXPECT_EQ(orderValue(key, QStringLiteral("STATUS")), QLatin1String(c.status));
            EXPECT_TRUE(window->ui->LookupAuftrag->currentText().isEmpty());
            EXPECT_TRUE(window->AutostartTelegramm.isEmpty());
            EXPECT_FALSE(window->ui->usestartzeitpunkt->isChecked());
        }
    }

    // Continue: the PLC still holds an order that the database already has as finished.
    const int32_t held = orderKeys[1];
    sim.holdOrder(plcOrder(held), 0);
    poll();
    window->StopBtnClick();
    settle(window.get());
    poll();
    ASSERT_EQ(window->Auftragsstatus, 6);
    window->DatensatzabrufFaellig = false;
    poll();  // the stopped state is written
    updateOrder(held, QStringLiteral("STATUS = 'Versuch beendet'"));
    take();
    window->ui->FehlerpanelText->clear();
    window->ui->FortsetzenBtn->click();
    settle(window.get());
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag beendet "))) << panel().toStdString();
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(sim.orderStatus(), PlcSim::StoppedByUser);
    EXPECT_EQ(orderValue(held, QStringLiteral("STATUS")), QStringLiteral("Versuch beendet"));
    // The display of the order the PLC holds stays as it was, and follows the PLC on.
    EXPECT_EQ(window->ui->LookupAuftrag->currentText(), QStringLiteral("M-2"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
    PlcOrder weiter = plcOrder(held);
    weiter.remaining = 432 * 3600;
    sim.holdOrder(weiter, 0);
    poll();
    poll();  // the display shows the remaining time of the reply before
    EXPECT_EQ(window->ui->AnzRestlaufzeit->text(), QStringLiteral("432,00 h"));
    EXPECT_EQ(window->ui->AnzVersuchsnr->text(), QStringLiteral("M-2"));
}

TEST_F(OperatorTest, LogOffEndsTheFetchWhenARecordDoesNotComeAndKeepsTheOrder)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    const int32_t key = orderKeys[0];
    sim.setSpeed(0);

    // Without an order the log-off is "M;" alone.
    window->AbmeldenBtnClick();
    settle(window.get());
    EXPECT_EQ(take(), QStringList{QStringLiteral("M")});

    sim.holdOrder(plcOrder(key), 2);
    poll();
    window->DatensatzabrufFaellig = false;
    // The PLC reports two records more than it can deliver: their requests get error replies.
    window->SpsDatensaetze = sim.storedRecords() + 2;
    take();
    window->AbmeldenBtnClick();
    settle(window.get());
    EXPECT_EQ(take(), (QStringList{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")}));
    EXPECT_TRUE(panel().contains(QStringLiteral("nicht vollständig abgerufen"))) << panel().toStdString();
    EXPECT_TRUE(panel().contains(QStringLiteral("nicht abgemeldet")));
    EXPECT_EQ(sim.orderKey(), key);  // the PLC keeps the order and its records
    EXPECT_EQ(orderValue(key, QStringLiteral("ANZAHLDATENSAETZE")), QStringLiteral("2"));
}

// ---------------------------------------------------------------------------------------------
// Manual set points

TEST_F(OperatorTest, OrderSetValuesOutsideTheEditRangesAreKeptAtTheBounds)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben', T_C = 250, I_RM_MAX = 200, I_RM_SUM_MAX = 5000, "
                                             "U_AUFDRUCK = 3000, PROZ_AUFDRUCK = 100"));
    pick(QStringLiteral("M-1"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 200);
    EXPECT_DOUBLE_EQ(window->ui->EdSollSpannung->value(), 2000);
    EXPECT_DOUBLE_EQ(window->ui->EdmaxStrom->value(), 150);
    EXPECT_DOUBLE_EQ(window->ui->EdmaxStromgesamt->value(), 1000);
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 200));
    EXPECT_EQ(setting(QStringLiteral("Sollspannung")), QStringLiteral("2000"));
    EXPECT_EQ(setting(QStringLiteral("MaxStrom")), FormatFloatDec(1, 150));
    EXPECT_EQ(setting(QStringLiteral("MaxStromGesamt")), QStringLiteral("1000"));

    updateOrder(orderKeys[0], QStringLiteral("T_C = -5, U_AUFDRUCK = 0, I_RM_MAX = -1"));
    pick(QStringLiteral("M-1"));
    EXPECT_DOUBLE_EQ(window->ui->EdSolltemp->value(), 0);
    EXPECT_DOUBLE_EQ(window->ui->EdSollSpannung->value(), 1);
    EXPECT_DOUBLE_EQ(window->ui->EdmaxStrom->value(), 0);
}

TEST_F(OperatorTest, ManualSetPointsGoOutWithTheInittelegrammAndAreSaved)
{
    startLine(withOrders({{QStringLiteral("M-1")}}));
    sim.setSpeed(0);
    // An operator action on another line asked for a stop: setting values does not release it.
    QFile stop(window->StopdateiName);
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();

    window->ui->LookupAuftrag->setEditText(QStringLiteral("M-1"));
    window->ui->EdSolltemp->setValue(20.5);
    window->ui->EdSollSpannung->setValue(600);
    window->ui->EdmaxStrom->setValue(2.5);
    window->ui->EdmaxStromgesamt->setValue(3);
    window->ui->EdGenkonfig->setCurrentIndex(1);
    window->ui->EinstellenBtn->click();
    settle(window.get());
    const QStringList sent = take();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith(u'I'));
    EXPECT_EQ(sent[1], QStringLiteral("C205,600,2500,3000,1"));
    EXPECT_TRUE(window->ui->LookupAuftrag->currentText().isEmpty());
    EXPECT_EQ(setting(QStringLiteral("Solltemp")), FormatFloatDec(1, 20.5));
    EXPECT_EQ(setting(QStringLiteral("Sollspannung")), QStringLiteral("600"));
    EXPECT_EQ(setting(QStringLiteral("MaxStrom")), FormatFloatDec(1, 2.5));
    EXPECT_EQ(setting(QStringLiteral("MaxStromGesamt")), QStringLiteral("3"));
    EXPECT_EQ(setting(QStringLiteral("GenKonfig")), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(window->StopdateiName));

    // Refused while the PLC holds an order.
    sim.holdOrder(plcOrder(orderKeys[0]), 0);
    poll();
    take();
    window->EinstellenBtnClick();
    EXPECT_TRUE(panel().contains(QStringLiteral("Auftrag M-1<BR>muss zuerst beendet werden"))) << panel().toStdString();
    EXPECT_TRUE(take().isEmpty());
    EXPECT_TRUE(QFile::exists(window->StopdateiName));
}

// The current limits go into the settings as their edits show them (an order's limit finer than
// the edit shows keeps the decimals the telegram sends of it), and a restart reads them back:
// the next Einstellen sends what the last one sent.
TEST_F(OperatorTest, CurrentLimitsComeBackAfterARestartAsTheyWentOut)
{
    startLine(withOrders({{QStringLiteral("M-1")}, {QStringLiteral("M-2")}}));
    updateOrder(orderKeys[0], QStringLiteral("STATUS = 'Freigegeben', I_RM_MAX = 0.5, I_RM_SUM_MAX = 0.5"));
    updateOrder(orderKeys[1], QStringLiteral("STATUS = 'Freigegeben', I_RM_MAX = 0.25, I_RM_SUM_MAX = 12"));
    sim.setSpeed(0);
    Ui::TFoAnlagenstatus *ui = window->ui;
    // The set-point telegram an Einstellen sends.
    const auto einstellen = [this] {
        take();
        EXPECT_TRUE(window->ui->EinstellenBtn->isEnabled());
        window->ui->EinstellenBtn->click();
        waitFor([this] { return !telegrams.filter(QRegularExpression(QStringLiteral("^C"))).isEmpty(); });
        settle(window.get());
        const QStringList sent = take().filter(QRegularExpression(QStringLiteral("^C")));
        return sent.isEmpty() ? QStringLiteral("<none>") : sent.last();
    };
    // The controller ends and starts again on the same settings.
    const auto restart = [this] {
        window->close();
        QObject::disconnect(&sim, &PlcSim::telegramReceived, nullptr, nullptr);  // they name the window
        window.reset();
        window = std::make_unique<TFoAnlagenstatus>(QStringList{QStringLiteral("reri22_2")});
        prepare(window.get(), &sim);
        ASSERT_TRUE(waitOnline());
        window->ConnTimer->setEnabled(false);
        settle(window.get());
    };
    const auto type = [](QDoubleSpinBox *e, const QString &text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    };

    // Typed by the operator.
    type(ui->EdSolltemp, QStringLiteral("20,5"));
    type(ui->EdSollSpannung, QStringLiteral("600"));
    type(ui->EdmaxStrom, QStringLiteral("2,5"));
    type(ui->EdmaxStromgesamt, QStringLiteral("3"));
    ui->EdGenkonfig->setCurrentIndex(1);
    EXPECT_EQ(einstellen(), QStringLiteral("C205,600,2500,3000,1"));
    EXPECT_EQ(setting(QStringLiteral("MaxStrom")), FormatFloatDec(1, 2.5));
    EXPECT_EQ(setting(QStringLiteral("MaxStromGesamt")), QStringLiteral("3"));
    ASSERT_NO_FATAL_FAILURE(restart());
    ui = window->ui;
    EXPECT_DOUBLE_EQ(ui->EdmaxStrom->value(), 2.5);
    EXPECT_EQ(ui->EdmaxStrom->text(), QStringLiteral("2,5 mA"));
    EXPECT_EQ(einstellen(), QStringLiteral("C205,600,2500,3000,1"));

    // Copied from a picked order: 0,5 mA each, and a limit finer than the edit shows.
    const struct {
        const char *messnr;
        const char *maxStrom, *maxStromGesamt;
        const char *telegram;
    } orders[] = {
        {"M-1", "0,5", "0,5", "C1500,1,500,500,0"},
        {"M-2", "0,25", "12", "C1500,1,250,12000,0"},
    };
    for (const auto &o : orders) {
        SCOPED_TRACE(o.messnr);
        pick(QString::fromLatin1(o.messnr));
        EXPECT_EQ(setting(QStringLiteral("MaxStrom")), QString::fromLatin1(o.maxStrom));
        EXPECT_EQ(setting(QStringLiteral("MaxStromGesamt")), QString::fromLatin1(o.maxStromGesamt));
        const QString before = einstellen();
        EXPECT_EQ(before, QString::fromLatin1(o.telegram)) << before.toStdString();
        ASSERT_NO_FATAL_FAILURE(restart());
        EXPECT_DOUBLE_EQ(window->ui->EdmaxStrom->value(), QString::fromLatin1(o.maxStrom).replace(u',', u'.').toDouble());
        EXPECT_DOUBLE_EQ(window->ui->EdmaxStromgesamt->value(),
                         QString::fromLatin1(o.maxStromGesamt).replace(u',', u'.').toDouble());
        const QString after = einstellen();
        EXPECT_EQ(after, before) << after.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Stop file and status file

TEST_F(OperatorTest, StopFileThatCannotBeDeletedOrWrittenIsTracedAndTheLineGoesOn)
{
    ControllerStart s;
    s.kennung = QStringLiteral("RERI16_1");
    startLine(s);
    sim.setSpeed(0);
    // A folder in the stop file's place can be neither deleted nor written as a file.
    ASSERT_TRUE(QDir().mkpath(window->StopdateiName + QStringLiteral("/inhalt")));
    ASSERT_TRUE(window->RunterfahrenBeiFehler);

    sim.holdOrder(plcOrder(7), 0);
    sim.advance(3600);  // the oven is hot: the after-run lasts while it cools down
    poll();
    take();
    window->AbschaltenBtnClick();
    settle(window.get());
    EXPECT_EQ(take().value(0), QStringLiteral("A1"));  // the action still goes out
    EXPECT_TRUE(traced(QStringLiteral("nicht gelöscht: an ihrer Stelle steht ein Ordner")));
    poll();  // order status 4: the line would write the stop file
    EXPECT_EQ(window->Auftragsstatus, 4);
    EXPECT_TRUE(traced(QStringLiteral("nicht geschrieben")));
    tick();
    EXPECT_TRUE(QFileInfo(window->StopdateiName).isDir());
}

TEST_F(OperatorTest, StatusFileIsWrittenOnChangeAndAMissingFolderIsNeverWritten)
{
    ControllerStart s;
    s.lineSettings = QStringLiteral("KVT_Filename=%1/kvt/KVTSTAT.txt\r\n").arg(folder.root());
    startLine(s);
    const QString name = window->Statusdatei.Name;
    ASSERT_TRUE(window->Statusdatei.Gebunden) << name.toStdString();
    tick();
    EXPECT_EQ(fileText(name), QStringLiteral("SB\r\n"));
    QFile::remove(name);
    tick();  // same code: not written again
    EXPECT_FALSE(QFile::exists(name));
    window->Link.Online = false;
    tick();
    EXPECT_EQ(fileText(name), QStringLiteral("NC\r\n"));
}

TEST_F(OperatorTest, StatusFileFolderThatCannotBeMadeLeavesTheFileUnwritten)
{
    {
        QFile sperre(folder.root() + QStringLiteral("/sperre"));
        ASSERT_TRUE(sperre.open(QIODevice::WriteOnly));
        sperre.write("eine Datei");
    }
    ControllerStart s;
    s.lineSettings = QStringLiteral("KVT_Filename=%1/sperre/kvt/KVTSTAT.txt\r\n").arg(folder.root());
    startLine(s);
    EXPECT_FALSE(window->Statusdatei.Gebunden);
    tick();
    EXPECT_FALSE(QFile::exists(window->Statusdatei.Name));
    EXPECT_EQ(window->Statusdatei.LetzterStatuscode, QStringLiteral("SB"));
}

TEST_F(OperatorTest, StopFileCouplesTwoLinesOfOneFolder)
{
    PlcSim sim2{12};
    ASSERT_TRUE(sim2.listen());
    ControllerStart s;
    s.kennung = QStringLiteral("RERI16_1");
    s.otherSettings = QStringLiteral("[RERI22_3]\r\nIPAdresse=127.0.0.1\r\nPort=%1\r\nStatusFrequenz=600000\r\nTimeout=400\r\n")
                          .arg(sim2.port());
    startLine(s);
    auto second = std::make_unique<TFoAnlagenstatus>(QStringList{QStringLiteral("reri22_3")});
    TFoAnlagenstatus *b = second.get();
    prepare(b, &sim2);
    waitFor([&] { return b->Link.Online && b->MpSocket->connected(); });
    ASSERT_TRUE(b->Link.Online);
    b->ConnTimer->setEnabled(false);
    ASSERT_EQ(b->StopdateiName, window->StopdateiName);

    sim.setSpeed(0);
    sim2.setSpeed(0);
    sim.holdOrder(plcOrder(7), 0);
    sim.advance(3600);  // the oven is hot: the after-run lasts while it cools down
    sim2.holdOrder(plcOrder(8), 0);
    sim2.advance(3600);
    poll();
    poll(b);
    ASSERT_EQ(b->Auftragsstatus, 3);

    // Line A's order goes into its after-run: A writes the stop file.
    window->AbschaltenBtnClick();
    settle(window.get());
    poll();
    ASSERT_EQ(window->Auftragsstatus, 4);
    ASSERT_TRUE(QFile::exists(window->StopdateiName));
    EXPECT_EQ(fileText(window->StopdateiName), QStringLiteral("RERI16_1 \r\n"));
    sentBy.clear();

    // Line B's tick stops its running order; A's own order is past status 3 and gets nothing.
    tick();
    tick(b);
    ASSERT_EQ(sentBy.size(), 2);
    EXPECT_EQ(sentBy[0], QStringLiteral("RERI22_3|A1"));
    EXPECT_TRUE(sentBy[1].startsWith(QStringLiteral("RERI22_3|I")));
    EXPECT_TRUE(QFile::exists(window->StopdateiName));  // the tick does not delete it
    poll(b);
    EXPECT_EQ(b->Auftragsstatus, 4);

    // An operator action on either line ends the signal.
    sentBy.clear();
    b->MBtnClick();
    settle(b);
    EXPECT_FALSE(QFile::exists(window->StopdateiName));

    // A ticked delayed-start box on a line that sees the stop file is unticked, which deletes it.
    window->ui->usestartzeitpunkt->setChecked(true);
    ASSERT_TRUE(autostart::stopdateiSchreiben(window->StopdateiName, true, QStringLiteral("X"), QString()));
    ASSERT_TRUE(QFile::exists(window->StopdateiName));
    trace.clear();
    tick();
    EXPECT_FALSE(window->ui->usestartzeitpunkt->isChecked());
    EXPECT_FALSE(QFile::exists(window->StopdateiName));
    EXPECT_TRUE(traced(QStringLiteral("RERI16_1|Autostart deaktiviert")));

    b->close();
    second.reset();
}
