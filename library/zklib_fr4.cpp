/*
 * Runs report templates in a preview or a designer, fed with the program's datasets and variables.
 * The report module TFr4 owns one report and one designer and is reached through the global Fr4,
 * which GetReportModule creates on demand under the application. Each Preview, DesignExisting or
 * DesignNew first points the report at its settings file, binds the datasets of all top-level
 * windows and data modules, and publishes the variables. The free functions turn a name into its
 * ".fr3" file, ask before creating a missing template and return false instead of throwing.
 */
#include "zklib_fr4.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "platform/msgbox.h"
#include "zklib_delay.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_str.h"

TFr4 *Fr4 = nullptr;

// Orders by the ASCII upper-case names, so "a.x" and "A.X" compare equal; negative, zero or
// positive like QString::compare.
int CompareVarItems(const TVarItem *a, const TVarItem *b)
{
    return UpperAscii(a->Name).compare(UpperAscii(b->Name));
}

TFr4::TFr4(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("Fr4"));
    frxRep = new report::Report(this);
    frxRep->setObjectName(QStringLiteral("frxRep"));
    frxRep->ShowProgress = false;
    frxRep->StoreInDFM = false;
    frxRep->DotMatrixReport = false;
    frxDesigner = new report::Designer(this);
    frxDesigner->setObjectName(QStringLiteral("frxDesigner"));
    DataModuleCreate();
}

TFr4::~TFr4() { DataModuleDestroy(); }

// Fr4 names the newest module; the destructor clears it only while it still names this one.
void TFr4::DataModuleCreate() { Fr4 = this; }

void TFr4::DataModuleDestroy()
{
    // Deletes the module's DBDataset children from the last created to the first, ignoring any
    // failure.
    const QObjectList kinder = children();
    for (auto it = kinder.crbegin(); it != kinder.crend(); ++it) {
        try {
            if (auto *d = qobject_cast<report::DBDataset *>(*it))
                delete d;
        } catch (...) {
        }
    }
    if (Fr4 == this)
        Fr4 = nullptr;
}

void TFr4::setIniFile() { frxRep->IniFile = Configpath + QStringLiteral("/frxrep.ini"); }

// ---- Datasets ----

report::DBDataset *TFr4::reusable(const QString &name, QObject *owner)
{
    // A dataset the report already knows by its user name (case ignored) wins over one found among
    // the owner's children by its object name name + "ds" (case kept).
    for (report::DBDataset *d : frxRep->dataSets())
        if (SameText(d->UserName, name))
            return d;
    const QString dsName = name + QStringLiteral("ds");
    for (QObject *c : owner->children())
        if (auto *d = qobject_cast<report::DBDataset *>(c); d && c->objectName() == dsName)
            return d;
    return nullptr;
}

void TFr4::bindWindowDataSet(QObject *window, QObject *dataset)
{
    const QString name = dataset->objectName();
    report::DBDataset *neu = nullptr;
    try {
        report::DBDataset *d = reusable(name, window);
        // Only a wrapper created here is deleted when binding fails; a reused one stays as it is.
        if (!d)
            d = neu = new report::DBDataset(window);
        d->setDataSet(dataset);
        d->setObjectName(name + QStringLiteral("ds"));
        d->UserName = name;
        // The report closes the dataset after use only when it was closed at binding time.
        d->CloseDataSource = !d->dataSet()->isActive();
    } catch (...) {
        delete neu;
    }
}

void TFr4::bindModuleDataSet(QObject *dataset)
{
    const QString name = dataset->objectName();
    // Unlike the window case, a failure while setting up the wrapper is ignored and the wrapper
    // kept, owned by the module.
    report::DBDataset *d = reusable(name, this);   // a failure here ends the whole operation
    if (!d)
        d = new report::DBDataset(this);
    try {
        d->setDataSet(dataset);
        d->setObjectName(name + QStringLiteral("ds"));
        d->UserName = name;
        d->OpenDataSource = true;
        d->CloseDataSource = !d->dataSet()->isActive();
        d->Enabled = true;
    } catch (...) {
    }
}

namespace {
// The named datasets among an object's descendants, in creation order.
QList<QObject *> benannteDatensaetze(QObject *besitzer)
{
    QList<QObject *> list;
    for (QObject *c : besitzer->findChildren<QObject *>()) {
        // Searches all descendants, not only direct children; existing wrappers and unnamed
        // objects are left out.
        if (c->objectName().isEmpty() || qobject_cast<report::DBDataset *>(c))
            continue;
        if (report::adaptDataSet(c))
            list << c;
    }
    return list;
}
}  // namespace

void TFr4::RegisterDataSets()
{
    // The first failure ends the binding of the remaining datasets without a message.
    try {
        for (QWidget *w : QApplication::topLevelWidgets())
            for (QObject *ds : benannteDatensaetze(w))
                bindWindowDataSet(w, ds);
        for (QObject *ds : report::moduleDataSets())
            if (ds && !ds->objectName().isEmpty() && report::adaptDataSet(ds))
                bindModuleDataSet(ds);
    } catch (...) {
    }
}

void TFr4::PrepareData()
{
    RegisterDataSets();
    for (const char *kind : {"line", "bar", "horizbar", "area", "point", "pie", "fastline", "horizline", "horizarea"})
        report::registerSeriesKind(QString::fromLatin1(kind));
}

// ---- Variables ----

void TFr4::AddVarItem(QString name, const QVariant &value, QList<TVarItem *> &list)
{
    // A name without a point gets the program's name as category: "Menge" becomes Programmname +
    // ".Menge".
    if (!name.contains(QLatin1Char('.')))
        name = Programmname + QLatin1Char('.') + name;
    // A duplicate (case ignored) keeps the first name and takes the later value.
    for (TVarItem *item : list) {
        if (SameText(item->Name, name)) {
            item->Value = value;
            return;
        }
    }
    list.append(new TVarItem{name, value});
}

