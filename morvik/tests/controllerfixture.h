#pragma once
// A controller started as the program starts it, in a temporary application folder: the
// start-up with the line's identifier, the line's section pointing at an in-process PLC
// stand-in on 127.0.0.1, and (when asked for) an embedded test database with the data module.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/statement.h"
#include "messagerecorder.h"
#include "plcsimulator.h"
#include "platform/clock.h"
#include "udmhtrb.h"
#include "ufoanlagenstatus.h"
#include "wait.h"
#include "zkinit.h"
#include "zklib_ini.h"

namespace testing_support {

// The performance counter runs with the real clock plus an offset that a test moves on, so
// waits still end while the link cycle sees as much time passing as the test wants.
class CounterOffset {
public:
    CounterOffset()
    {
        platform::setPerformanceCounterSource([this] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count() +
                   offset_;
        });
    }
    ~CounterOffset() { platform::setPerformanceCounterSource({}); }
    void advanceMs(int64_t ms) { offset_ += ms * 1000000; }

private:
    int64_t offset_ = 0;
};

// An order of the line, inserted before the data module opens its order list.
struct OrderRow {
    QString messnr;
    int dauerStd = 1000;
    int anzahl = 0;
    double restStd = 1000;
    QString strang = QStringLiteral("RERI22_2");
};

// The 44 fields of a whole status reply (without its letter), the PLC clock at the PC's time.
struct StatusFields {
    int plant = 1;
    int genKonfig = 1;
    int orderStatus = 3;
    int key = 0;
    int records = 0;
    int remainingS = 0;

    QStringList fields() const
    {
        QStringList f;
        f << QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) << QString::number(plant)
          << QStringLiteral("0") << QStringLiteral("0") << QString::number(genKonfig) << QString::number(orderStatus)
          << QString::number(key) << QString::number(records) << QString::number(remainingS)
          << QStringLiteral("1500") << QStringLiteral("200");
        for (int k = 0; k < 27; ++k)
            f << QString::number(1000 + k);
        f << QStringLiteral("15") << QStringLiteral("25") << QStringLiteral("6000") << QStringLiteral("6000")
          << QStringLiteral("2.13") << QStringLiteral("Versuch aktiv");
        return f;
    }
    QString text() const { return fields().join(u','); }
};

struct ControllerStart {
    QString kennung = QStringLiteral("RERI22_2");
    QString lineSettings;        // more keys of the line's section
    QString otherSettings;       // further sections
    bool database = false;
    bool arguments = true;       // start with the identifier as argument
    quint16 port = 0;            // the PLC port; 0 is the stand-in's
    std::vector<OrderRow> orders;
};

class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.listen()); }

    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
        dm.reset();
        DMHTRB = nullptr;
        ZKFinalize();
    }

    // The line's section always holds the stand-in's address first: no controller of a test
    // ever reaches for the default PLC address.
    void start(const ControllerStart &s = {})
    {
        QString ini = QStringLiteral("[PROGRAMM]\r\nCOM_Logging=1\r\n");
        ini += QStringLiteral("[%1]\r\nIPAdresse=127.0.0.1\r\nPort=%2\r\n")
                   .arg(s.kennung)
                   .arg(s.port ? s.port : sim.port());
        ini += s.lineSettings;
        if (s.database) {
            db = std::make_unique<EmbeddedDb>(folder);
            ini += QStringLiteral("[RERI_DB]\r\nserver name=%1\r\n").arg(db->path());
        }
        ini += s.otherSettings;
        folder.writeIni(ini);
        folder.enter();
        const QStringList args = s.arguments ? QStringList{s.kennung.toLower()} : QStringList{};
        ZKInitOptions o;
        o.programFile = QStringLiteral("/opt/reri/bin/morvik");
        o.arguments = args;
        ASSERT_TRUE(ZKInit(o));
        IniLesen();
        window = std::make_unique<TFoAnlagenstatus>(args);
        for (const OrderRow &o : s.orders)
            orderKeys << insertOrder(o);
        if (s.database && !window->startRefused()) {
            dm = std::make_unique<TDMhtrb>();
            DMHTRB = dm.get();
        }
    }

    int32_t insertOrder(const OrderRow &o)
    {
        firebird::Transaction tr(db->database());
        firebird::Statement st(tr, QStringLiteral(
            "insert into AUFTRAEGE (MESSNR, STRANG, TYP, DAUER_GESAMT_STD, ANZAHLDATENSAETZE, RESTLAUFZEIT, "
            "STATUS, T_C, I_RM_MAX, I_RM_SUM_MAX) values (:MESSNR, :STRANG, 'Diode', :DAUER, :ANZAHL, :REST, "
            "'Versuch aktiv', 150, 0.5, 3)"));
        st.setParam(QStringLiteral("MESSNR"), o.messnr);
        st.setParam(QStringLiteral("STRANG"), o.strang);
        st.setParam(QStringLiteral("DAUER"), o.dauerStd);
        st.setParam(QStringLiteral("ANZAHL"), o.anzahl);
        st.setParam(QStringLiteral("REST"), o.restStd);
        st.execute();
        firebird::Statement q(tr, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where MESSNR = :MESSNR"));
        q.setParam(QStringLiteral("MESSNR"), o.messnr);
        q.execute();
        EXPECT_TRUE(q.fetch());
        const int32_t key = int32_t(q.asInt64(0));
        q.close();
        tr.commit();
        return key;
    }

    // One value of the order's row.
    QString orderValue(int32_t key, const QString &column)
    {
        firebird::Transaction tr(db->database());
        firebird::Statement q(tr, QStringLiteral("select %1 from AUFTRAEGE where AUFTRAGKEY = :K").arg(column));
        q.setParam(QStringLiteral("K"), key);
        q.execute();
        QString v = q.fetch() ? q.asText(0) : QStringLiteral("<none>");
        q.close();
        tr.commit();
        return v;
    }

    bool waitOnline() { return waitFor([&] { return window->Link.Online && window->MpSocket->connected(); }); }

    TempAppFolder folder;
    MessageRecorder messages;
    PlcSim sim{11};
    std::unique_ptr<EmbeddedDb> db;
    std::unique_ptr<TFoAnlagenstatus> window;
    std::unique_ptr<TDMhtrb> dm;
    QList<int32_t> orderKeys;
};

}  // namespace testing_support
