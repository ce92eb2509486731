/*
 * Gives the report tests a temporary program folder named lumora with Config and Reports folders,
 * a comma as decimal separator, and fake datasets. FakeTable holds a dataset's fields, rows and
 * open state as a plain QObject child of a window or of an object in module. FakeView wraps one
 * through a reference, so the report's reads and moves change the table itself. SetUp registers
 * the adapter that does this wrapping and a provider that lists every child of each module object;
 * TearDown deletes Fr4 and the modules and clears both hooks.
 */
#pragma once
// Fixture of the report tests: a temporary application folder, an in-memory table that plays a
// program's dataset, and helpers for modal windows and PDF text.
#include "modal.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <memory>

#include "appfolder.h"
#include "report/report.h"
#include "zklib_fr4.h"
#include "zklib_ini.h"
#include "zklib_str.h"

// A program's dataset as the tests need it: named fields, rows of texts, open or closed.
class FakeTable : public QObject {
public:
    FakeTable(const QString &name, QObject *parent, QStringList fields = {}, QList<QStringList> rows = {})
        : QObject(parent), fields(std::move(fields)), rows(std::move(rows))
    {
        setObjectName(name);
    }
    QStringList fields;
    QList<QStringList> rows;
    bool open = false;
    int cur = 0;
    // opened counts the calls to open(), and open() also rewinds cur to row 0.
    int opened = 0;
};

class FakeView : public report::DataSet {
public:
    explicit FakeView(FakeTable &t) : t_(t) {}
    bool isActive() const override { return t_.open; }
    void open() override
    {
        t_.open = true;
        ++t_.opened;
        t_.cur = 0;
    }
    void close() override { t_.open = false; }
    QStringList fieldNames() const override { return t_.fields; }
    void first() override { t_.cur = 0; }
    void next() override { ++t_.cur; }
    bool eof() const override { return t_.cur >= t_.rows.size(); }
    QString text(const QString &f) const override
    {
        const int i = static_cast<int>(t_.fields.indexOf(f));
        // An unknown field or a position past the last row gives an empty text; for example,
        // text("X") is empty on a table without a field X.
        return eof() || i < 0 ? QString() : t_.rows.at(t_.cur).value(i);
    }
    bool number(const QString &f, double *v) const override
    {
        bool ok = false;
        *v = QString(text(f)).replace(u',', u'.').toDouble(&ok);
        return ok;
    }

private:
    FakeTable &t_;
};

class ReportTest : public ::testing::Test {
protected:
    testing_support::TempAppFolder app;
    QList<QObject *> module;

    void SetUp() override
    {
        app.useAsProgramFolder(QStringLiteral("lumora"));
        Programmname = QStringLiteral("lumora");
        QDir().mkpath(Configpath);
        QDir().mkpath(reports());
        DecimalSeparator = u',';
        report::setDataSetAdapter([](QObject *o) -> std::unique_ptr<report::DataSet> {
            if (auto *t = dynamic_cast<FakeTable *>(o))
                return std::make_unique<FakeView>(*t);
            return nullptr;
        });
        report::setDataModuleProvider([this] {
            QList<QObject *> datensaetze;
            for (QObject *m : module)
                datensaetze << m->children();
            return datensaetze;
        });
    }
    void TearDown() override
    {
        delete Fr4;
        qDeleteAll(module);
        // Both hooks are cleared because the provider lambda captures this, which is gone once the
        // test ends.
        report::setDataSetAdapter({});
        report::setDataModuleProvider({});
    }

    QString reports() const { return app.appPath() + "/Reports"; }

    void writeTemplate(const QString &file, const QByteArray &json)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

};
