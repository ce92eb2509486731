#pragma once
// A workbook held in memory (sheets of rows of typed cells) and its writers: XLSX through
// libxlsxwriter, XLS (BIFF8) through the program's own writer, CSV as Windows-1252 text.
// The save dialog lets the user choose name and format; tests replace it.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/datetime.h"

enum class WorkbookFormat { Xlsx, Xls, Csv };

struct WorkbookCell {
    enum class Kind : uint8_t { Empty, Text, Number, Boolean, DateTime };
    Kind kind = Kind::Empty;
    uint8_t decimals = 0;   // of a number
    bool bold = false;
    double number = 0;      // number, day number of a date-time, 0/1 of a Boolean
    int text = -1;          // index into the sheet's texts
};

class WorkbookSheet {
public:
    explicit WorkbookSheet(const QString &name) : name_(name) {}
    const QString &name() const { return name_; }

    void addRow() { rowStart_.push_back(cells_.size()); }
    // Cells go into the last row; a cell without a row starts one.
    void addText(const QString &text);
    void addNumber(double value, int decimals);
    void addBoolean(bool value);
    void addDateTime(TDateTime value);
    void addEmpty();
    // The last cell added becomes bold.
    void setLastBold();

    int rowCount() const { return static_cast<int>(rowStart_.size()); }
    int cellCount(int row) const;
    const WorkbookCell &cell(int row, int column) const;
    const QString &text(const WorkbookCell &c) const { return texts_[static_cast<size_t>(c.text)]; }
    int columnCount() const;   // of the widest row

private:
    WorkbookCell &append(WorkbookCell::Kind kind);
    QString name_;
    std::vector<size_t> rowStart_;
    std::vector<WorkbookCell> cells_;
    std::vector<QString> texts_;
};

class Workbook {
public:
    WorkbookSheet &addSheet(const QString &name);
    int sheetCount() const { return static_cast<int>(sheets_.size()); }
    const WorkbookSheet &sheet(int i) const { return sheets_[static_cast<size_t>(i)]; }

    // Writers; each throws std::runtime_error (German text naming the file) when the file
    // cannot be written. CSV writes the first sheet only.
    void saveXlsx(const QString &fileName) const;
    void saveXls(const QString &fileName) const;
    void saveCsv(const QString &fileName) const;
    void save(const QString &fileName, WorkbookFormat format) const;

private:
    std::vector<WorkbookSheet> sheets_;
};

// The text of a CSV cell: numbers with their decimals and the program's decimal separator,
// date-times "dd.mm.yyyy hh:nn:ss", Booleans "WAHR"/"FALSCH"; texts quoted when they hold the
// list separator, a double quote or a line break.
QString csvCellText(const WorkbookSheet &sheet, const WorkbookCell &cell);

// ---- Save dialog ----
struct WorkbookSaveChoice {
    QString fileName;
    WorkbookFormat format = WorkbookFormat::Xlsx;
};
// Asked with the default file name (without folder) and the initial folder; no value when the
// user cancels.
using WorkbookSaveDialog = std::function<std::optional<WorkbookSaveChoice>(const QString &defaultName, const QString &folder)>;
// Replaces the dialog; an empty handler restores the real one. Returns the previous handler.
WorkbookSaveDialog setWorkbookSaveDialog(WorkbookSaveDialog dialog);
// The format named by a file's extension (.xls, .csv, else XLSX).
WorkbookFormat workbookFormatOf(const QString &fileName);
// Shows the dialog and saves in the chosen format; false (nothing written) when cancelled.
bool saveWorkbookWithDialog(const Workbook &workbook, const QString &defaultName, const QString &folder);

// True when name can be used as a file name inside a folder: not empty, no path separator,
// not "." or "..", no "..".
bool isPlainFileName(const QString &name);
