/*
 * Each test gets a fresh temporary application folder and embedded database. SetUp points the
 * program's global paths and separators at that folder. auftrag and messzeilen then fill the
 * database, and oeffnen must come after them, because it writes the ini that names the database
 * before it builds the data module and loads the order. lesen writes a Python script into the
 * folder and runs it with xlrd on an exported workbook, so a test that reads workbooks should
 * check xlrdDa first. TearDown clears the save-dialog hook and drops the data module while the
 * database member still exists.
 */
#pragma once
// Fixture of the raw-data window tests: a temporary application folder with a real embedded
// database holding orders and measurement rows, the data module on it, the order header of
// the order shown, and helpers that read exported workbooks back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <memory>

#include "appfolder.h"
#include "embeddeddb.h"
#include "firebird/statement.h"
#include "messagerecorder.h"
#include "platform/datetime.h"
#include "udmhtrb.h"
#include "uforohdatenansicht.h"
#include "workbook.h"
#include "zklib_ini.h"
#include "zklib_str.h"

class RawTest : public ::testing::Test {
protected:
    testing_support::TempAppFolder app;
    // Built from app, so it relies on app being declared, and therefore constructed, before it.
    testing_support::EmbeddedDb db{app};
    // Stays empty until oeffnen creates it, and is reset in TearDown before the database and
    // folder members are destroyed.
    std::unique_ptr<TDMhtrb> dm;

    void SetUp() override
    {
        // These are program globals, so each test sets them again and does not inherit paths or
        // separators from the previous test.
        Configpath = app.configPath();
        IniFilename = app.iniPath();
        Exportpath = app.appPath() + "/Export";
        Archivpath = app.appPath() + "/Archiv";
        Temppath = app.appPath() + "/Temp";
        for (const QString &p : {Configpath, Exportpath, Archivpath, Temppath})
            QDir().mkpath(p);
        // Semicolon lists and decimal comma are what the expected texts assume, for example 125.46
        // shown as "125,5 °C".
        ListSeparator = u';';
        DecimalSeparator = u',';
        AuftraegeSQL = QStringLiteral("Select * from AUFTRAEGE order by Messnr");
        // Clears the header, so a test that never calls oeffnen sees no order left from an earlier
        // test.
        Auftragskopf = TAuftragskopf{};
    }
    void TearDown() override
    {
        // An empty hook puts back the normal save dialog for the next test.
        setWorkbookSaveDialog({});
        dm.reset();
    }

    // Binds each parameter by name and executes without fetching, so it only suits statements that
    // return no rows.
    void exec(firebird::Transaction &tr, const QString &sql, const QList<QPair<QString, firebird::Value>> &params = {})
    {
        firebird::Statement st(tr, sql);
        for (const auto &p : params)
            st.setParam(p.first, p.second);
        st.execute();
    }

