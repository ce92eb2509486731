#pragma once
// The report engine: templates ("*.fr3", a JSON text of the engine's own), the report's list of
// variables grouped by category, report datasets bound to the programs' datasets, preparing the
// pages, the modal preview (QPrintPreviewDialog) and PDF output (QPdfWriter).
//
// Template layout, in millimetres:
//   { "format": "RERI-Report", "version": 1,
//     "page": { "paper": "A4", "orientation": "portrait", "margins": [l, t, r, b],
//               "font": { "family": "Arial", "size": 10 } },
//     "datasets": [ "PrintAuftrag", ... ],            report datasets the template uses
//     "variables": [ { "name": " Cat" }, { "name": "Cat.Var", "value": "'text'" }, ... ],
//     "bands": [ { "type": "title" | "pageheader" | "header" | "masterdata" | "summary" | "pagefooter",
//                  "dataset": "PrintMessdaten" (masterdata only), "height": 8,
//                  "objects": [ { "kind": "text", "x":, "y":, "w":, "h":, "text": "Nr. [Ds.\"FELD\"]",
//                                 "size": 10, "bold": false, "align": "left" | "center" | "right",
//                                 "format": ",0.0 mA" (optional: display format of its fields) },
//                               { "kind": "line", "x":, "y":, "w":, "h": },
//                               { "kind": "chart", "x":, "y":, "w":, "h":, "dataset": "Ds",
//                                 "xfield": "ZEITPUNKT", "leftmin": "[Var]", "leftmax": "[Var]",
//                                 "rightmin": "[Var]", "rightmax": "[Var]", "xmin": "[Var]", "xmax": "[Var]",
//                                 "xunit": "hours" (optional), "lefttitle": "mA", "righttitle": "°C",
//                                 "bottomtitle": "h",
//                                 "series": [ { "kind": "line", "field": "<Var>" or "FELD",
//                                               "title": "i D", "color": "#ff0000",
//                                               "axis": "left" | "right", "stairs": true } ] } ] } ] }
// Text in square brackets is an expression: a variable's full name, Ds."FELD" (the field's
// display text in the current row of report dataset Ds), or Ds.<Var> (the field named by the
// variable's text). A variable whose value is a text between apostrophes gives that text.
//
// A "header" band heads the master data that follows it: it is printed before the first row and
// again at the top of every further page those rows take. A chart draws its left and right axes
// with ticks and labels (and the bottom axis with "xunit" "hours": the X values are day numbers,
// shown as hours from the first one); a series with "stairs" holds each value until the next
// row; values beyond an axis end are cut off at the plot's edge. A value axis runs between its
// "...min" and "...max" when they give numbers, as the screen chart's axes do; with a maximum
// alone the left axis starts a tenth of it below zero and the right one at zero (the screen's
// axes from an order's header); without either it spans the data. The bottom axis runs between
// "xmin" and "xmax" (in the X field's unit, day numbers for date-times) when they give numbers,
// else it spans the data.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace report {

// ---- What a report reads of a dataset ----
class DataSet {
public:
    virtual ~DataSet() = default;
    virtual bool isActive() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual QStringList fieldNames() const = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // The current row's field: its display text, and its value as a number (for charts;
    // date-times as day numbers); a missing field or a null gives the empty text and false.
    virtual QString text(const QString &field) const = 0;
    virtual bool number(const QString &field, double *value) const = 0;
    // The current row's field in a display format of the program's own (a number format such as
    // ",0.0 mA"); the plain display text when the dataset knows no formats.
    virtual QString formatted(const QString &field, const QString &format) const
    {
        Q_UNUSED(format);
        return text(field);
    }
};

// Turns a program's dataset object into a report dataset's view of it; nullptr when the object
// is no dataset. The program that has datasets installs it.
using DataSetAdapter = std::function<std::unique_ptr<DataSet>(QObject *object)>;
DataSetAdapter setDataSetAdapter(DataSetAdapter adapter);  // gives the previous one
std::unique_ptr<DataSet> adaptDataSet(QObject *object);
// The dataset objects of the program's data modules, module by module in component order
// (the data modules hold their datasets as members, not as child objects).
using DataModuleProvider = std::function<QList<QObject *>()>;
DataModuleProvider setDataModuleProvider(DataModuleProvider provider);  // gives the previous one
QList<QObject *> moduleDataSets();

// ---- A report dataset: binds a program's dataset to the name templates use ----
class DBDataset : public QObject {
    Q_OBJECT
public:
    explicit DBDataset(QObject *owner);
    ~DBDataset() override;

    QString UserName;
    bool OpenDataSource = true;   // opened by the report when closed
    bool CloseDataSource = false; // closed again after the report
    bool Enabled = true;

    void setDataSet(QObject *dataset);   // the program's dataset object
    QObject *dataSetObject() const { return source_; }
    DataSet *dataSet() const { return source_ ? view_.get() : nullptr; }

    // Every report dataset that exists, in creation order.
    static QList<DBDataset *> all();

private:
    QPointer<QObject> source_;
    std::unique_ptr<DataSet> view_;
};

