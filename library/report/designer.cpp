/*
 * Keeps a table of default template texts per file name and runs a modal dialog that edits a
 * report as plain text. A report with no layout gets the table's default or the designer's page
 * defaults; the editor shows the report's text beside a tree of its variables and datasets, and
 * the edited text is parsed back into the report before each save or preview. gespeichert_ holds
 * the text last loaded or saved, and reject() compares against it to ask before unsaved changes
 * are dropped. The window geometry is read from and written to the report's INI file.
 */
#include "report/designer.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "platform/msgbox.h"
#include "report/report.h"

namespace report {

namespace {
QHash<QString, QByteArray> &neueVorlagen()
{
    // A function-local static, so the table exists on first use from anywhere.
    static QHash<QString, QByteArray> h;
    return h;
}
// "/x/Rechnung.fr3" and "RECHNUNG.FR3" both give the key "RECHNUNG.FR3", so folder and case do not
// matter.
QString vorlagenSchluessel(const QString &fileName) { return QFileInfo(fileName).fileName().toUpper(); }
}  // namespace

QHash<QString, QByteArray> setNewTemplateTexts(QHash<QString, QByteArray> texts)
{
    // Replaces the whole table and returns the old one, so a caller can put it back afterwards.
    return std::exchange(neueVorlagen(), std::move(texts));
}

void setNewTemplateText(const QString &fileName, const QByteArray &text)
{
    // An empty text removes the entry, since a missing key already yields an empty text, which the
    // dialog treats as no default.
    if (text.isEmpty())
        neueVorlagen().remove(vorlagenSchluessel(fileName));
    else
        neueVorlagen().insert(vorlagenSchluessel(fileName), text);
}

QByteArray newTemplateText(const QString &fileName) { return neueVorlagen().value(vorlagenSchluessel(fileName)); }

Designer::Designer(QObject *parent) : QObject(parent) {}

DesignerDialog::DesignerDialog(Report &report, const Designer &settings, QWidget *parent)
    : QDialog(parent), report_(report)
{
    setObjectName(QStringLiteral("frxDesignerForm"));
    setWindowTitle(QStringLiteral("Report bearbeiten - ") + (report.FileName.isEmpty() ? QStringLiteral("(neu)") : report.FileName));
    setModal(true);

    // A template file that is no template is opened as its text, for repair; an empty one as a
    // new template.
    const bool beschaedigt = !report.RawText.trimmed().isEmpty();
    // The default is used only for a report with no layout and no leftover raw text; a file with
    // raw text is shown as that text instead.
    const QByteArray vorgabe = !report.hasLayout() && !beschaedigt ? newTemplateText(report.FileName) : QByteArray();
    if (!vorgabe.isEmpty()) {
        // The layout of the template, with the variables already published to the report.
        const QString datei = report.FileName;
        // The file name and the published variables are kept before fromText, and the name is set
        // back after it.
        const Variables veroeffentlicht = report.Vars;
        report.fromText(vorgabe);
        report.FileName = datei;
        QString kategorie;
        // Walks the published list in order: a category entry sets the current category (its name
        // without the first character), a name the template has gets the published value, and any
        // other variable goes under the last category seen, the empty one before any category.
        for (const Variable &v : veroeffentlicht.items()) {
            const int i = report.Vars.indexOf(v.name);
            if (v.isCategory())
                kategorie = v.name.mid(1);
            if (i >= 0)
                report.Vars.setValue(i, v.value);
            else if (v.isCategory())
                report.Vars.set(v.name, v.value);
            else
                report.Vars.addToCategory(kategorie, v.name, v.value);
        }
    }
    if (!report.hasLayout() && !beschaedigt) {
        // A new template: the designer's page defaults and an empty title band.
        report.Page.paper = settings.DefaultPaperSize == 8 ? QStringLiteral("A3")
                            : settings.DefaultPaperSize == 11 ? QStringLiteral("A5")
                            : settings.DefaultPaperSize == 1 ? QStringLiteral("Letter")
                                                             : QStringLiteral("A4");
        report.Page.landscape = settings.DefaultLandscape;
        // Margin indexes 0 to 3 hold left, top, right and bottom.
        report.Page.margins[0] = settings.DefaultLeftMargin;
        report.Page.margins[1] = settings.DefaultTopMargin;
        report.Page.margins[2] = settings.DefaultRightMargin;
        report.Page.margins[3] = settings.DefaultBottomMargin;
        report.Page.fontFamily = settings.DefaultFontName;
        // The magnitude of the font height is scaled by 72/96: a height of -16 gives 12.
        report.Page.fontSize = std::abs(settings.DefaultFontHeight) * 72.0 / 96.0;
        Band title;
        title.type = QStringLiteral("title");
        title.height = 20;
        report.Bands << title;
    }

    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    Vorlagentext = new QPlainTextEdit(split);
    Vorlagentext->setObjectName(QStringLiteral("Vorlagentext"));
    Vorlagentext->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Raw text is shown as it is, otherwise the report's own text; both are read as UTF-8,
    // matching the toUtf8 in uebernehmen.
    Vorlagentext->setPlainText(QString::fromUtf8(beschaedigt ? report.RawText : report.toText()));
    // Taken from the editor after setPlainText, so an unchanged dialog compares equal in reject()
    // and closes without asking.
    gespeichert_ = Vorlagentext->toPlainText();
    Daten = new QTreeWidget(split);
    Daten->setObjectName(QStringLiteral("Daten"));
    Daten->setHeaderLabels({QStringLiteral("Daten"), QStringLiteral("Wert")});
    // The editor gets three parts of the width for each part of the data tree.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    layout->addWidget(new QLabel(QStringLiteral("Ausdrücke in eckigen Klammern: [Kategorie.Variable], [Datensatz.\"FELD\"], [Page#]"), this));

    auto *buttons = new QDialogButtonBox(this);
    auto *speichernBtn = buttons->addButton(QStringLiteral("&Speichern"), QDialogButtonBox::ActionRole);
    speichernBtn->setObjectName(QStringLiteral("Speichern"));
    auto *vorschauBtn = buttons->addButton(QStringLiteral("&Vorschau"), QDialogButtonBox::ActionRole);
    vorschauBtn->setObjectName(QStringLiteral("Vorschau"));
    auto *schliessenBtn = buttons->addButton(QStringLiteral("S&chließen"), QDialogButtonBox::RejectRole);
    schliessenBtn->setObjectName(QStringLiteral("Schliessen"));
    layout->addWidget(buttons);
    connect(speichernBtn, &QPushButton::clicked, this, [this] { speichern(); });
    connect(vorschauBtn, &QPushButton::clicked, this, [this] { vorschau(); });
    connect(schliessenBtn, &QPushButton::clicked, this, &QDialog::reject);

    datenFuellen();
    resize(1000, 700);
    // Geometry is restored only when the report names an INI file; the destructor writes it back
    // under the same key.
    if (!report.IniFile.isEmpty()) {
        QSettings ini(report.IniFile, QSettings::IniFormat);
        restoreGeometry(ini.value(QStringLiteral("Designer/Geometry")).toByteArray());
    }
}

DesignerDialog::~DesignerDialog()
{
    if (!report_.IniFile.isEmpty()) {
        QSettings ini(report_.IniFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Designer/Geometry"), saveGeometry());
    }
}

void DesignerDialog::datenFuellen()
{
    // Clears first, so a second call rebuilds the tree instead of adding to it.
    Daten->clear();
    auto *vars = new QTreeWidgetItem(Daten, {QStringLiteral("Variablen")});
    // Variables before the first category entry go straight under the Variablen node; each
    // category entry opens a node for the variables after it.
    QTreeWidgetItem *kategorie = vars;
    for (const Variable &v : report_.Vars.items()) {
        if (v.isCategory())
            kategorie = new QTreeWidgetItem(vars, {v.name.mid(1)});
        else
            new QTreeWidgetItem(kategorie, {v.name, v.value.toString()});
    }
    auto *sets = new QTreeWidgetItem(Daten, {QStringLiteral("Datensätze")});
    // A dataset without a data set is left out.
    for (DBDataset *d : DBDataset::all()) {
        if (!d->dataSet())
            continue;
        auto *item = new QTreeWidgetItem(sets, {d->UserName});
        for (const QString &f : d->dataSet()->fieldNames())
            new QTreeWidgetItem(item, {f});
    }
    vars->setExpanded(true);
    sets->setExpanded(true);
}

bool DesignerDialog::uebernehmen()
{
    const QString datei = report_.FileName;
    QString fehler;
    // Parses the editor's text into the report; the file name is set back after a successful parse
    // so saving goes to the same file.
    if (!report_.fromText(Vorlagentext->toPlainText().toUtf8(), &fehler)) {
        platform::showMessage(QStringLiteral("Die Vorlage ist fehlerhaft: ") + fehler, platform::MsgIcon::Warning);
        return false;
    }
    report_.FileName = datei;
    return true;
}

bool DesignerDialog::speichern()
{
    if (!uebernehmen())
        return false;
    // A report without a file name asks for one; cancelling the file dialog returns false, which
    // keeps reject() from closing.
    if (report_.FileName.isEmpty()) {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Report speichern"), QString(),
                                                          QStringLiteral("Report (*.fr3)"));
        if (name.isEmpty())
            return false;
        report_.FileName = name;
    }
    if (!report_.saveToFile(report_.FileName)) {
        platform::showMessage(QStringLiteral("Datei kann nicht geschrieben werden: ") + report_.FileName, platform::MsgIcon::Warning);
        return false;
    }
    setWindowTitle(QStringLiteral("Report bearbeiten - ") + report_.FileName);
    // Only a successful save updates gespeichert_, so after a failed save the text still counts as
    // unsaved.
    gespeichert_ = Vorlagentext->toPlainText();
    return true;
}

void DesignerDialog::reject()
{
    // Closing (button, Escape, close box) drops nothing unasked: changed text is saved, dropped
    // or the designer stays open.
    if (Vorlagentext->toPlainText() != gespeichert_) {
        const platform::MsgButton antwort = platform::showMessage(
            QStringLiteral("Die Änderungen an der Vorlage sind nicht gespeichert.\nSpeichern ?"), platform::MsgIcon::Question,
            {platform::MsgButton::Yes, platform::MsgButton::No, platform::MsgButton::Cancel}, platform::MsgButton::Cancel);
        // Cancel, or Yes with a failed or cancelled save, keeps the dialog open; No closes it and
        // drops the changes.
        if (antwort == platform::MsgButton::Cancel || (antwort == platform::MsgButton::Yes && !speichern()))
            return;
    }
    QDialog::reject();
}

void DesignerDialog::vorschau()
{
    if (!uebernehmen())
        return;
    // An exception from showReport becomes a warning and the dialog stays open.
    try {
        report_.showReport();
    } catch (const std::exception &e) {
        platform::showMessage(QString::fromStdString(e.what()), platform::MsgIcon::Warning);
    }
}

void designReport(Report &report, const Designer &settings)
{
    // The dialog lives on the stack, so its destructor writes the geometry as soon as exec
    // returns.
    DesignerDialog dialog(report, settings);
    dialog.exec();
}

}  // namespace report
