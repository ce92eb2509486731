/*
 * Writes tabular data row by row as XLSX through libxlsxwriter, as CSV, or as XLS through
 * openXlsWriter, all behind the WorkbookWriter interface, and picks the target file through a save
 * dialog that a handler can replace. The base class collects the cells of the open row and hands
 * each finished row to the format's writeRow; callers add rows and cells and then call finish, and
 * the formats implement sheetStarted, writeRow and close. XlsxWriter lets the library build the
 * workbook in a temporary file beside the target and commits it only after the library has closed
 * it and xlsxNachpruefen accepted it; CsvWriter collects up to a megabyte of Windows-1252 text
 * between writes. Every failure throws std::runtime_error naming the file.
 */
#include "workbook.h"

#include <xlsxwriter.h>

#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <QMap>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "firebird/format.h"
#include "platform/textcodec.h"
#include "platform/wholefilewriter.h"
#include "xlsxnachpruefen.h"
#include "xlswriter.h"
#include "zklib_str.h"

// ---- Errors ----

QString workbookLibraryErrorText(int e)
{
    // Maps libxlsxwriter's lxw_error codes to messages; LXW_NO_ERROR gives an empty text, so fail
    // adds no reason.
    switch (static_cast<lxw_error>(e)) {
    case LXW_NO_ERROR:
        return QString();
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Nicht genug Arbeitsspeicher");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("Die Datei kann nicht angelegt werden (keine Schreibrechte im Ordner, Ordner nicht "
                              "vorhanden oder Datei in Benutzung)");
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("Eine temporäre Datei kann nicht angelegt werden");
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Eine temporäre Datei kann nicht gelesen werden");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("Fehler beim Packen der Arbeitsmappe (Datenträger voll?)");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        return QStringLiteral("Ungültiger Blattname");
    case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Text ist zu lang für eine Zelle");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("Zu viele Zeilen oder Spalten für ein Blatt");
    default:
        break;
    }
    // Any code not listed above gets the generic text with its number.
    return QStringLiteral("Interner Fehler beim Schreiben der Arbeitsmappe (Nr. %1)").arg(e);
}

// ---- Writer ----

void WorkbookWriter::fail(const QString &reason) const
{
    // An empty reason leaves only the sentence with the file name.
    QString text = QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(fileName_);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    throw std::runtime_error(text.toStdString());
}

void WorkbookWriter::flushRow()
{
    // With no open row there is nothing to write.
    if (!rowOpen_)
        return;
    // Cleared before writeRow, so a row whose write throws is not written a second time by a later
    // flush.
    rowOpen_ = false;
    writeRow(row_, cells_, texts_);
    cells_.clear();
    texts_.clear();
}

void WorkbookWriter::beginSheet(const QString &name)
{
    // A pending row belongs to the previous sheet and is written to it first.
    flushRow();
    if (sheetOpen_)
        sheetEnded();
    sheetOpen_ = true;
    // Starts at -1 so the sheet's first addRow gives row 0.
    row_ = -1;
    sheetStarted(name);
}

void WorkbookWriter::addRow()
{
    // Rows added before any beginSheet go to a sheet named "data".
    if (!sheetOpen_)
        beginSheet(QStringLiteral("data"));
    flushRow();
    ++row_;
    rowOpen_ = true;
}

WorkbookCell &WorkbookWriter::append(WorkbookCell::Kind kind)
{
    // A cell added without addRow opens a row itself.
    if (!rowOpen_)
        addRow();
    cells_.push_back(WorkbookCell{});
    cells_.back().kind = kind;
    return cells_.back();
}

void WorkbookWriter::addText(const QString &text)
{
    // Text cells hold an index into texts_; example: Text, Number, Text store the indexes 0 and 1.
    append(WorkbookCell::Kind::Text).text = static_cast<int>(texts_.size());
    texts_.push_back(text);
}

