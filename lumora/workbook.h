#pragma once
// Workbook writers that take the rows as they are read (XLSX through libxlsxwriter in its
// constant-memory mode, XLS (BIFF8) through the program's own writer, CSV as Windows-1252
// text), and the save dialog that lets the user choose name and format; tests replace it.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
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
    int text = -1;          // index into the row's texts
};

// Writes a workbook row by row: cells go into the current row, which goes to the file when the
// next row or sheet starts. Rows are never held beyond the current one. finish() completes the
// file; a writer destroyed without it leaves no file behind. Every call throws
// std::runtime_error with a German text naming the file when the workbook cannot be written.
class WorkbookWriter {
public:
    explicit WorkbookWriter(const QString &fileName) : fileName_(fileName) {}
    virtual ~WorkbookWriter() = default;
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    const QString &fileName() const { return fileName_; }
    void beginSheet(const QString &name);
    void addRow();
    // Cells go into the last row; a cell without a row starts one.
    void addText(const QString &text);
    void addNumber(double value, int decimals);
    void addBoolean(bool value);
    void addDateTime(TDateTime value);
    void addEmpty();
    // The last cell added becomes bold.
    void setLastBold();
    void finish();

protected:
    virtual void sheetStarted(const QString &name) = 0;
    // One row of the current sheet; texts are indexed by the cells' text fields.
    virtual void writeRow(int row, const std::vector<WorkbookCell> &cells, const std::vector<QString> &texts) = 0;
    virtual void sheetEnded() {}
    virtual void close() = 0;
    [[noreturn]] void fail(const QString &reason) const;

private:
    WorkbookCell &append(WorkbookCell::Kind kind);
    void flushRow();
    QString fileName_;
    bool sheetOpen_ = false, rowOpen_ = false, finished_ = false;
    int row_ = -1;
    std::vector<WorkbookCell> cells_;
    std::vector<QString> texts_;
};

// A writer of the format, on the file (created or replaced by finish()).
std::unique_ptr<WorkbookWriter> openWorkbookWriter(const QString &fileName, WorkbookFormat format);

// The program's own German texts for the errors of libxlsxwriter (file errors:
// platform::fileErrorText).
QString workbookLibraryErrorText(int lxwError);

// The text of a CSV cell: numbers with their decimals and the program's decimal separator,
// date-times "dd.mm.yyyy hh:nn:ss", Booleans "WAHR"/"FALSCH"; texts quoted when they hold the
// list separator, a double quote or a line break.
QString csvCellText(const WorkbookCell &cell, const QString &text);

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
// Shows the dialog; no value when cancelled.
std::optional<WorkbookSaveChoice> chooseWorkbookFile(const QString &defaultName, const QString &folder);

// True when name can be used as a file name inside a folder: not empty, no path separator,
// not "." or "..", no "..".
bool isPlainFileName(const QString &name);
