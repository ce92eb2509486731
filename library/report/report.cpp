/*
 * Loads, saves, lays out and outputs a report template, kept as indented JSON whose "format" key
 * must equal kFormat; a file that is not a template is kept byte for byte in RawText. Dataset
 * names in the template are resolved through a process-wide registry of live DBDataset objects,
 * and text objects expand [..] expressions from dataset fields and from the report's variables.
 * prepare opens the template's datasets and calls layoutPages, which turns bands and charts into
 * PreparedItems in millimetres measured from the sheet's corner. renderPage, print, exportPdf and
 * the preview read only pages_, so prepare must run before any of them.
 */
#include "report/report.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/msgbox.h"
#include "platform/wholefilewriter.h"
#include "zklib_str.h"

namespace report {

namespace {

// Process-wide slots are function-local statics, so each one is built on first use no matter which
// translation unit calls it first.
DataSetAdapter &adapterSlot()
{
    static DataSetAdapter a;
    return a;
}
DataModuleProvider &providerSlot()
{
    static DataModuleProvider p;
    return p;
}
// Holds raw pointers: the DBDataset constructor adds each object and its destructor removes it, so
// the list holds only objects that still exist.
QList<DBDataset *> &registry()
{
    static QList<DBDataset *> r;
    return r;
}
// Kinds are compared case-insensitively; layoutChart draws no curve and no legend for a series
// whose kind is not in this list.
QStringList &seriesKinds()
{
    static QStringList k;
    return k;
}

// fromText accepts a document only when its root object has "format" set to exactly this text.
const QString kFormat = QStringLiteral("RERI-Report");
// Stands in for [TotalPages#] while pages are laid out, because the count is known only at the
// end. It has no brackets, so expandText leaves it alone until layoutPages swaps in the count.
const QString kTotalPages = QStringLiteral("\x01TOTALPAGES\x01");

// Up to 15 significant digits, with trailing zeros dropped, and DecimalSeparator in place of the
// point. For example, 0.1 + 0.2 prints as 0.3, and 2.5 prints as 2,5 when the separator is a
// comma.
QString zahl(double v)
{
    QString t = QString::number(v, 'g', 15);
    t.replace(QLatin1Char('.'), DecimalSeparator);
    return t;
}

// A number in a text written with either separator; false when it is none.
bool alsZahl(const QString &text, double *v)
{
    // The trimmed text gets its DecimalSeparator turned into a point and is then parsed in the C
    // locale. With a comma separator, " 2,5 " and "2.5" both give 2.5.
    QString t = text.trimmed();
    t.replace(DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    *v = t.toDouble(&ok);
    return ok;
}

// Any value other than "center" or "right", the empty one included, aligns left; every choice
// centres vertically.
Qt::Alignment alignOf(const QString &s)
{
    if (s == QLatin1String("center"))
        return Qt::AlignHCenter | Qt::AlignVCenter;
    if (s == QLatin1String("right"))
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Every numeric type becomes a JSON double and anything else becomes its string. A QDate variable
// therefore reloads as its ISO text, and evaluate prints that text instead of dd.MM.yyyy.
QJsonValue variantToJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return v.toString();
    }
}

}  // namespace

// Gives back the adapter it replaces, so a caller can put that one back later.
DataSetAdapter setDataSetAdapter(DataSetAdapter adapter) { return std::exchange(adapterSlot(), std::move(adapter)); }
std::unique_ptr<DataSet> adaptDataSet(QObject *object)
{
    // With a null object or no adapter installed, the result is null, and DBDataset::setDataSet
    // then throws for any non-null dataset.
    if (!object || !adapterSlot())
        return nullptr;
    return adapterSlot()(object);
}
DataModuleProvider setDataModuleProvider(DataModuleProvider provider)
{
    return std::exchange(providerSlot(), std::move(provider));
}
// Empty when no provider is installed.
QList<QObject *> moduleDataSets() { return providerSlot() ? providerSlot()() : QList<QObject *>(); }

void registerSeriesKind(const QString &kind)
{
    // A kind that differs from a listed one only in letter case is not added a second time.
    if (!seriesKinds().contains(kind, Qt::CaseInsensitive))
        seriesKinds() << kind;
}
bool seriesKindRegistered(const QString &kind) { return seriesKinds().contains(kind, Qt::CaseInsensitive); }
// Replaces the whole list as given, with no duplicate check, and returns the old one.
QStringList setSeriesKinds(QStringList kinds) { return std::exchange(seriesKinds(), std::move(kinds)); }

// ---- DBDataset ----

DBDataset::DBDataset(QObject *owner) : QObject(owner) { registry().append(this); }
// Removing the object here keeps findDataSet from handing out a destroyed dataset.
DBDataset::~DBDataset() { registry().removeAll(this); }

void DBDataset::setDataSet(QObject *dataset)
{
    // Setting the same source again is a no-op only when a view already exists; otherwise the
    // adapter runs again.
    if (dataset == source_ && view_)
        return;
    std::unique_ptr<DataSet> view = adaptDataSet(dataset);
    // The throw comes before any assignment, so an object the adapter cannot handle leaves the
    // previous source and view in place. A null dataset clears both.
    if (dataset && !view)
        throw std::runtime_error("Kein Datensatz: " + dataset->objectName().toStdString());
    source_ = dataset;
    view_ = std::move(view);
}

// Returns a copy, so datasets created or destroyed while a caller loops over the result do not
// disturb that loop.
QList<DBDataset *> DBDataset::all() { return registry(); }

// ---- Variables ----

int Variables::indexOf(const QString &name) const
{
    // A linear search with SameText on every entry; when names repeat, the first match wins.
    for (int i = 0; i < items_.size(); ++i)
        if (SameText(items_.at(i).name, name))
            return i;
    return -1;
}

void Variables::set(const QString &name, const QVariant &value)
{
    // An existing name keeps its position and gets the new value; a new name goes at the end.
    const int i = indexOf(name);
    if (i >= 0)
        items_[i].value = value;
    else
        items_.append({name, value});
}

void Variables::addToCategory(const QString &category, const QString &name, const QVariant &value)
{
    // A category is stored as its own entry, whose name is the category with a leading space and
    // whose value is an empty string.
    const QString entry = QLatin1Char(' ') + category;
    int i = indexOf(entry);
    if (i < 0) {
        items_.append({entry, QString()});
        i = static_cast<int>(items_.size()) - 1;
    }
    // Inserts after the category's last member, before the next entry that isCategory reports. For
    // example, [" A", x, " B"] with addToCategory("A", y) becomes [" A", x, y, " B"]. A new
    // category and its first member go at the end.
    int end = i + 1;
    while (end < items_.size() && !items_.at(end).isCategory())
        ++end;
    items_.insert(end, {name, value});
}

// ---- Report: template ----

Report::Report(QObject *parent) : QObject(parent) {}

void Report::clear()
{
    // Resets every part of the template, FileName and RawText included; the prepared pages in
    // pages_ stay as they were.
    Page = PageSettings{};
    Bands.clear();
    DataSetNames.clear();
    Vars.clear();
    FileName.clear();
    RawText.clear();
}

bool Report::loadFromFile(const QString &fileName, QString *error)
{
    // clear runs first, so every outcome starts from an empty report. A file that does not exist
    // counts as success and leaves the report empty with no FileName.
    clear();
    QFile f(fileName);
    if (!f.exists())
        return true;
    QString grund;
    if (!f.open(QIODevice::ReadOnly)) {
        // On an open or read error, FileName stays empty and the German reason goes into the
        // message.
        grund = f.error() == QFileDevice::PermissionsError ? QStringLiteral("keine Leseberechtigung")
                                                            : QStringLiteral("die Datei lässt sich nicht öffnen");
    } else {
        const QByteArray text = f.readAll();
        if (f.error() != QFileDevice::NoError)
            grund = QStringLiteral("Lesefehler");
        else if (fromText(text, &grund))
            FileName = fileName;
        else {
            // The unparsed bytes and the file name are kept, so the designer can show the text for
            // repair and save it back under the same name.
            RawText = text;
            FileName = fileName;
        }
    }
    if (grund.isEmpty())
        return true;
    // The error text is built only when the caller passes somewhere to put it.
    if (error)
        *error = QStringLiteral("Der Report %1 kann nicht geladen werden: %2").arg(fileName, grund);
    return false;
}

bool Report::saveToFile(const QString &fileName) const
{
    platform::WholeFileWriter f(fileName);
    const QByteArray text = toText();
    // Short-circuits: the write is tried only when open succeeds, and commit only when every byte
    // was written.
    return f.open() && f.write(text) == text.size() && f.commit();
}

QByteArray Report::toText() const
{
    // layoutPages reads margins[0] as left, [1] as top and [3] as bottom.
    QJsonObject page{{"paper", Page.paper},
                     {"orientation", Page.landscape ? "landscape" : "portrait"},
                     {"margins", QJsonArray{Page.margins[0], Page.margins[1], Page.margins[2], Page.margins[3]}},
                     {"font", QJsonObject{{"family", Page.fontFamily}, {"size", Page.fontSize}}}};
    QJsonArray vars;
    for (const Variable &v : Vars.items()) {
        QJsonObject o{{"name", v.name}};
        // Category entries are written with a name and no value.
        if (!v.isCategory())
            o.insert("value", variantToJson(v.value));
        vars.append(o);
    }
    QJsonArray bands;
    for (const Band &b : Bands) {
        QJsonArray objs;
        for (const ReportObject &o : b.objects) {
            QJsonObject j{{"kind", o.kind}, {"x", o.rect.x()}, {"y", o.rect.y()}, {"w", o.rect.width()}, {"h", o.rect.height()}};
            if (o.kind == QLatin1String("text")) {
                j.insert("text", o.text);
                j.insert("size", o.size);
                j.insert("bold", o.bold);
                j.insert("align", o.align);
                // Optional keys are left out when empty, which fromText reads back as empty
                // strings; leftmax and rightmax are always written.
                if (!o.format.isEmpty())
                    j.insert("format", o.format);
            } else if (o.kind == QLatin1String("chart")) {
                j.insert("dataset", o.dataset);
                j.insert("xfield", o.xField);
                j.insert("leftmax", o.leftMax);
                j.insert("rightmax", o.rightMax);
                if (!o.xMin.isEmpty())
                    j.insert("xmin", o.xMin);
                if (!o.xMax.isEmpty())
                    j.insert("xmax", o.xMax);
                if (!o.leftMin.isEmpty())
                    j.insert("leftmin", o.leftMin);
                if (!o.rightMin.isEmpty())
                    j.insert("rightmin", o.rightMin);
                // Pairs each key with a pointer to its member, so the four optional strings share
                // one emptiness check.
                for (const auto &[key, value] : {std::pair{"xunit", &o.xUnit}, std::pair{"lefttitle", &o.leftTitle},
                                                 std::pair{"righttitle", &o.rightTitle},
                                                 std::pair{"bottomtitle", &o.bottomTitle}})
                    if (!value->isEmpty())
                        j.insert(QLatin1String(key), *value);
                QJsonArray series;
                for (const ChartSeries &s : o.series) {
                    // The colour goes out in #rrggbb form; stairs appears only when set, and
                    // fromText reads a missing key as false.
                    QJsonObject sj{{"kind", s.kind}, {"field", s.field}, {"title", s.title},
                                   {"color", s.color.name()}, {"axis", s.rightAxis ? "right" : "left"}};
                    if (s.stairs)
                        sj.insert("stairs", true);
                    series.append(sj);
                }
                j.insert("series", series);
            }
            objs.append(j);
        }
        QJsonObject bj{{"type", b.type}, {"height", b.height}, {"objects", objs}};
        if (!b.dataset.isEmpty())
            bj.insert("dataset", b.dataset);
        bands.append(bj);
    }
    QJsonObject root{{"format", kFormat}, {"version", 1}, {"page", page},
                     {"datasets", QJsonArray::fromStringList(DataSetNames)}, {"variables", vars}, {"bands", bands}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {
// Why a text is no template, in German, with the line and column of a syntax error.
QString vorlagenFehler(const QByteArray &text, const QJsonParseError &pe)
{
    // Empty or blank text is reported as such before any parse error is looked at.
    if (text.trimmed().isEmpty())
        return QStringLiteral("die Datei ist leer");
    // Parsing worked, but the root is not an object or lacks the right "format"; a valid JSON
    // array also ends up here.
    if (pe.error == QJsonParseError::NoError)
        return QStringLiteral("keine Reportvorlage (\"format\": \"%1\" fehlt)").arg(kFormat);
    QString art;
    switch (pe.error) {
    case QJsonParseError::UnterminatedObject:
        art = QStringLiteral("Objekt nicht mit } abgeschlossen");
        break;
    case QJsonParseError::MissingNameSeparator:
        art = QStringLiteral("Doppelpunkt nach einem Namen fehlt");
        break;
    case QJsonParseError::UnterminatedArray:
        art = QStringLiteral("Liste nicht mit ] abgeschlossen");
        break;
    case QJsonParseError::MissingValueSeparator:
        art = QStringLiteral("Komma zwischen zwei Einträgen fehlt");
        break;
    case QJsonParseError::IllegalNumber:
    case QJsonParseError::TerminationByNumber:
        art = QStringLiteral("ungültige Zahl");
        break;
    case QJsonParseError::IllegalEscapeSequence:
    case QJsonParseError::IllegalUTF8String:
        art = QStringLiteral("ungültiges Zeichen in einem Text");
        break;
    case QJsonParseError::UnterminatedString:
        art = QStringLiteral("Text nicht mit \" abgeschlossen");
        break;
    case QJsonParseError::GarbageAtEnd:
        art = QStringLiteral("Zeichen nach dem Ende der Vorlage");
        break;
    case QJsonParseError::DeepNesting:
    case QJsonParseError::DocumentTooLarge:
        art = QStringLiteral("Vorlage zu groß oder zu tief verschachtelt");
        break;
    default:
        art = QStringLiteral("ungültiger Wert");
        break;
    }
    const QByteArray davor = text.left(pe.offset);
    const qsizetype zeile = davor.count('\n') + 1;
    const qsizetype spalte = pe.offset - (davor.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("Syntaxfehler in Zeile %1, Spalte %2: %3").arg(zeile).arg(spalte).arg(art);
}
}  // namespace

bool Report::fromText(const QByteArray &text, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    // Returns before any member changes, so a text that is not a template leaves the report
    // exactly as it was.
    if (!doc.isObject() || doc.object().value("format").toString() != kFormat) {
        if (error)
            *error = vorlagenFehler(text, pe);
        return false;
    }
    const QJsonObject root = doc.object();
    PageSettings page;
    const QJsonObject p = root.value("page").toObject();
    page.paper = p.value("paper").toString(page.paper);
    page.landscape = p.value("orientation").toString() == QLatin1String("landscape");
    const QJsonArray m = p.value("margins").toArray();
    // Missing margins keep the PageSettings defaults, and a margin that is not a number becomes
    // 10.
    for (int i = 0; i < 4 && i < m.size(); ++i)
        page.margins[i] = m.at(i).toDouble(10);
    const QJsonObject font = p.value("font").toObject();
    page.fontFamily = font.value("family").toString(page.fontFamily);
    page.fontSize = font.value("size").toDouble(page.fontSize);

    Variables vars;
    for (const QJsonValue &v : root.value("variables").toArray()) {
        const QJsonObject o = v.toObject();
        // Goes through Variables::set, so a name repeated in any letter case keeps its first
        // position and its last value.
        vars.set(o.value("name").toString(), o.value("value").toVariant());
    }
    QList<Band> bands;
    for (const QJsonValue &bv : root.value("bands").toArray()) {
        const QJsonObject bo = bv.toObject();
        Band b;
        // Band types and object kinds are lower-cased here, because layoutPages compares them
        // against lower-case literals.
        b.type = bo.value("type").toString().toLower();
        b.dataset = bo.value("dataset").toString();
        b.height = bo.value("height").toDouble(10);
        for (const QJsonValue &ov : bo.value("objects").toArray()) {
            const QJsonObject o = ov.toObject();
            ReportObject r;
            r.kind = o.value("kind").toString(r.kind).toLower();
            r.rect = QRectF(o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(), o.value("h").toDouble());
            r.text = o.value("text").toString();
            // A text object without a size takes the page's font size.
            r.size = o.value("size").toDouble(page.fontSize);
            r.bold = o.value("bold").toBool();
            r.align = o.value("align").toString(r.align);
            r.format = o.value("format").toString();
            r.dataset = o.value("dataset").toString();
            r.xField = o.value("xfield").toString();
            r.xMin = o.value("xmin").toString();
            r.xMax = o.value("xmax").toString();
            r.leftMin = o.value("leftmin").toString();
            r.leftMax = o.value("leftmax").toString();
            r.rightMin = o.value("rightmin").toString();
            r.rightMax = o.value("rightmax").toString();
            r.xUnit = o.value("xunit").toString();
            r.leftTitle = o.value("lefttitle").toString();
            r.rightTitle = o.value("righttitle").toString();
            r.bottomTitle = o.value("bottomtitle").toString();
            for (const QJsonValue &sv : o.value("series").toArray()) {
                const QJsonObject so = sv.toObject();
                ChartSeries s;
                s.kind = so.value("kind").toString(s.kind);
                s.field = so.value("field").toString();
                s.title = so.value("title").toString();
                // A missing colour means black; a text QColor cannot parse gives an invalid
                // colour.
                s.color = QColor(so.value("color").toString(QStringLiteral("#000000")));
                s.rightAxis = so.value("axis").toString() == QLatin1String("right");
                s.stairs = so.value("stairs").toBool();
                r.series.append(s);
            }
            b.objects.append(r);
        }
        bands.append(b);
    }
    // Members are assigned only after everything is parsed. FileName is left alone and RawText is
    // cleared, since the text is now a template.
    Page = page;
    Vars = vars;
    Bands = bands;
    RawText.clear();
    DataSetNames.clear();
    for (const QJsonValue &d : root.value("datasets").toArray())
        DataSetNames << d.toString();
    return true;
}

DBDataset *Report::findDataSet(const QString &userName) const
{
    // Only names listed in the template's DataSetNames are visible, in any letter case; a
    // registered dataset the template does not list is never returned.
    if (!DataSetNames.contains(userName, Qt::CaseInsensitive))
        return nullptr;
    // The first registered dataset whose UserName matches wins.
    for (DBDataset *d : DBDataset::all())
        if (SameText(d->UserName, userName))
            return d;
    return nullptr;
}

QList<DBDataset *> Report::dataSets() const
{
    QList<DBDataset *> list;
    // Keeps template order and skips names that do not resolve; a name listed twice gives the
    // dataset twice.
    for (const QString &n : DataSetNames)
        if (DBDataset *d = findDataSet(n))
            list << d;
    return list;
}

// ---- Expressions ----

QString Report::evaluate(const QString &expression, const QString &format) const
{
    // Matches Name."Field" or Name.<expression>. For Messung.<Feld>, the inner expression Feld is
    // evaluated first (for instance as a variable), and its result names the field.
    static const QRegularExpression feld(QStringLiteral(R"re(^\s*(\w+)\s*\.\s*(?:"([^"]*)"|<([^>]*)>)\s*$)re"));
    const QRegularExpressionMatch m = feld.match(expression);
    if (m.hasMatch()) {
        DBDataset *d = findDataSet(m.captured(1));
        // An unknown dataset, or one without a view, is not an error: the expression falls through
        // to the variable lookup and usually comes back bracketed.
        if (d && d->dataSet()) {
            QString name = m.captured(2);
            if (m.capturedLength(3) > 0)
                name = evaluate(m.captured(3));
            // A known but closed dataset gives an empty string.
            if (!d->dataSet()->isActive())
                return QString();
            // The format applies only to dataset fields; the recursive call for the field name and
            // every variable below ignore it.
            return format.isEmpty() ? d->dataSet()->text(name) : d->dataSet()->formatted(name, format);
        }
    }
    if (expression == QLatin1String("Date"))
        return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const int i = Vars.indexOf(expression.trimmed());
    if (i < 0 || Vars.at(i).isCategory())
        return QLatin1Char('[') + expression + QLatin1Char(']');
    const QVariant &v = Vars.at(i).value;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return zahl(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default: {
        const QString t = v.toString();
        // Only the outer single quotes are removed: a value 'abc' prints as abc.
        if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
            return t.mid(1, t.size() - 2);
        return t;
    }
    }
}

QString Report::expandText(const QString &text, const QString &format) const
{
    QString out;
    int i = 0;
    // The first ']' after a '[' closes it, so brackets do not nest: "[a[b]" evaluates "a[b". An
    // unmatched '[' and the rest after it are copied as they are, so "von [B" stays unchanged.
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        if (open < 0)
            break;
        const int close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        out += text.mid(i, open - i);
        out += evaluate(text.mid(open + 1, close - open - 1), format);
        i = close + 1;
    }
    out += text.mid(i);
    return out;
}

// ---- Preparing ----

namespace {
QPageSize pageSizeOf(const PageSettings &p)
{
    // Paper names are compared case-insensitively; any other name, the empty one included, gives
    // A4.
    if (p.paper.compare(QLatin1String("A3"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::A3);
    if (p.paper.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::A5);
    if (p.paper.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::Letter);
    return QPageSize(QPageSize::A4);
}
}  // namespace

void Report::prepare()
{
    // Clearing first means a throw below leaves no stale pages behind.
    pages_.clear();
    QList<DBDataset *> opened;
    // Datasets the template uses: opened when needed, closed again afterwards when asked to.
    for (const QString &n : DataSetNames) {
        DBDataset *d = findDataSet(n);
        // Unlike evaluate, a listed dataset that cannot be resolved stops preparation.
        if (!d || !d->dataSet())
            throw std::runtime_error("Datensatz nicht gefunden: " + n.toStdString());
        // A closed dataset without OpenDataSource, or not Enabled, stays closed; its masterdata
        // bands and charts then get no rows.
        if (!d->dataSet()->isActive() && d->OpenDataSource && d->Enabled) {
            d->dataSet()->open();
            opened << d;
        }
    }
    // The destructor runs when prepare returns and also when layoutPages throws. It closes each of
    // the template's datasets that has CloseDataSource set and is active at that moment.
    struct Closer {
        QList<DBDataset *> list;
        ~Closer()
        {
            for (DBDataset *d : list)
                if (d->CloseDataSource && d->dataSet() && d->dataSet()->isActive())
                    d->dataSet()->close();
        }
    } closer{dataSets()};
    layoutPages();
}

void Report::layoutPages()
{
    // All layout is in millimetres; landscape swaps width and height.
    QSizeF size = pageSizeOf(Page).size(QPageSize::Millimeter);
    if (Page.landscape)
        size.transpose();

    const double left = Page.margins[0], top = Page.margins[1];
    const double bottom = size.height() - Page.margins[3];
    double footer = 0;
    // Space for all page footers together is reserved at the bottom of every page.
    for (const Band &b : Bands)
        if (b.type == QLatin1String("pagefooter"))
            footer += b.height;

    QList<PreparedPage> pages;
    double y = top;
    int pageNo = 0;

    // Places one band at the cursor; its objects read the datasets' current rows.
    std::function<void(const Band &)> place;
    auto beginPage = [&] {
        // The page is appended before headers are placed, because place writes into pages.last();
        // pageNo is raised first so [Page#] in a header gets the new number.
        pages.append(PreparedPage{});
        ++pageNo;
        y = top;
        for (const Band &b : Bands)
            if (b.type == QLatin1String("pageheader"))
                place(b);
    };
    auto endPage = [&] {
        // Footers stack downward from the reserved area in template order. With bottom 287 and
        // footers of 5 and 10, footer is 15, so they sit at 272 and 277. The flow cursor is saved
        // and restored around them.
        double fy = bottom - footer;
        for (const Band &b : Bands)
            if (b.type == QLatin1String("pagefooter")) {
                const double saved = y;
                y = fy;
                place(b);
                fy = y;
                y = saved;
            }
    };
    place = [&](const Band &b) {
        PreparedPage &pg = pages.last();
        for (const ReportObject &o : b.objects) {
            // Object positions are relative to the band; the left margin and the cursor turn them
            // into page positions.
            const QRectF r = o.rect.translated(left, y);
            if (o.kind == QLatin1String("line")) {
                PreparedItem it;
                it.kind = PreparedItem::Line;
                it.rect = r;
                pg.append(it);
            } else if (o.kind == QLatin1String("chart")) {
                layoutChart(pg, o, r);
            } else {
                PreparedItem it;
                it.rect = r;
                QString t = o.text;
                // Page placeholders are replaced in any letter case before expandText, so they
                // never reach evaluate.
                t.replace(QLatin1String("[Page#]"), QString::number(pageNo), Qt::CaseInsensitive);
                t.replace(QLatin1String("[TotalPages#]"), kTotalPages, Qt::CaseInsensitive);
                it.text = expandText(t, o.format);
                it.size = o.size;
                it.bold = o.bold;
                it.align = alignOf(o.align);
                pg.append(it);
            }
        }
        y += b.height;
    };
    // The heading of the master data being printed: repeated at the top of every new page.
    const Band *kopf = nullptr;
    auto neueSeite = [&](double hoehe) {
        // Breaks only when the band does not fit and the page already holds flowing content, so a
        // band taller than the free area is placed anyway. With bottom 287, footer 15, y 265 and a
        // band of 10, 275 > 272 starts a new page. The 1e-9 absorbs rounding.
        if (y + hoehe > bottom - footer + 1e-9 && y > top + 1e-9) {
            endPage();
            beginPage();
            return true;
        }
        return false;
    };
    auto placeFlowing = [&](const Band &b) {
        // After a break, the heading in kopf is repeated at the top of the new page before the
        // row.
        if (neueSeite(b.height) && kopf)
            place(*kopf);
        place(b);
    };

    beginPage();
    for (int i = 0; i < Bands.size(); ++i) {
        const Band &b = Bands.at(i);
        if (b.type == QLatin1String("pageheader") || b.type == QLatin1String("pagefooter"))
            continue;
        if (b.type == QLatin1String("header")) {
            // A heading stays together with the first row that follows it.
            const bool daten = i + 1 < Bands.size() && Bands.at(i + 1).type == QLatin1String("masterdata");
            // Asks for room for the heading plus one row of the masterdata band right after it.
            neueSeite(b.height + (daten ? Bands.at(i + 1).height : 0));
            place(b);
            kopf = daten ? &b : nullptr;
            continue;
        }
        if (b.type == QLatin1String("masterdata") && !b.dataset.isEmpty()) {
            DBDataset *d = findDataSet(b.dataset);
            DataSet *ds = d ? d->dataSet() : nullptr;
            if (ds && ds->isActive()) {
                // The band is placed once per row, and each placement reads that row. The cursor
                // then goes back to the first row for later bands and charts.
                for (ds->first(); !ds->eof(); ds->next())
                    placeFlowing(b);
                ds->first();
            }
        } else {
            // Masterdata without a dataset name is placed once, like any other flowing band.
            placeFlowing(b);
        }
        // Only the masterdata band right after a heading repeats it.
        kopf = nullptr;
    }
    endPage();

    // The page count is known only now, so the marker is replaced on every page in one pass.
    const QString total = QString::number(pages.size());
    for (PreparedPage &pg : pages)
        for (PreparedItem &it : pg)
            it.text.replace(kTotalPages, total);
    pages_ = pages;
}

void Report::layoutChart(PreparedPage &pg, const ReportObject &o, const QRectF &r) const
{
    PreparedItem frame;
    frame.kind = PreparedItem::Rect;
    frame.rect = r;
    // The frame covers the whole object rectangle; axes and curves sit inside the inset plot area.
    pg.append(frame);

    // The rows: X and one value per series (NaN where a value is missing).
    DBDataset *d = findDataSet(o.dataset);
    DataSet *ds = d ? d->dataSet() : nullptr;
    QList<double> xs;
    QList<QList<double>> ys(o.series.size());
    QStringList fields;
    for (const ChartSeries &s : o.series) {
        QString f = s.field;
        // A field written as <expression> is evaluated once for the whole chart, before the rows
        // are read.
        if (f.startsWith(QLatin1Char('<')) && f.endsWith(QLatin1Char('>')))
            f = evaluate(f.mid(1, f.size() - 2));
        fields << f;
    }
    if (ds && ds->isActive()) {
        for (ds->first(); !ds->eof(); ds->next()) {
            double x = 0;
            // A row whose X field is not a number is left out for every series.
            if (!ds->number(o.xField, &x))
                continue;
            xs << x;
            for (int k = 0; k < fields.size(); ++k) {
                double v = std::numeric_limits<double>::quiet_NaN();
                ds->number(fields.at(k), &v);
                ys[k] << v;
            }
        }
        // The cursor goes back to the first row so that later bands start there.
        ds->first();
    }
    const bool stunden = o.xUnit.compare(QLatin1String("hours"), Qt::CaseInsensitive) == 0;
    // The bottom axis's ends where given (in the X field's unit), else the data's.
    double xMin = 0, xMax = 0;
    const bool mitXMin = !o.xMin.isEmpty() && alsZahl(expandText(o.xMin), &xMin) && std::isfinite(xMin);
    const bool mitXMax = !o.xMax.isEmpty() && alsZahl(expandText(o.xMax), &xMax) && std::isfinite(xMax);
    // X values are taken as days and turned into hours since the smallest X. For example, 45000.25
    // and 45000.5 become 0 and 6. Given ends are shifted by the same t0.
    if (stunden) {
        const double t0 = !xs.isEmpty() ? *std::min_element(xs.begin(), xs.end()) : mitXMin ? xMin : 0;
        for (double &x : xs)
            x = (x - t0) * 24;
        xMin = (xMin - t0) * 24;
        xMax = (xMax - t0) * 24;
    }

    // Ranges as the screen chart's axes (see the header): the given ends, the screen's ends for a
    // maximum alone, or the data's.
    auto range = [&](bool right, const QString &minExpr, const QString &maxExpr, double *lo, double *hi) {
        *lo = 0;
        *hi = 0;
        // lo and hi start at 0, so the data range always includes zero.
        for (int k = 0; k < o.series.size(); ++k)
            if (o.series.at(k).rightAxis == right)
                for (double v : ys.at(k))
                    if (!std::isnan(v)) {
                        *lo = std::min(*lo, v);
                        *hi = std::max(*hi, v);
                    }
        double m = 0, n = 0;
        const bool mitMax = !maxExpr.isEmpty() && alsZahl(expandText(maxExpr), &m) && std::isfinite(m);
        const bool mitMin = !minExpr.isEmpty() && alsZahl(expandText(minExpr), &n) && std::isfinite(n);
        // A maximum alone gives a right axis from 0 and a left axis from −max/10: leftmax 100
        // gives −10..100. A minimum alone keeps the data's top unless the minimum is higher.
        if (mitMax) {
            *hi = m;
            *lo = mitMin ? n : right ? 0 : -m / 10;
        } else if (mitMin) {
            *lo = n;
            *hi = std::max(*hi, n);
        }
        // Reversed ends are swapped and equal ends are widened by one, so all-zero data gives 0..1
        // and yVon never divides by zero.
        if (*hi < *lo)
            std::swap(*lo, *hi);
        if (*hi <= *lo)
            *hi = *lo + 1;
    };
    double l0, l1, r0, r1;
    range(false, o.leftMin, o.leftMax, &l0, &l1);
    range(true, o.rightMin, o.rightMax, &r0, &r1);
    // Without given ends and without data, the X axis spans 0..1.
    double x0 = mitXMin ? xMin : xs.isEmpty() ? 0 : *std::min_element(xs.begin(), xs.end());
    double x1 = mitXMax ? xMax : xs.isEmpty() ? 1 : *std::max_element(xs.begin(), xs.end());
    if (x1 < x0)
        std::swap(x0, x1);
    if (x1 <= x0)
        x1 = x0 + 1;

    // Labels under the X axis appear only for hours or a bottom title, and only then does the plot
    // leave 10 mm below instead of 3.
    const bool unten = stunden || !o.bottomTitle.isEmpty();
    // 14 mm on each side leaves room for tick labels; 6 mm on top leaves room for the axis titles.
    const QRectF plot = r.adjusted(14, 6, -14, unten ? -10 : -3);
    auto text = [&](const QRectF &rr, const QString &t, Qt::Alignment a, const QColor &farbe = Qt::black) {
        PreparedItem it;
        it.rect = rr;
        it.text = t;
        it.size = 7;
        it.align = a;
        it.color = farbe;
        pg.append(it);
    };
    auto linie = [&](QPointF a, QPointF b, const QColor &farbe = Qt::black) {
        PreparedItem it;
        it.kind = PreparedItem::Line;
        it.rect = QRectF(a, b);
        it.color = farbe;
        pg.append(it);
    };
    // Ticks at 1, 2, 2.5 or 5 times a power of ten, about six to an axis.
    auto ticks = [](double lo, double hi) {
        QList<double> t;
        // For −10..100 the raw step is 18.3 and the decade is 10; 1×10 is too small, so the step
        // is 20 and the ticks are 0, 20, …, 100.
        const double roh = (hi - lo) / 6;
        if (!(roh > 0) || !std::isfinite(roh))
            return t;
        const double dekade = std::pow(10.0, std::floor(std::log10(roh)));
        double schritt = 10 * dekade;
        for (double m : {1.0, 2.0, 2.5, 5.0})
            if (m * dekade >= roh) {
                schritt = m * dekade;
                break;
            }
        // The 1e-9 keeps a bound that sits exactly on a step from being skipped; the loop stops
        // after 100 ticks at most.
        const double erster = std::ceil(lo / schritt - 1e-9);
        for (int i = 0; i < 100; ++i) {
            double v = (erster + i) * schritt;
            if (v > hi + schritt * 1e-9)
                break;
            // A tick within rounding of zero is set to exactly 0, so zahl prints 0 and not a tiny
            // exponent.
            if (std::fabs(v) < schritt * 1e-9)
                v = 0;
            t << v;
        }
        return t;
    };
    // Maps lo to the plot's bottom and hi to its top.
    auto yVon = [&](double v, double lo, double hi) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    const QColor gitter(200, 200, 200);
    // Grid lines come only from the left axis; its ticks are drawn even when every series uses the
    // right one.
    for (double v : ticks(l0, l1)) {
        const double y = yVon(v, l0, l1);
        linie(QPointF(plot.left(), y), QPointF(plot.right(), y), gitter);
        linie(QPointF(plot.left() - 1.5, y), QPointF(plot.left(), y));
        text(QRectF(r.left() + 0.5, y - 2, plot.left() - r.left() - 2.5, 4), zahl(v), Qt::AlignRight | Qt::AlignVCenter);
    }
    // The right axis gets ticks only when at least one series is on it.
    if (o.series.size() > 0 && std::any_of(o.series.begin(), o.series.end(), [](const ChartSeries &s) { return s.rightAxis; }))
        for (double v : ticks(r0, r1)) {
            const double y = yVon(v, r0, r1);
            linie(QPointF(plot.right(), y), QPointF(plot.right() + 1.5, y));
            text(QRectF(plot.right() + 2, y - 2, r.right() - plot.right() - 2.5, 4), zahl(v), Qt::AlignLeft | Qt::AlignVCenter);
        }
    if (unten)
        for (double v : ticks(x0, x1)) {
            const double x = plot.left() + (v - x0) / (x1 - x0) * plot.width();
            linie(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 1.5));
            text(QRectF(x - 8, plot.bottom() + 1.5, 16, 3.5), zahl(v), Qt::AlignHCenter | Qt::AlignVCenter);
        }
    linie(plot.topLeft(), plot.bottomLeft());
    linie(plot.topRight(), plot.bottomRight());
    linie(plot.bottomLeft(), plot.bottomRight());
    if (!o.leftTitle.isEmpty())
        text(QRectF(r.left() + 0.5, r.top() + 0.5, 20, 4), o.leftTitle, Qt::AlignLeft | Qt::AlignVCenter);
    if (!o.rightTitle.isEmpty())
        text(QRectF(r.right() - 20.5, r.top() + 0.5, 20, 4), o.rightTitle, Qt::AlignRight | Qt::AlignVCenter);
    if (!o.bottomTitle.isEmpty())
        text(QRectF(plot.center().x() - 10, plot.bottom() + 5.5, 20, 4), o.bottomTitle, Qt::AlignHCenter | Qt::AlignVCenter);

    // The curves, cut off at the plot's edges; far-off values are kept within a bound far
    // outside the plot so that the painter gets sane coordinates.
    const double grenze = 1000 * std::max(1.0, plot.height());
    for (int k = 0; k < o.series.size(); ++k) {
        const ChartSeries &s = o.series.at(k);
        // An unregistered kind gets no curve and no legend line, but its slot k is still counted,
        // so the legend leaves a gap.
        if (!seriesKindRegistered(s.kind))
            continue;
        const double lo = s.rightAxis ? r0 : l0, hi = s.rightAxis ? r1 : l1;
        PreparedItem line;
        line.kind = PreparedItem::Polyline;
        line.color = s.color;
        line.clip = plot;
        for (int i = 0; i < xs.size(); ++i) {
            const double v = ys.at(k).at(i);
            // A missing value skips the point; the curve joins its neighbours directly.
            if (std::isnan(v))
                continue;
            const double px = std::clamp(plot.left() + (xs.at(i) - x0) / (x1 - x0) * plot.width(),
                                         plot.left() - 1000 * std::max(1.0, plot.width()),
                                         plot.right() + 1000 * std::max(1.0, plot.width()));
            const double py = std::clamp(yVon(v, lo, hi), plot.top() - grenze, plot.bottom() + grenze);
            // A step holds the previous value up to this row's time.
            if (s.stairs && !line.points.isEmpty() && line.points.last().y() != py)
                line.points << QPointF(px, line.points.last().y());
            line.points << QPointF(px, py);
        }
        pg.append(line);
        // Legend lines stack 4 mm apart at the plot's top right, in each series' colour.
        text(QRectF(plot.right() - 30, plot.top() + 1 + 4 * k, 29, 4), s.title, Qt::AlignRight | Qt::AlignVCenter, s.color);
    }
}

// ---- Output ----

void Report::renderPage(QPainter &painter, QPagedPaintDevice *device, int i) const
{
    // An index outside the prepared pages draws nothing.
    if (i < 0 || i >= pages_.size())
        return;
    // Millimetres become device pixels: at 300 dpi, k ≈ 11.81, so 10 mm is about 118 px. The X
    // resolution is used for both axes.
    const double k = device->logicalDpiX() / 25.4;
    auto px = [k](const QRectF &r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
    for (const PreparedItem &it : pages_.at(i)) {
        QPen pen(it.color);
        // Lines are 0.2 mm wide but never under one pixel.
        pen.setWidthF(std::max(1.0, 0.2 * k));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (it.kind) {
        case PreparedItem::Text: {
            QFont f(Page.fontFamily);
            // Sizes are in points; a size of zero or less falls back to 10.
            f.setPointSizeF(it.size > 0 ? it.size : 10);
            f.setBold(it.bold);
            painter.setFont(f);
            painter.drawText(px(it.rect), static_cast<int>(it.align) | Qt::TextWordWrap, it.text);
            break;
        }
        case PreparedItem::Line:
            // Line items keep their two end points as the rectangle's corners, so the line runs
            // from top-left to bottom-right as stored.
            painter.drawLine(QLineF(it.rect.topLeft() * k, it.rect.bottomRight() * k));
            break;
        case PreparedItem::Rect:
            painter.drawRect(px(it.rect));
            break;
        case PreparedItem::Polyline: {
            QPolygonF poly;
            for (const QPointF &p : it.points)
                poly << p * k;
            // The clip is saved and restored so that it does not reach the items drawn after the
            // curve.
            painter.save();
            if (!it.clip.isEmpty())
                painter.setClipRect(px(it.clip));
            painter.drawPolyline(poly);
            painter.restore();
            break;
        }
        }
    }
}

void Report::print(QPrinter *printer) const
{
    // Full page and zero margins put painter coordinates at the sheet's corner, matching the
    // millimetres from layoutPages.
    printer->setFullPage(true);
    printer->setPageSize(pageSizeOf(Page));
    printer->setPageOrientation(Page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter(printer);
    // Draws the pages already in pages_ without preparing again.
    for (int i = 0; i < pages_.size(); ++i) {
        if (i > 0)
            printer->newPage();
        renderPage(painter, printer, i);
    }
}

bool Report::exportPdf(const QString &fileName, QString *reason) const
{
    // Written beside the target, every write checked, and put in its place only when complete;
    // a PDF is handed on: it gets the permissions of a new file.
    platform::WholeFileWriter file(fileName, platform::FilePermissions::OfNewFile);
    bool ok = file.open();
    if (ok) {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setPageSize(pageSizeOf(Page));
        writer.setPageOrientation(Page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setCreator(QStringLiteral("RERI"));
        QPainter painter;
        // A failed begin skips the pages; end is still called, and its result counts too.
        ok = painter.begin(&writer);
        for (int i = 0; ok && i < pages_.size(); ++i) {
            if (i > 0)
                writer.newPage();
            renderPage(painter, &writer, i);
        }
        ok = painter.end() && ok;
    }
    // The writer does not look at the device's answers: the device noted every failed write.
    if (ok && file.commit())
        return true;
    // On any failure the partly written file is dropped. The reason is the file's own error, or
    // else a generic write-error text.
    file.cancelWriting();
    if (reason)
        *reason = file.error() != QFileDevice::NoError ? file.errorText() : platform::fileErrorText(QFileDevice::WriteError);
    return false;
}

void Report::showReport()
{
    // prepare runs before the dialog opens, so a dataset that cannot be resolved throws out of
    // here without any preview.
    prepare();
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer);
    dialog.setObjectName(QStringLiteral("frxPreview"));
    dialog.setWindowTitle(QStringLiteral("Vorschau"));
    // Each repaint of the preview calls print on the same prepared pages.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter *p) { print(p); });
    // The PDF button is added only when the dialog has a toolbar to put it on.
    if (QToolBar *bar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = bar->addAction(QStringLiteral("PDF"));
        pdf->setObjectName(QStringLiteral("PdfExport"));
        pdf->setToolTip(QStringLiteral("Als PDF speichern"));
        connect(pdf, &QAction::triggered, &dialog, [this, &dialog] {
            // The suggested name is the template's file name without its folder and last
            // extension; a report without a file name suggests just ".pdf".
            QString name = QFileInfo(FileName).completeBaseName();
            const QString file = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Als PDF speichern"),
                                                              name + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
            QString grund;
            // A cancelled file dialog returns an empty name, and nothing is written.
            if (!file.isEmpty() && !exportPdf(file, &grund))
                platform::showMessage(QStringLiteral("Datei kann nicht geschrieben werden: ") + file +
                                          QStringLiteral("<BR>") + grund,
                                      platform::MsgIcon::Critical);
        });
    }
    dialog.exec();
}

}  // namespace report