    // An order with a few header values; returns its key.
    int auftrag(const QString &messnr, const QString &baunr = QStringLiteral("B1"))
    {
        // The insert and the key lookup run in one transaction, so the select sees the row before
        // it is committed.
        firebird::Transaction tr(db.database());
        exec(tr,
             "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, T_C, DATUM, BEDIENER, N01, P01, "
             "VORLAUFTEMP) VALUES (:M, :B, 'RERI22_1', 'beendet', 125.004, '2024-03-05', 'Meier', 'D1', 1, 20.5)",
             {{"M", messnr}, {"B", baunr}});
        // The key is found by both MESSNR and BAUNR, so callers give each order its own pair.
        firebird::Statement st(tr, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M AND BAUNR = :B");
        st.setParam("M", messnr);
        st.setParam("B", baunr);
        st.execute();
        st.fetch();
        const int key = static_cast<int>(st.asInt64(0));
        st.close();
        tr.commit();
        return key;
    }

    static TDateTime zeitpunkt(int satz)
    {
        // A day fraction is added to the date: 10:20:30 plus satz minutes. For satz 1 that is
        // (36000+1200+30+60)/86400, which is 10:21:30.
        return platform::encodeDate(2024, 3, 5) + (10 * 3600 + 20 * 60 + 30 + satz * 60) / 86400.0;
    }

    // n measurement rows 1..n; row 2 leaves EREIGNIS and T_05 empty.
    void messzeilen(int key, int n)
    {
        // Parameter names equal the column names, so the insert below is built from this one list.
        QStringList spalten{"AUFTRAGKEY", "ZEITPUNKT", "SATZNR", "STATUS", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX",
                            "EREIGNIS", "T_01", "T_05", "I_DRM_01", "I_RRM_09", "U_DRM", "U_RRM", "I_DRM_SUM"};
        QStringList p;
        for (const QString &s : spalten)
            p << ":" + s;
        firebird::Transaction tr(db.database());
        // Prepared once and executed once per row, all inside a single transaction that is
        // committed at the end.
        firebird::Statement st(tr, "INSERT INTO MESSDATEN (" + spalten.join(", ") + ") VALUES (" + p.join(", ") + ")");
        for (int i = 1; i <= n; ++i) {
            st.setParam("AUFTRAGKEY", key);
            st.setParam("ZEITPUNKT", firebird::Value::dateTime(zeitpunkt(i)));
            st.setParam("SATZNR", i);
            st.setParam("STATUS", QStringLiteral("1001"));
            // Row 2 gets 2.46912, which the grid shows as "2,4691 h".
            st.setParam("ZEIT_STD", 1.23456 * i);
            st.setParam("T_SOLL", 125.0);
            st.setParam("I_MAX", 20.0);
            st.setParam("I_SUM_MAX", 150.0);
            // A default Value is bound as null; only row 2 gets nulls here and in T_05.
            st.setParam("EREIGNIS", i == 2 ? firebird::Value() : firebird::Value(QStringLiteral("Störung; µ €")));
            // Row 1 gets 121.46, displayed as "121,5 °C"; row 5 gets the highest value, 125.46.
            st.setParam("T_01", 120.46 + i);
            st.setParam("T_05", i == 2 ? firebird::Value() : firebird::Value(-3.25));
            st.setParam("I_DRM_01", 0.04);
            st.setParam("I_RRM_09", -12.35);
            st.setParam("U_DRM", 999.5);
            st.setParam("U_RRM", -400.0);
            st.setParam("I_DRM_SUM", 1.5);
            st.execute();
        }
        tr.commit();
    }

    // The data module on the database, the order header and the measurement rows of messnr
    // loaded as the main window leaves them.
    void oeffnen(const QString &messnr)
    {
        // The ini is closed before it is rewritten, so the data module built next opens the file
        // written here.
        CloseIni();
        // A CRLF ini whose RERI_DB server name is the temporary database file.
        app.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n");
        dm = std::make_unique<TDMhtrb>();
        // ASSERT leaves only this helper on failure, so the test keeps running with whatever dm
        // holds.
        ASSERT_TRUE(dm->Auftraege.isOpen());
        ASSERT_TRUE(dm->AuftragLaden(messnr, Auftragskopf));
        // Close, set the order key and open: the same steps that reload the rows for the loaded
        // header's order.
        dm->Messdaten.close();
        dm->Messdaten.setParam(QStringLiteral("Auftragkey"), Auftragskopf.AUFTRAGKEY);
        dm->Messdaten.open();
    }

    // ---- Reading workbooks back ----

    static QString python()
    {
        // Uses the absolute interpreter path if it exists; otherwise python3 is looked up on PATH.
        return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    }
    static bool xlrdDa()
    {
        QProcess p;
        p.start(python(), {"-c", "import xlrd"});
        // True only if python exits normally with code 0 within 60 s, so a missing interpreter or
        // a missing xlrd both give false.
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Sheets as JSON: [{name, rows: [[{t: xlrd cell type, v: value, bold, fmt}]]}]; bold and
    // fmt only for XLS files.
    QJsonArray lesen(const QString &datei)
    {
        // The script is rewritten on every call, at a fixed place under the folder root.
        const QString skript = app.root() + "/lesen.py";
        QFile f(skript);
        f.open(QIODevice::WriteOnly);
        f.write(R"(import sys, json, xlrd
name = sys.argv[1]
fi = name.lower().endswith('.xls')
b = xlrd.open_workbook(name, formatting_info=fi)
out = []
for s in b.sheets():
    rows = []
    for r in range(s.nrows):
        row = []
        for c in range(s.ncols):
            cell = s.cell(r, c)
            d = {'t': cell.ctype, 'v': cell.value}
            if fi:
                xf = b.xf_list[cell.xf_index]
                d['bold'] = bool(b.font_list[xf.font_index].bold)
                d['fmt'] = b.format_map[xf.format_key].format_str
            row.append(d)
        rows.append(row)
    out.append({'name': s.name, 'rows': rows})
print(json.dumps(out))
)");
        f.close();
        QProcess p;
        p.start(python(), {skript, datei});
        // After a 300 s timeout or a nonzero exit, the failure is recorded with python's stderr
        // and an empty array is returned, so callers find no sheets.
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            ADD_FAILURE() << "xlrd: " << p.readAllStandardError().toStdString();
            return {};
        }
        // Output that is not a JSON array also yields an empty array.
        return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    }
};

// The 39 exported columns in their order.
inline QStringList exportSpalten()
{
    // 8 leading columns, 9 T, 4 sums and voltages, then 9 I_DRM and 9 I_RRM make the 39.
    QStringList l{"ZEITPUNKT", "SATZNR", "STATUS", "ZEIT_STD", "T_SOLL", "I_MAX", "I_SUM_MAX", "EREIGNIS"};
    for (int i = 1; i <= 9; ++i)
        l << QStringLiteral("T_%1").arg(i, 2, 10, QLatin1Char('0'));
    l << "I_DRM_SUM" << "I_RRM_SUM" << "U_DRM" << "U_RRM";
    for (int i = 1; i <= 9; ++i)
        l << QStringLiteral("I_DRM_%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 9; ++i)
        l << QStringLiteral("I_RRM_%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}
