#include "workbook.h"

#include <xlsxwriter.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "firebird/format.h"
#include "platform/textcodec.h"
#include "xlswriter.h"
#include "zklib_str.h"

// ---- Sheet ----

WorkbookCell &WorkbookSheet::append(WorkbookCell::Kind kind)
{
    if (rowStart_.empty())
        addRow();
    cells_.push_back(WorkbookCell{});
    WorkbookCell &c = cells_.back();
    c.kind = kind;
    return c;
}

void WorkbookSheet::addText(const QString &text)
{
    WorkbookCell &c = append(WorkbookCell::Kind::Text);
    c.text = static_cast<int>(texts_.size());
    texts_.push_back(text);
}

void WorkbookSheet::addNumber(double value, int decimals)
{
    WorkbookCell &c = append(WorkbookCell::Kind::Number);
    c.number = value;
    c.decimals = static_cast<uint8_t>(std::clamp(decimals, 0, 15));
}

void WorkbookSheet::addBoolean(bool value)
{
    append(WorkbookCell::Kind::Boolean).number = value ? 1 : 0;
}

void WorkbookSheet::addDateTime(TDateTime value)
{
    append(WorkbookCell::Kind::DateTime).number = value;
}

void WorkbookSheet::addEmpty()
{
    append(WorkbookCell::Kind::Empty);
}

void WorkbookSheet::setLastBold()
{
    if (!cells_.empty() && !rowStart_.empty() && cells_.size() > rowStart_.back())
        cells_.back().bold = true;
}

int WorkbookSheet::cellCount(int row) const
{
    const size_t r = static_cast<size_t>(row);
    const size_t end = r + 1 < rowStart_.size() ? rowStart_[r + 1] : cells_.size();
    return static_cast<int>(end - rowStart_[r]);
}

const WorkbookCell &WorkbookSheet::cell(int row, int column) const
{
    return cells_[rowStart_[static_cast<size_t>(row)] + static_cast<size_t>(column)];
}

int WorkbookSheet::columnCount() const
{
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        n = std::max(n, cellCount(r));
    return n;
}

// ---- Workbook ----

WorkbookSheet &Workbook::addSheet(const QString &name)
{
    sheets_.emplace_back(name);
    return sheets_.back();
}

namespace {

[[noreturn]] void schreibfehler(const QString &fileName, const QString &grund = QString())
{
    QString text = QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(fileName);
    if (!grund.isEmpty())
        text += QStringLiteral(": ") + grund;
    throw std::runtime_error(text.toStdString());
}

QString excelZahlformat(int decimals)
{
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The formats of one XLSX workbook, created on first use.
class XlsxFormate {
public:
    explicit XlsxFormate(lxw_workbook *wb) : wb_(wb) {}
    lxw_format *format(const WorkbookCell &c)
    {
        if (c.kind == WorkbookCell::Kind::Empty || (c.kind != WorkbookCell::Kind::Number &&
                                                    c.kind != WorkbookCell::Kind::DateTime && !c.bold))
            return nullptr;
        const int key = (static_cast<int>(c.kind) << 8) | (c.kind == WorkbookCell::Kind::Number ? c.decimals : 0) |
                        (c.bold ? 0x10000 : 0);
        auto it = formate_.find(key);
        if (it != formate_.end())
            return it.value();
        lxw_format *f = workbook_add_format(wb_);
        if (c.bold)
            format_set_bold(f);
        if (c.kind == WorkbookCell::Kind::Number)
            format_set_num_format(f, excelZahlformat(c.decimals).toUtf8().constData());
        else if (c.kind == WorkbookCell::Kind::DateTime)
            format_set_num_format(f, "dd.mm.yyyy hh:mm:ss");
        formate_.insert(key, f);
        return f;
    }

private:
    lxw_workbook *wb_;
    QMap<int, lxw_format *> formate_;
};

}  // namespace

void Workbook::saveXlsx(const QString &fileName) const
{
    const QByteArray name = fileName.toUtf8();
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;   // rows go to a temporary file as they are written
    opt.use_zip64 = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(name.constData(), &opt);
    if (!wb)
        schreibfehler(fileName);
    XlsxFormate formate(wb);
    QString fehler;
    for (const WorkbookSheet &s : sheets_) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name().toUtf8().constData());
        if (!ws) {
            fehler = QStringLiteral("Blattname %1").arg(s.name());
            break;
        }
        for (int r = 0; r < s.rowCount() && fehler.isEmpty(); ++r) {
            for (int col = 0; col < s.cellCount(r); ++col) {
                const WorkbookCell &c = s.cell(r, col);
                lxw_format *f = formate.format(c);
                const auto row = static_cast<lxw_row_t>(r);
                const auto column = static_cast<lxw_col_t>(col);
                lxw_error e = LXW_NO_ERROR;
                switch (c.kind) {
                case WorkbookCell::Kind::Empty:
                    break;
                case WorkbookCell::Kind::Text:
                    e = worksheet_write_string(ws, row, column, s.text(c).toUtf8().constData(), f);
                    break;
                case WorkbookCell::Kind::Number:
                case WorkbookCell::Kind::DateTime:
                    // A day number since 30.12.1899 is Excel's date serial for every date after
                    // February 1900.
                    e = worksheet_write_number(ws, row, column, c.number, f);
                    break;
                case WorkbookCell::Kind::Boolean:
                    e = worksheet_write_boolean(ws, row, column, c.number != 0, f);
                    break;
                }
                if (e != LXW_NO_ERROR) {
                    fehler = QString::fromUtf8(lxw_strerror(e));
                    break;
                }
            }
        }
        if (!fehler.isEmpty())
            break;
    }
    const lxw_error e = workbook_close(wb);
    if (!fehler.isEmpty())
        schreibfehler(fileName, fehler);
    if (e != LXW_NO_ERROR)
        schreibfehler(fileName, QString::fromUtf8(lxw_strerror(e)));
}

