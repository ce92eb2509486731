#pragma once
// The order editor over a real embedded database: a temporary application folder, a copy of the
// template database, the settings pointing at it, the data module and the editor window, shown
// (which activates it) under the offscreen platform.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "promptanswerer.h"
#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "firebird/statement.h"
#include "messagerecorder.h"
#include "udmhtrb.h"
#include "wait.h"
#include "ufoauftraege.h"
#include "zklib_ini.h"
#include "zklib_msg.h"

class EditorTest : public ::testing::Test {
protected:
    testing_support::TempAppFolder app;
    testing_support::EmbeddedDb db{app};
    testing_support::MessageRecorder boxes;   // error boxes are recorded, not shown
    std::unique_ptr<TDMhtrb> dm;
    std::unique_ptr<TFoVorgabenMessreihe> fo;

    // Settings beyond the database name: lines, module types, operators.
    virtual QString iniZusatz()
    {
        return "[Programm]\r\nAnzahlStraenge=3\r\nStrang1=RERI 1\r\nStrang2=RERI 2\r\nStrang3=RERI 3\r\n"
               "User=\"Anna\",\"Bernd\"\r\n"
               "[Modultypen]\r\nTypen=\"Einzel\",\"Doppel\",\"Dreifach\"\r\n"
               "[Modul.Doppel]\r\nKontaktePlus=2\r\nKontakteMinus=2\r\n"
               "[Modul.Dreifach]\r\nKontaktePlus=3\r\nKontakteMinus=3\r\n";
    }

    void SetUp() override
    {
        app.useAsProgramFolder("perivane");
        Datapath = QStringLiteral("/daten");   // the DATENPFAD column holds 40 characters
        Temppath = app.appPath() + "/Temp";
        AuftraegeSQL = QStringLiteral("Select * from AUFTRAEGE order by Messnr");
        CloseIni();
        app.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n" + iniZusatz());
        IniLesen();
    }

    // Creates the data module and the editor and shows the editor (its activation).
    void oeffnen()
    {
        dm = std::make_unique<TDMhtrb>();
        ASSERT_TRUE(dm->Auftraege.isOpen()) << boxes.texts().join("|").toStdString();
        fo = std::make_unique<TFoVorgabenMessreihe>();
        FoVorgabenMessreihe = fo.get();
        fo->show();
    }

    void TearDown() override
    {
        fo.reset();
        dm.reset();
        // The settings of this test's folder are not carried into the next one.
        ReleaseSettingsObject();
    }

    // ---- Database ----
    void exec(const QString &sql, const QList<QPair<QString, firebird::Value>> &params = {})
    {
        firebird::Transaction tr(db.database());
        firebird::Statement st(tr, sql);
        for (const auto &p : params)
            st.setParam(p.first, p.second);
        st.executeAndCommit();
    }
    firebird::Value scalar(const QString &sql, const QList<QPair<QString, firebird::Value>> &params = {})
    {
        firebird::Transaction tr(db.database());
        firebird::Statement st(tr, sql);
        for (const auto &p : params)
            st.setParam(p.first, p.second);
        st.execute();
        firebird::Value v;
        if (st.fetch())
            v = st.value(0);
        st.close();
        tr.commit();
        return v;
    }
    // An order with the usual presets; returns its key.
    int auftrag(const QString &messnr, const QString &status, double iMax = 80, const QString &bauform = {})
    {
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, STRANG, STATUS, U_AUFDRUCK, PROZ_AUFDRUCK, I_RM_MAX, "
             "I_RM_SUM_MAX, U_S, DAUER_1_STD, SPEICHERFREQ_1_MIN, DAUER_GESAMT_STD, SPEICHERFREQ_GESAMT_MIN, "
             "RESTLAUFZEIT, ANZAHLDATENSAETZE, GENERATORKONFIG, KOMMENTAR, N01, N02, N03) VALUES (:M, 'B1', :BF, "
             "'RERI1', :S, 1200, 50, :I, 500, 600, 24, 5, 300, 10, 120.5, 42, 'aus', 'alt', 'D1', 'D2', 'D3')",
             {{"M", messnr}, {"S", status}, {"I", iMax}, {"BF", bauform}});
        return int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M", {{"M", messnr}}).toInt64());
    }
    void messzeilen(int key, int anzahl)
    {
        for (int i = 1; i <= anzahl; ++i)
            exec("INSERT INTO MESSDATEN (AUFTRAGKEY, ZEITPUNKT, SATZNR) VALUES (:K, CURRENT_TIMESTAMP, :N)",
                 {{"K", key}, {"N", i}});
    }
    int anzahlMesszeilen(int key)
    {
        return int(scalar("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64());
    }
    int anzahlAuftraege() { return int(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64()); }
    firebird::Value spalte(const QString &messnr, const QString &baunr, const QString &column)
    {
        return scalar("SELECT " + column + " FROM AUFTRAEGE WHERE MESSNR = :M AND BAUNR = :B",
                      {{"M", messnr}, {"B", baunr}});
    }

    // ---- Window ----
    firebird::Dataset &ds() { return dm->Auftraege; }
    firebird::Field &feld(const QString &name) { return ds().fieldByName(name); }
    template <class T = QWidget>
    T *w(const char *name)
    {
        T *c = fo->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    TDBNavigator *navi() { return w<TDBNavigator>("DBNavi"); }
    void klick(TDBNavigator::Btn b) { navi()->click(b); }
    // A deletion runs in the background: waits until it and the freeing of its space are done.
    void loeschenAbwarten()
    {
        EXPECT_TRUE(testing_support::waitFor([this] { return !fo->loeschungLaeuft(); }));
    }
    // Focuses the order with this measurement number, as a click into the grid does.
    void waehlen(const QString &messnr)
    {
        for (int r = 0; r < ds().recordCount(); ++r) {
            if (ds().valueAt(r, feld("MESSNR").index()).toText() == messnr) {
                ds().moveTo(r);
                return;
            }
        }
        ADD_FAILURE() << "no order " << messnr.toStdString();
    }
    // Types into a line editor as the user does.
    void tippen(const char *editor, const QString &text)
    {
        auto *e = w<QLineEdit>(editor);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // The text of the message window since the last call.
    QString meldung()
    {
        if (!FoMsg)
            return {};
        const QString t = FoMsg->MsgLabel->text();
        FoMsg->MsgLabel->clear();
        return t;
    }
};