void WorkbookWriter::addNumber(double value, int decimals)
{
    WorkbookCell &c = append(WorkbookCell::Kind::Number);
    c.number = value;
    // Clamped to 0..15, so the value fits the four bits XlsxFormate uses in its key; example: 20
    // becomes 15 and -1 becomes 0.
    c.decimals = static_cast<uint8_t>(std::clamp(decimals, 0, 15));
}

void WorkbookWriter::addBoolean(bool value)
{
    // Booleans travel as 1 or 0 in the number field.
    append(WorkbookCell::Kind::Boolean).number = value ? 1 : 0;
}

void WorkbookWriter::addDateTime(TDateTime value)
{
    // The date-time is stored as its day number in the number field.
    append(WorkbookCell::Kind::DateTime).number = value;
}

void WorkbookWriter::addEmpty()
{
    append(WorkbookCell::Kind::Empty);
}

void WorkbookWriter::setLastBold()
{
    // Bolds only a cell of the open row; with no cell yet, the call is ignored.
    if (rowOpen_ && !cells_.empty())
        cells_.back().bold = true;
}

void WorkbookWriter::finish()
{
    // A second finish does nothing.
    if (finished_)
        return;
    flushRow();
    if (sheetOpen_)
        sheetEnded();
    sheetOpen_ = false;
    finished_ = true;
    // close is the format's own end: writing, checking and committing the file.
    close();
}