void TFr4::PublishVariables()
{
    QList<TVarItem *> list;
    // Frees the items on every return, also when publishing throws.
    struct Freigabe {
        QList<TVarItem *> &l;
        ~Freigabe() { qDeleteAll(l); }
    } freigabe{list};

    // Walked from the last stored variable to the first: of store entries "A.x"=1 and "a.X"=2, the
    // item is named "a.X" and holds 1.
    const std::vector<NamedVariable> &store = Variables();
    for (auto it = store.crbegin(); it != store.crend(); ++it)
        AddVarItem(it->name, it->var.Value, list);
    std::stable_sort(list.begin(), list.end(), [](const TVarItem *a, const TVarItem *b) { return CompareVarItems(a, b) < 0; });

    QString vorherige;
    for (const TVarItem *item : list) {
        const QString kategorie = item->Name.left(item->Name.indexOf(QLatin1Char('.')));
        if (kategorie != vorherige) {
            // A category gets a heading entry, a space before its name with an empty value, each
            // time the sorted list moves to another category.
            frxRep->Vars.set(QLatin1Char(' ') + kategorie, QString());
            vorherige = kategorie;
        }
        QVariant wert = item->Value;
        // Texts are wrapped in single quotes before they reach the report's variables.
        if (wert.typeId() == QMetaType::QString || wert.typeId() == QMetaType::QByteArray)
            wert = QStringLiteral("'") + wert.toString() + QStringLiteral("'");
        const int i = frxRep->Vars.indexOf(item->Name);
        if (i >= 0) {
            // Renaming an existing entry carries over the spelling of the item's name.
            frxRep->Vars.rename(i, item->Name);
            frxRep->Vars.setValue(i, wert);
        } else {
            frxRep->Vars.addToCategory(kategorie, item->Name, wert);
        }
    }
}

// ---- Preview and designer ----

namespace {
// The engine's message on a template or report that cannot be used: the German reason.
void meldeFehler(const QString &text)
{
    try {
        platform::showMessage(text, platform::MsgIcon::Warning);
    } catch (...) {
    }
}
}  // namespace

bool TFr4::Preview(QString name)
{
    try {
        setIniFile();
        PrepareData();
        QString fehler;
        // On a load failure the engine's reason is shown and nothing is published or shown.
        if (!frxRep->loadFromFile(name, &fehler)) {
            meldeFehler(fehler);
            return false;
        }
        PublishVariables();
        frxRep->showReport();
        return true;
    } catch (const std::exception &e) {
        meldeFehler(QStringLiteral("Der Report %1 kann nicht angezeigt werden: %2").arg(name, QString::fromUtf8(e.what())));
        return false;
    } catch (...) {
        return false;
    }
}

// The designer on the report as prepared; the report is emptied afterwards, also after a
// failure.
bool TFr4::runDesigner()
{
    bool ok = true;
    try {
        report::designReport(*frxRep, *frxDesigner);
    } catch (...) {
        ok = false;
    }
    // Emptied after the designer closes, also when it failed.
    frxRep->clear();
    return ok;
}

bool TFr4::DesignExisting(QString name)
{
    try {
        setIniFile();
        PrepareData();
        QString fehler;
        // With FileName set after a failed load the designer still opens; the failure was reported
        // already.
        if (!frxRep->loadFromFile(name, &fehler)) {
            meldeFehler(fehler);
            // A file that is no template opens as its text, for repair (an empty one as a new
            // template); one that cannot be read does not open.
            if (frxRep->FileName.isEmpty())
                return false;
        }
        PublishVariables();
    } catch (...) {
        return false;
    }
    return runDesigner();
}

bool TFr4::DesignNew(QString name)
{
    try {
        setIniFile();
        // Set before the data is prepared so the designer saves the new template under this name.
        frxRep->FileName = name;
        PrepareData();
        PublishVariables();
    } catch (...) {
        return false;
    }
    return runDesigner();
}

// ---- Free functions ----

void GetReportModule()
{
    if (!Fr4)
        new TFr4(qApp);
}

bool FindReportFile(QString &name)
{
    try {
        name = ExpandMacros(name);
        // The extension follows the last point after the last path delimiter.
        const qsizetype trenner = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        // Only a point after the last slash or backslash starts an extension: "C:\a.b\list"
        // becomes "C:\a.b\list.fr3", "C:\rep\list.txt" becomes "C:\rep\list.fr3".
        const qsizetype punkt = name.lastIndexOf(QLatin1Char('.'));
        if (punkt > trenner)
            name.truncate(punkt);
        name += QStringLiteral(".fr3");
        // The caller's name holds the expanded ".fr3" name also when false is returned.
        return QFileInfo(name).isFile();
    } catch (...) {
        return false;
    }
}

bool ShowReportFile(QString name)
{
    if (!FindReportFile(name))
        return false;
    GetReportModule();
    return Fr4->Preview(name);
}

bool DesignReportFile(QString name, bool ask)
{
    if (FindReportFile(name)) {
        GetReportModule();
        return Fr4->DesignExisting(name);
    }
    if (!ask)
        return false;
    // The question and the new template use the expanded ".fr3" name that FindReportFile left in
    // name.
    const QString frage = Translate(QStringLiteral("Report"), true) + QLatin1Char(' ') + name + QLatin1Char(' ') +
                          Translate(QStringLiteral("existiert nicht.<BR>Anlegen ?"), true);
    if (!AskQuestion(frage))
        return false;
    return CreateReportFile(name);
}

bool CreateReportFile(QString name)
{
    GetReportModule();
    return Fr4->DesignNew(name);
}
