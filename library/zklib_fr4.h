#pragma once
// The glue between the programs and the report engine: one report module per program with a
// report and a designer, and the free functions that preview a template, open the designer on
// one and create a missing one after asking. Before every preview and every opening of the
// designer the module binds every named dataset of the program's windows and data modules to a
// report dataset and publishes the named-variable store as report variables by category.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include "report/designer.h"
#include "report/report.h"

// One report variable being prepared.
struct TVarItem {
    QString Name;
    QVariant Value;
};

// Order of two items by name, ASCII letters folded to upper case.
int CompareVarItems(const TVarItem *a, const TVarItem *b);

class TFr4 : public QObject {
    Q_OBJECT
public:
    explicit TFr4(QObject *owner = nullptr);
    ~TFr4() override;

    report::Report *frxRep = nullptr;
    report::Designer *frxDesigner = nullptr;

    bool Preview(QString name);
    bool DesignExisting(QString name);
    bool DesignNew(QString name);
    void PrepareData();
    void RegisterDataSets();
    void PublishVariables();
    void AddVarItem(QString name, const QVariant &value, QList<TVarItem *> &list);

    void DataModuleCreate();
    void DataModuleDestroy();

private:
    bool runDesigner();
    void setIniFile();
    void bindWindowDataSet(QObject *window, QObject *dataset);
    void bindModuleDataSet(QObject *dataset);
    report::DBDataset *reusable(const QString &name, QObject *owner);
};

// The report module; absent until the first report needs it.
extern TFr4 *Fr4;

void GetReportModule();
bool FindReportFile(QString &name);
bool ShowReportFile(QString name);
bool DesignReportFile(QString name, bool ask);
bool CreateReportFile(QString name);
