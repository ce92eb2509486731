#pragma once
// The report engine's designer: a small modal window that edits a report's template as text,
// lists the variables and datasets the report offers, previews and saves it. A template file
// that is no template opens as its text, for repair.
#include <QDialog>
#include <QHash>
#include <QObject>
#include <QString>

class QPlainTextEdit;
class QTreeWidget;

namespace report {

class Report;

// The designer's settings for new templates.
class Designer : public QObject {
    Q_OBJECT
public:
    explicit Designer(QObject *parent = nullptr);

    QString DefaultScriptLanguage = QStringLiteral("PascalScript");
    QString DefaultFontName = QStringLiteral("Arial");
    int DefaultFontHeight = -13;   // pixels at 96 dpi (negative: character height)
    double DefaultLeftMargin = 10, DefaultRightMargin = 10, DefaultTopMargin = 10, DefaultBottomMargin = 10;
    int DefaultPaperSize = 9;      // 9: A4
    bool DefaultLandscape = false;
    QString TemplatesExt = QStringLiteral("fr4");
    bool RTLLanguage = false;
    bool MemoParentFont = false;
};

class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    DesignerDialog(Report &report, const Designer &settings, QWidget *parent = nullptr);
    ~DesignerDialog() override;

    QPlainTextEdit *Vorlagentext = nullptr;
    QTreeWidget *Daten = nullptr;

    // Takes the text into the report and writes it to the report's file (asks for a name when
    // the report has none). False, after a message, when the text is no template.
    bool speichern();
    // Takes the text into the report and shows the preview.
    void vorschau();
    // Closes; with unsaved changes only after asking whether to save them.
    void reject() override;

private:
    bool uebernehmen();
    void datenFuellen();
    Report &report_;
    QString gespeichert_;   // the text as last loaded or saved
};

// The layout a new template of that file name (the name without its folder, letter case
// ignored) starts from in the designer instead of an empty page; an empty text removes it.
void setNewTemplateText(const QString &fileName, const QByteArray &text);
// Replaces the whole table (file name in capitals -> layout); gives the previous one.
QHash<QString, QByteArray> setNewTemplateTexts(QHash<QString, QByteArray> texts);
QByteArray newTemplateText(const QString &fileName);

// Opens the designer modally on the report in its current state; returns when it closes.
void designReport(Report &report, const Designer &settings);

}  // namespace report