namespace {

QString excelZahlformat(int decimals)
{
    // Example: 0 gives "0", 3 gives "0.000".
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The formats of one XLSX workbook, created on first use; looked up for every cell, so by a
// small table index rather than a map.
class XlsxFormate {
public:
    explicit XlsxFormate(lxw_workbook *wb) : wb_(wb) {}
    lxw_format *format(const WorkbookCell &c)
    {
        // Empty cells and non-bold text or boolean cells need no format, and a null format means
        // the library's default.
        if (c.kind == WorkbookCell::Kind::Empty || (c.kind != WorkbookCell::Kind::Number &&
                                                    c.kind != WorkbookCell::Kind::DateTime && !c.bold))
            return nullptr;
        // Key layout: the kind in the bits from 5 up, bit 4 for bold, the decimals in bits 0 to 3;
        // a bold Number with 2 decimals gives (kind << 5) | 0x12.
        const size_t key = (static_cast<size_t>(c.kind) << 5) |
                           (c.kind == WorkbookCell::Kind::Number ? c.decimals & 0x0F : 0) | (c.bold ? 0x10 : 0);
        // A reference to the slot, so a newly created format is stored in the table.
        lxw_format *&f = formate_[key];
        if (f)
            return f;
        f = workbook_add_format(wb_);
        // Set only when a format has to be created; a failed creation leaves the slot null, so the
        // next lookup with that key tries again.
        fehlt_ = !f;
        if (!f)
            return nullptr;
        if (c.bold)
            format_set_bold(f);
        if (c.kind == WorkbookCell::Kind::Number)
            format_set_num_format(f, excelZahlformat(c.decimals).toUtf8().constData());
        else if (c.kind == WorkbookCell::Kind::DateTime)
            format_set_num_format(f, "dd.mm.yyyy hh:mm:ss");
        return f;
    }

    // The last format could not be created.
    bool fehlt() const { return fehlt_; }

private:
    lxw_workbook *wb_;
    bool fehlt_ = false;
    // Room for 8 kinds with 32 bold and decimal combinations each.
    std::array<lxw_format *, 8 << 5> formate_{};
};

class XlsxWriter : public WorkbookWriter {
public:
    explicit XlsxWriter(const QString &fileName)
        : WorkbookWriter(fileName), datei_(fileName, platform::FilePermissions::OfNewFile)
    {
        // The library writes the whole file at the end, by name: it gets the new file beside the
        // target, which replaces the target only when complete. Creating it first also finds an
        // unwritable folder before any row is read. The library's own temporary files (the
        // sheet's rows) go into the target's folder too, not into a temporary folder that may be
        // small or full.
        if (!datei_.open())
            fail(datei_.errorText());
        // Encoded with QFile::encodeName to the 8-bit form the C library opens.
        name_ = QFile::encodeName(datei_.temporaryFileName());
        ordner_ = QFile::encodeName(QFileInfo(datei_.targetFileName()).absolutePath());
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE;   // rows go to a temporary file as they are written
        // ordner_ is a member, so the pointer handed to the library stays valid as long as the
        // writer lives.
        opt.tmpdir = ordner_.data();
        // ZIP64 lets the packed parts grow beyond the 4 GB limit of plain ZIP.
        opt.use_zip64 = LXW_TRUE;
        wb_ = workbook_new_opt(name_.constData(), &opt);
        // The library returns null for any failure here, which is reported as lack of memory.
        if (!wb_)
            fail(workbookLibraryErrorText(LXW_ERROR_MEMORY_MALLOC_FAILED));
        formate_ = std::make_unique<XlsxFormate>(wb_);
    }
    ~XlsxWriter() override
    {
        // After close wb_ is null, because the library has already freed the workbook.
        if (!wb_)
            return;
        // Not finished: the target stays as it was. The library frees the workbook but leaves
        // the sheets' temporary files open, which would hold their disk space until the program
        // ends.
        for (lxw_worksheet *ws : blaetter_) {
            if (ws->optimize_tmpfile) {
                std::fclose(ws->optimize_tmpfile);
                ws->optimize_tmpfile = nullptr;
                ws->file = nullptr;
            }
        }
        lxw_workbook_free(wb_);
    }

protected:
    void sheetStarted(const QString &name) override
    {
        const QByteArray n = name.toUtf8();
        // Checked before adding the sheet, so the message can name the reason and quote the sheet
        // name.
        const lxw_error e = workbook_validate_sheet_name(wb_, n.constData());
        if (e != LXW_NO_ERROR)
            fail(workbookLibraryErrorText(e) + QStringLiteral(" \"") + name + QLatin1Char('"'));
        ws_ = workbook_add_worksheet(wb_, n.constData());
        // Fails when the sheet's temporary file cannot be created (or memory runs out).
        if (!ws_)
            fail(workbookLibraryErrorText(LXW_ERROR_CREATING_TMPFILE));
        // Each sheet gets its row counter and is remembered for the temporary-file checks.
        zeilen_.push_back(0);
        blaetter_.push_back(ws_);
    }
    void writeRow(int r, const std::vector<WorkbookCell> &cells, const std::vector<QString> &texts) override
    {
        const auto row = static_cast<lxw_row_t>(r);
        bool zellen = false;
        for (size_t col = 0; col < cells.size(); ++col) {
            const WorkbookCell &c = cells[col];
            lxw_format *f = formate_->format(c);
            // A format that could not be created aborts the write instead of writing the cell
            // unformatted.
            if (formate_->fehlt())
                fail(workbookLibraryErrorText(LXW_ERROR_MEMORY_MALLOC_FAILED));
            const auto column = static_cast<lxw_col_t>(col);
            lxw_error e = LXW_NO_ERROR;
            switch (c.kind) {
            case WorkbookCell::Kind::Empty:
                // An empty cell writes nothing and leaves its column blank.
                break;
            case WorkbookCell::Kind::Text:
                e = worksheet_write_string(ws_, row, column, texts[static_cast<size_t>(c.text)].toUtf8().constData(), f);
                break;
            case WorkbookCell::Kind::Number:
            case WorkbookCell::Kind::DateTime:
                // A day number since 30.12.1899 is Excel's date serial for every date after
                // February 1900.
                e = worksheet_write_number(ws_, row, column, c.number, f);
                break;
            case WorkbookCell::Kind::Boolean:
                // The boolean comes back from the 1 or 0 stored by addBoolean.
                e = worksheet_write_boolean(ws_, row, column, c.number != 0, f);
                break;
            }
            if (e != LXW_NO_ERROR)
                fail(workbookLibraryErrorText(e));
            // A row counts for the sheet only if at least one of its cells is not empty.
            zellen = zellen || c.kind != WorkbookCell::Kind::Empty;
        }
        if (zellen)
            ++zeilen_.back();   // a row without cells is no row of the sheet
        // Checked after every row so a failed write is found early, not only at the end.
        zeilenDateiPruefen(false);
    }
    void close() override
    {
        // If no sheet was started, one named "data" is added.
        if (!ws_)
            sheetStarted(QStringLiteral("data"));   // a workbook needs a sheet
        zeilenDateiPruefen(true);
        lxw_workbook *wb = wb_;
        // Cleared before the call, because workbook_close frees the workbook; the destructor then
        // does not free it again, even when close throws.
        wb_ = nullptr;
        const lxw_error e = workbook_close(wb);
        if (e != LXW_NO_ERROR)
            fail(workbookLibraryErrorText(e));
        // A non-empty result from the check aborts before commit, so the target stays as it was.
        const QString fehler = xlsxNachpruefen(datei_.temporaryFileName(), zeilen_);
        if (!fehler.isEmpty())
            fail(fehler);
        // Only now does the temporary file replace the target.
        if (!datei_.commit())
            fail(datei_.errorText());
    }

private:
    // The library writes the rows to its temporary file without checking: the file's error flag
    // tells whether a write failed (at the end after the last flush).
    void zeilenDateiPruefen(bool leeren)
    {
        for (lxw_worksheet *ws : blaetter_) {
            FILE *t = ws->optimize_tmpfile;
            // The explicit flush is done only on the last check; ferror is tested after every row.
            if (t && ((leeren && std::fflush(t) != 0) || std::ferror(t)))
                fail(platform::fileErrorText(QFileDevice::WriteError));
        }
    }

    platform::WholeFileWriter datei_;
    QByteArray name_, ordner_;
    lxw_workbook *wb_ = nullptr;
    lxw_worksheet *ws_ = nullptr;
    std::vector<lxw_worksheet *> blaetter_;
    std::vector<qint64> zeilen_;   // rows with cells, per sheet
    std::unique_ptr<XlsxFormate> formate_;
};

// CSV of the first sheet, Windows-1252, CR LF; written whole or not at all.
class CsvWriter : public WorkbookWriter {
public:
    explicit CsvWriter(const QString &fileName)
        : WorkbookWriter(fileName), file_(fileName, platform::FilePermissions::OfNewFile)
    {
        if (!file_.open())
            fail(file_.errorText());
    }

protected:
    void sheetStarted(const QString &) override { ++sheets_; }
    void writeRow(int, const std::vector<WorkbookCell> &cells, const std::vector<QString> &texts) override
    {
        // Only the first sheet's rows reach the CSV file.
        if (sheets_ > 1)
            return;
        line_.clear();
        for (size_t col = 0; col < cells.size(); ++col) {
            if (col > 0)
                line_ += ListSeparator;
            const WorkbookCell &c = cells[col];
            // Only text cells carry a text; the other kinds are formatted from their number.
            line_ += csvCellText(c, c.kind == WorkbookCell::Kind::Text ? texts[static_cast<size_t>(c.text)] : QString());
        }
        line_ += QStringLiteral("\r\n");
        buffer_ += platform::toCp1252(line_);
        // The buffer goes to the file each time it reaches 1 MiB (1 048 576 bytes).
        if (buffer_.size() >= (1 << 20))
            flush();
    }
    void close() override
    {
        // Writes what is left in the buffer, then commits the file.
        flush();
        if (!file_.commit())
            fail(file_.errorText());
    }

private:
    void flush()
    {
        // A short write counts as a failure.
        if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
            fail(file_.errorText());
        buffer_.clear();
    }
    platform::WholeFileWriter file_;
    int sheets_ = 0;
    QString line_;
    QByteArray buffer_;
};

}  // namespace

std::unique_ptr<WorkbookWriter> openWorkbookWriter(const QString &fileName, WorkbookFormat format)
{
    // Xlsx and any other value end at XlsxWriter below.
    switch (format) {
    case WorkbookFormat::Xls:
        return openXlsWriter(fileName);
    case WorkbookFormat::Csv:
        return std::make_unique<CsvWriter>(fileName);
    case WorkbookFormat::Xlsx:
        break;
    }
    return std::make_unique<XlsxWriter>(fileName);
}

// ---- CSV cells ----

QString csvCellText(const WorkbookCell &c, const QString &t)
{
    switch (c.kind) {
    case WorkbookCell::Kind::Empty:
        return QString();
    case WorkbookCell::Kind::Number:
        // Uses the same pattern as the XLSX number format, for example "0.00" for 2 decimals.
        return firebird::formatFloat(excelZahlformat(c.decimals), c.number);
    case WorkbookCell::Kind::DateTime:
        return firebird::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), c.number);
    case WorkbookCell::Kind::Boolean:
        return c.number != 0 ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
    case WorkbookCell::Kind::Text:
        break;
    }
    // Text without the list separator, a quote or a line break stays bare; otherwise it is quoted
    // with inner quotes doubled: He said "hi" becomes "He said ""hi""".
    if (!t.contains(ListSeparator) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n')) &&
        !t.contains(QLatin1Char('\r')))
        return t;
    QString q = t;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// ---- Save dialog ----