// ---- The report's variables: category entries (" Cat") and variables, in list order ----
struct Variable {
    QString name;
    QVariant value;
    bool isCategory() const { return name.startsWith(QLatin1Char(' ')); }
};

class Variables {
public:
    int count() const { return static_cast<int>(items_.size()); }
    const Variable &at(int i) const { return items_.at(i); }
    // Position of a name, letter case ignored; -1 when absent.
    int indexOf(const QString &name) const;
    // Sets a variable or category entry by name; a missing one is added at the end.
    void set(const QString &name, const QVariant &value);
    void rename(int i, const QString &name) { items_[i].name = name; }
    void setValue(int i, const QVariant &value) { items_[i].value = value; }
    // Adds a variable at the end of its category's block (the category entry is added when
    // missing).
    void addToCategory(const QString &category, const QString &name, const QVariant &value);
    void clear() { items_.clear(); }
    const QList<Variable> &items() const { return items_; }

private:
    QList<Variable> items_;
};

// ---- Template ----
struct ChartSeries {
    QString kind = QStringLiteral("line");
    QString field;
    QString title;
    QColor color = Qt::black;
    bool rightAxis = false;
    bool stairs = false;
};

struct ReportObject {
    QString kind = QStringLiteral("text");   // text, line, chart
    QRectF rect;                             // mm, relative to the band
    QString text;
    double size = 10;
    bool bold = false;
    QString align = QStringLiteral("left");
    QString format;   // text: display format of the dataset fields it shows
    // chart
    QString dataset, xField, xMin, xMax, leftMin, leftMax, rightMin, rightMax;
    QString xUnit, leftTitle, rightTitle, bottomTitle;
    QList<ChartSeries> series;
};

struct Band {
    QString type;     // title, pageheader, masterdata, summary, pagefooter
    QString dataset;  // masterdata
    double height = 10;
    QList<ReportObject> objects;
};

struct PageSettings {
    QString paper = QStringLiteral("A4");
    bool landscape = false;
    double margins[4] = {10, 10, 10, 10};  // left, top, right, bottom
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10;
};

// ---- Prepared pages ----
struct PreparedItem {
    enum Kind { Text, Line, Polyline, Rect } kind = Text;
    QRectF rect;            // mm on the page
    QString text;
    double size = 10;
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QColor color = Qt::black;
    QList<QPointF> points;  // mm on the page
    QRectF clip;            // mm on the page; drawn only inside it (empty: everywhere)
};
using PreparedPage = QList<PreparedItem>;

// Chart series kinds that chart objects may use.
void registerSeriesKind(const QString &kind);
bool seriesKindRegistered(const QString &kind);
QStringList setSeriesKinds(QStringList kinds);  // replaces all; gives the previous ones

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);

    // The engine's own settings file (preview and designer state).
    QString IniFile;
    QString FileName;
    bool ShowProgress = false;
    bool StoreInDFM = false;
    bool DotMatrixReport = false;

    PageSettings Page;
    QList<Band> Bands;
    QStringList DataSetNames;   // report datasets the template uses, by user name
    Variables Vars;
    QByteArray RawText;         // the text of a template file that is no template (see loadFromFile)

    // Clears the report, then reads the template; false (report empty) when the file cannot be
    // read or is no template, with the reason in German in *error. A file that can be read but is
    // no template keeps its text in RawText and its name in FileName, so that the designer can
    // open it for repair. A missing file leaves the report empty and gives true.
    bool loadFromFile(const QString &fileName, QString *error = nullptr);
    bool saveToFile(const QString &fileName) const;
    QByteArray toText() const;
    bool fromText(const QByteArray &text, QString *error = nullptr);
    void clear();
    bool isEmpty() const { return !hasLayout() && Vars.count() == 0; }
    // A template's layout: bands or datasets (a new report has variables at most).
    bool hasLayout() const { return !Bands.isEmpty() || !DataSetNames.isEmpty(); }

    // The report datasets of DataSetNames that exist.
    QList<DBDataset *> dataSets() const;
    DBDataset *findDataSet(const QString &userName) const;

    // Lays the pages out from the datasets and variables; previous pages are discarded.
    // Throws std::runtime_error when a used dataset is missing or cannot be opened.
    void prepare();
    const QList<PreparedPage> &pages() const { return pages_; }
    // Draws prepared page i on a painter whose device has the page's size.
    void renderPage(QPainter &painter, QPagedPaintDevice *device, int i) const;
    void print(QPrinter *printer) const;
    // Writes the prepared pages as PDF; false when the file cannot be written (*reason: why, in
    // German), and then no new file is left there (a file that was there stays as it was).
    bool exportPdf(const QString &fileName, QString *reason = nullptr) const;
    // Prepares and shows the modal preview (returns when it closes).
    void showReport();

    // The value of an expression as text (see the header comment); unknown names give the
    // expression unchanged in brackets.
    // A dataset field is shown in the given display format when there is one.
    QString evaluate(const QString &expression, const QString &format = QString()) const;
    QString expandText(const QString &text, const QString &format = QString()) const;

private:
    void layoutPages();
    void layoutChart(PreparedPage &page, const ReportObject &chart, const QRectF &rect) const;
    QList<PreparedPage> pages_;
};

}  // namespace report