QString csvCellText(const WorkbookSheet &sheet, const WorkbookCell &c)
{
    switch (c.kind) {
    case WorkbookCell::Kind::Empty:
        return QString();
    case WorkbookCell::Kind::Number:
        return firebird::formatFloat(excelZahlformat(c.decimals), c.number);
    case WorkbookCell::Kind::DateTime:
        return firebird::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), c.number);
    case WorkbookCell::Kind::Boolean:
        return c.number != 0 ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
    case WorkbookCell::Kind::Text:
        break;
    }
    const QString &t = sheet.text(c);
    if (!t.contains(ListSeparator) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n')) &&
        !t.contains(QLatin1Char('\r')))
        return t;
    QString q = t;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void Workbook::saveCsv(const QString &fileName) const
{
    QString out;
    if (!sheets_.empty()) {
        const WorkbookSheet &s = sheets_.front();
        for (int r = 0; r < s.rowCount(); ++r) {
            for (int col = 0; col < s.cellCount(r); ++col) {
                if (col > 0)
                    out += ListSeparator;
                out += csvCellText(s, s.cell(r, col));
            }
            out += QStringLiteral("\r\n");
        }
    }
    if (!platform::writeCp1252File(fileName, out))
        schreibfehler(fileName);
}

void Workbook::saveXls(const QString &fileName) const
{
    writeXlsWorkbook(*this, fileName);
}

void Workbook::save(const QString &fileName, WorkbookFormat format) const
{
    switch (format) {
    case WorkbookFormat::Xlsx:
        saveXlsx(fileName);
        break;
    case WorkbookFormat::Xls:
        saveXls(fileName);
        break;
    case WorkbookFormat::Csv:
        saveCsv(fileName);
        break;
    }
}

// ---- Save dialog ----

namespace {

std::optional<WorkbookSaveChoice> echterDialog(const QString &defaultName, const QString &folder)
{
    static const QStringList filter{QStringLiteral("Excel-Arbeitsmappe (*.xlsx)"),
                                    QStringLiteral("Excel 97-2003-Arbeitsmappe (*.xls)"),
                                    QStringLiteral("CSV (Trennzeichen-getrennt) (*.csv)")};
    static const QStringList endung{QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv")};
    QString gewaehlt = filter.front();
    QString name = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Exportieren"), folder + QLatin1Char('/') + defaultName,
                                                filter.join(QStringLiteral(";;")), &gewaehlt);
    if (name.isEmpty())
        return std::nullopt;
    // A name typed with one of the three extensions keeps it; otherwise the chosen filter's
    // extension is added.
    const int i = std::max<int>(0, static_cast<int>(filter.indexOf(gewaehlt)));
    if (!endung.contains(QFileInfo(name).suffix().toLower()))
        name += QLatin1Char('.') + endung[i];
    return WorkbookSaveChoice{name, workbookFormatOf(name)};
}

WorkbookSaveDialog &dialogHandler()
{
    static WorkbookSaveDialog handler;
    return handler;
}

}  // namespace

WorkbookSaveDialog setWorkbookSaveDialog(WorkbookSaveDialog dialog)
{
    WorkbookSaveDialog previous = std::move(dialogHandler());
    dialogHandler() = std::move(dialog);
    return previous;
}

WorkbookFormat workbookFormatOf(const QString &fileName)
{
    const QString s = QFileInfo(fileName).suffix().toLower();
    if (s == QLatin1String("xls"))
        return WorkbookFormat::Xls;
    if (s == QLatin1String("csv"))
        return WorkbookFormat::Csv;
    return WorkbookFormat::Xlsx;
}

bool saveWorkbookWithDialog(const Workbook &workbook, const QString &defaultName, const QString &folder)
{
    const std::optional<WorkbookSaveChoice> wahl =
        dialogHandler() ? dialogHandler()(defaultName, folder) : echterDialog(defaultName, folder);
    if (!wahl || wahl->fileName.isEmpty())
        return false;
    workbook.save(wahl->fileName, wahl->format);
    return true;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")) || name == QLatin1String(".") || name.contains(QChar(0)))
        return false;
    return true;
}