namespace {

std::optional<WorkbookSaveChoice> echterDialog(const QString &defaultName, const QString &folder)
{
    // The two lists run in parallel: filter i belongs to extension endung[i].
    static const QStringList filter{QStringLiteral("Excel-Arbeitsmappe (*.xlsx)"),
                                    QStringLiteral("Excel 97-2003-Arbeitsmappe (*.xls)"),
                                    QStringLiteral("CSV (Trennzeichen-getrennt) (*.csv)")};
    static const QStringList endung{QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv")};
    QString gewaehlt = filter.front();
    QString name = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Exportieren"), folder + QLatin1Char('/') + defaultName,
                                                filter.join(QStringLiteral(";;")), &gewaehlt);
    // A cancelled dialog returns an empty name.
    if (name.isEmpty())
        return std::nullopt;
    // A name typed with one of the three extensions keeps it; otherwise the chosen filter's
    // extension is added.
    const int i = std::max<int>(0, static_cast<int>(filter.indexOf(gewaehlt)));
    if (!endung.contains(QFileInfo(name).suffix().toLower()))
        name += QLatin1Char('.') + endung[i];
    // The format follows the final extension, not the chosen filter.
    return WorkbookSaveChoice{name, workbookFormatOf(name)};
}

WorkbookSaveDialog &dialogHandler()
{
    // Empty until setWorkbookSaveDialog installs one; while empty the real dialog is used.
    static WorkbookSaveDialog handler;
    return handler;
}

}  // namespace

WorkbookSaveDialog setWorkbookSaveDialog(WorkbookSaveDialog dialog)
{
    // Hands back the previous handler so the caller can restore it later.
    WorkbookSaveDialog previous = std::move(dialogHandler());
    dialogHandler() = std::move(dialog);
    return previous;
}

WorkbookFormat workbookFormatOf(const QString &fileName)
{
    const QString s = QFileInfo(fileName).suffix().toLower();
    // Compared in lower case; any other extension, or none, means Xlsx.
    if (s == QLatin1String("xls"))
        return WorkbookFormat::Xls;
    if (s == QLatin1String("csv"))
        return WorkbookFormat::Csv;
    return WorkbookFormat::Xlsx;
}

std::optional<WorkbookSaveChoice> chooseWorkbookFile(const QString &defaultName, const QString &folder)
{
    std::optional<WorkbookSaveChoice> wahl =
        dialogHandler() ? dialogHandler()(defaultName, folder) : echterDialog(defaultName, folder);
    // A handler that returns an empty name counts as cancelled.
    if (wahl && wahl->fileName.isEmpty())
        return std::nullopt;
    return wahl;
}

bool isPlainFileName(const QString &name)
{
    // Example: "4711" passes; "../4711", "a/b", "." and "a..b" are rejected, the last because it
    // contains "..".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")) || name == QLatin1String(".") || name.contains(QChar(0)))
        return false;
    return true;
}
