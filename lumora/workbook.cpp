#include "workbook.h"

#include <xlsxwriter.h>

#include <zlib.h>

#include <QByteArrayMatcher>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <QMap>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "firebird/format.h"
#include "platform/textcodec.h"
#include "platform/wholefilewriter.h"
#include "xlswriter.h"
#include "zklib_str.h"

// ---- Errors ----

QString workbookLibraryErrorText(int e)
{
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
    return QStringLiteral("Interner Fehler beim Schreiben der Arbeitsmappe (Nr. %1)").arg(e);
}

// ---- Writer ----

void WorkbookWriter::fail(const QString &reason) const
{
    QString text = QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(fileName_);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    throw std::runtime_error(text.toStdString());
}

void WorkbookWriter::flushRow()
{
    if (!rowOpen_)
        return;
    rowOpen_ = false;
    writeRow(row_, cells_, texts_);
    cells_.clear();
    texts_.clear();
}

void WorkbookWriter::beginSheet(const QString &name)
{
    flushRow();
    if (sheetOpen_)
        sheetEnded();
    sheetOpen_ = true;
    row_ = -1;
    sheetStarted(name);
}

void WorkbookWriter::addRow()
{
    if (!sheetOpen_)
        beginSheet(QStringLiteral("data"));
    flushRow();
    ++row_;
    rowOpen_ = true;
}

WorkbookCell &WorkbookWriter::append(WorkbookCell::Kind kind)
{
    if (!rowOpen_)
        addRow();
    cells_.push_back(WorkbookCell{});
    cells_.back().kind = kind;
    return cells_.back();
}

void WorkbookWriter::addText(const QString &text)
{
    append(WorkbookCell::Kind::Text).text = static_cast<int>(texts_.size());
    texts_.push_back(text);
}

void WorkbookWriter::addNumber(double value, int decimals)
{
    WorkbookCell &c = append(WorkbookCell::Kind::Number);
    c.number = value;
    c.decimals = static_cast<uint8_t>(std::clamp(decimals, 0, 15));
}

void WorkbookWriter::addBoolean(bool value)
{
    append(WorkbookCell::Kind::Boolean).number = value ? 1 : 0;
}

void WorkbookWriter::addDateTime(TDateTime value)
{
    append(WorkbookCell::Kind::DateTime).number = value;
}

void WorkbookWriter::addEmpty()
{
    append(WorkbookCell::Kind::Empty);
}

void WorkbookWriter::setLastBold()
{
    if (rowOpen_ && !cells_.empty())
        cells_.back().bold = true;
}

void WorkbookWriter::finish()
{
    if (finished_)
        return;
    flushRow();
    if (sheetOpen_)
        sheetEnded();
    sheetOpen_ = false;
    finished_ = true;
    close();
}

namespace {

QString excelZahlformat(int decimals)
{
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The formats of one XLSX workbook, created on first use; looked up for every cell, so by a
// small table index rather than a map.
class XlsxFormate {
public:
    explicit XlsxFormate(lxw_workbook *wb) : wb_(wb) {}
    lxw_format *format(const WorkbookCell &c)
    {
        if (c.kind == WorkbookCell::Kind::Empty || (c.kind != WorkbookCell::Kind::Number &&
                                                    c.kind != WorkbookCell::Kind::DateTime && !c.bold))
            return nullptr;
        const size_t key = (static_cast<size_t>(c.kind) << 5) |
                           (c.kind == WorkbookCell::Kind::Number ? c.decimals & 0x0F : 0) | (c.bold ? 0x10 : 0);
        lxw_format *&f = formate_[key];
        if (f)
            return f;
        f = workbook_add_format(wb_);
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
    std::array<lxw_format *, 8 << 5> formate_{};
};

// ---- Reading a finished XLSX back ----

// Counts the occurrences of a pattern in a text that comes in pieces.
class Zaehler {
public:
    explicit Zaehler(const char *muster) : finder_(QByteArray(muster)), laenge_(static_cast<qsizetype>(std::strlen(muster))) {}
    void fuettern(const char *daten, size_t n)
    {
        const auto groesse = static_cast<qsizetype>(n);
        const qsizetype rand = laenge_ - 1;
        // Matches across the seam: the previous piece's last bytes and this one's first ones.
        if (!rest_.isEmpty()) {
            const QByteArray naht = rest_ + QByteArray(daten, std::min(rand, groesse));
            zaehlen(naht.constData(), naht.size());
        }
        zaehlen(daten, groesse);
        rest_ = groesse >= rand ? QByteArray(daten + groesse - rand, rand) : (rest_ + QByteArray(daten, groesse)).right(rand);
    }
    qint64 anzahl() const { return anzahl_; }

private:
    void zaehlen(const char *text, qsizetype n)
    {
        for (qsizetype i = 0; (i = finder_.indexIn(text, n, i)) >= 0; i += laenge_)
            ++anzahl_;
    }
    QByteArrayMatcher finder_;
    qsizetype laenge_;
    QByteArray rest_;
    qint64 anzahl_ = 0;
};

quint32 le32(const uchar *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<quint32>(p[3]) << 24);
}
quint16 le16(const uchar *p)
{
    return static_cast<quint16>(p[0] | (p[1] << 8));
}
quint64 le64(const uchar *p)
{
    return le32(p) | (static_cast<quint64>(le32(p + 4)) << 32);
}

// Reads the finished workbook back: every part inflates whole and ends with the end tag of its
// root element, and sheet n holds rows[n - 1] closed rows. libxlsxwriter writes each part
// through a temporary file whose writes it does not check: on a full disk a part is cut short,
// and once the sheet's row file is closed there is room again for the end tags and the rest of
// the workbook, so a sheet can end well-formed-looking without its last rows. Returns the German
// reason of a fault, or nothing.
QString xlsxNachpruefen(const QString &name, const std::vector<qint64> &rows)
{
    const QString kaputt = QStringLiteral("Die geschriebene Arbeitsmappe ist unvollständig (Datenträger voll?)");
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22)
        return kaputt;
    // End of central directory: the last record with its signature, at the very end when the
    // archive has no comment (with the ZIP64 locator before it).
    QByteArray ende;
    const uchar *e = nullptr;
    qsizetype eocd = -1;
    for (const qint64 tail : {qint64(22 + 20), qint64(22 + 65535 + 20)}) {
        f.seek(f.size() - std::min(f.size(), tail));
        ende = f.read(tail);
        e = reinterpret_cast<const uchar *>(ende.constData());
        for (qsizetype i = ende.size() - 22; i >= 0 && eocd < 0; --i)
            if (le32(e + i) == 0x06054b50)
                eocd = i;
        if (eocd >= 0)
            break;
    }
    if (eocd < 0)
        return kaputt;
    quint64 cdGroesse = le32(e + eocd + 12), cdStart = le32(e + eocd + 16);
    if (cdStart == 0xFFFFFFFF && eocd >= 20 && le32(e + eocd - 20) == 0x07064b50) {
        f.seek(static_cast<qint64>(le64(e + eocd - 20 + 8)));
        const QByteArray z64 = f.read(56);
        const auto *z = reinterpret_cast<const uchar *>(z64.constData());
        if (z64.size() < 56 || le32(z) != 0x06064b50)
            return kaputt;
        cdGroesse = le64(z + 40);
        cdStart = le64(z + 48);
    }
    if (!f.seek(static_cast<qint64>(cdStart)))
        return kaputt;
    const QByteArray cd = f.read(static_cast<qint64>(cdGroesse));
    if (static_cast<quint64>(cd.size()) != cdGroesse)
        return kaputt;

    std::vector<char> aus(1 << 16), ein(1 << 14);
    std::vector<bool> blattGesehen(rows.size(), false);
    const auto *c = reinterpret_cast<const uchar *>(cd.constData());
    for (qsizetype p = 0; p + 46 <= cd.size();) {
        if (le32(c + p) != 0x02014b50)
            return kaputt;
        const quint16 methode = le16(c + p + 10), nameLaenge = le16(c + p + 28), extraLaenge = le16(c + p + 30),
                      kommentar = le16(c + p + 32);
        quint64 gepackt = le32(c + p + 20), groesse = le32(c + p + 24), lokal = le32(c + p + 42);
        if (p + 46 + nameLaenge + extraLaenge > cd.size())
            return kaputt;
        const QByteArray teil = cd.mid(p + 46, nameLaenge);
        // ZIP64: the sizes and the offset that do not fit 32 bits follow in an extra field.
        for (qsizetype x = p + 46 + nameLaenge; x + 4 <= p + 46 + nameLaenge + extraLaenge;) {
            const quint16 id = le16(c + x), laenge = le16(c + x + 2);
            qsizetype w = x + 4;
            if (id == 0x0001) {
                for (quint64 *feld : {&groesse, &gepackt, &lokal})
                    if (*feld == 0xFFFFFFFF && w + 8 <= x + 4 + laenge) {
                        *feld = le64(c + w);
                        w += 8;
                    }
            }
            x += 4 + laenge;
        }
        p += 46 + nameLaenge + extraLaenge + kommentar;

        if (!f.seek(static_cast<qint64>(lokal)))
            return kaputt;
        const QByteArray kopf = f.read(30);
        const auto *k = reinterpret_cast<const uchar *>(kopf.constData());
        if (kopf.size() < 30 || le32(k) != 0x04034b50 || (methode != 0 && methode != Z_DEFLATED))
            return kaputt;
        f.seek(static_cast<qint64>(lokal) + 30 + le16(k + 26) + le16(k + 28));

        z_stream z{};
        if (methode == Z_DEFLATED && inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return kaputt;
        struct Ende {
            z_stream *z;
            bool aktiv;
            ~Ende()
            {
                if (aktiv)
                    inflateEnd(z);
            }
        } zEnde{&z, methode == Z_DEFLATED};
        Zaehler zeilenEnde("</row>");
        QByteArray anfang, schluss;
        quint64 gelesen = 0, erzeugt = 0;
        bool fertig = methode != Z_DEFLATED && gepackt == 0;
        const auto ausgabe = [&](const char *d, size_t n) {
            erzeugt += n;
            if (anfang.size() < 512)
                anfang.append(d, static_cast<qsizetype>(std::min<size_t>(n, 512)));
            schluss.append(d + (n > 64 ? n - 64 : 0), static_cast<qsizetype>(std::min<size_t>(n, 64)));
            schluss = schluss.right(64);
            zeilenEnde.fuettern(d, n);
        };
        while (gelesen < gepackt) {
            const qint64 n = f.read(ein.data(), static_cast<qint64>(std::min<quint64>(ein.size(), gepackt - gelesen)));
            if (n <= 0)
                return kaputt;
            gelesen += static_cast<quint64>(n);
            if (methode != Z_DEFLATED) {
                ausgabe(ein.data(), static_cast<size_t>(n));
                fertig = gelesen == gepackt;
                continue;
            }
            z.next_in = reinterpret_cast<Bytef *>(ein.data());
            z.avail_in = static_cast<uInt>(n);
            while (z.avail_in > 0 && !fertig) {
                z.next_out = reinterpret_cast<Bytef *>(aus.data());
                z.avail_out = static_cast<uInt>(aus.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                if (r != Z_OK && r != Z_STREAM_END)
                    return kaputt;
                ausgabe(aus.data(), aus.size() - z.avail_out);
                fertig = r == Z_STREAM_END;
            }
        }
        // Output still held by the inflater once all input is in.
        while (methode == Z_DEFLATED && !fertig) {
            z.next_out = reinterpret_cast<Bytef *>(aus.data());
            z.avail_out = static_cast<uInt>(aus.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END)
                return kaputt;
            if (aus.size() == z.avail_out && r != Z_STREAM_END)
                return kaputt;
            ausgabe(aus.data(), aus.size() - z.avail_out);
            fertig = r == Z_STREAM_END;
        }
        if (!fertig || erzeugt != groesse)
            return kaputt;
        if (teil.endsWith(".xml") || teil.endsWith(".rels")) {
            // The root element: the first tag that is no declaration.
            qsizetype i = 0;
            while ((i = anfang.indexOf('<', i)) >= 0 && i + 1 < anfang.size() && anfang.at(i + 1) == '?')
                ++i;
            if (i < 0)
                return kaputt;
            qsizetype j = i + 1;
            while (j < anfang.size() && !std::strchr(" \t\r\n/>", anfang.at(j)))
                ++j;
            const QByteArray endTag = "</" + anfang.mid(i + 1, j - i - 1) + ">";
            if (!schluss.trimmed().endsWith(endTag))
                return kaputt;
        }
        static const QByteArray blatt = "xl/worksheets/sheet";
        if (teil.startsWith(blatt) && teil.endsWith(".xml")) {
            bool ok = false;
            const int nr = teil.mid(blatt.size(), teil.size() - blatt.size() - 4).toInt(&ok);
            if (!ok || nr < 1 || static_cast<size_t>(nr) > rows.size())
                return kaputt;
            const qint64 soll = rows[static_cast<size_t>(nr - 1)];
            if (zeilenEnde.anzahl() != soll)
                return kaputt;
            blattGesehen[static_cast<size_t>(nr - 1)] = true;
        }
    }
    if (std::find(blattGesehen.begin(), blattGesehen.end(), false) != blattGesehen.end())
        return kaputt;
    return QString();
}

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
        name_ = QFile::encodeName(datei_.temporaryFileName());
        ordner_ = QFile::encodeName(QFileInfo(datei_.targetFileName()).absolutePath());
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE;   // rows go to a temporary file as they are written
        opt.tmpdir = ordner_.data();
        opt.use_zip64 = LXW_TRUE;
        wb_ = workbook_new_opt(name_.constData(), &opt);
        if (!wb_)
            fail(workbookLibraryErrorText(LXW_ERROR_MEMORY_MALLOC_FAILED));
        formate_ = std::make_unique<XlsxFormate>(wb_);
    }
    ~XlsxWriter() override
    {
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
        const lxw_error e = workbook_validate_sheet_name(wb_, n.constData());
        if (e != LXW_NO_ERROR)
            fail(workbookLibraryErrorText(e) + QStringLiteral(" \"") + name + QLatin1Char('"'));
        ws_ = workbook_add_worksheet(wb_, n.constData());
        // Fails when the sheet's temporary file cannot be created (or memory runs out).
        if (!ws_)
            fail(workbookLibraryErrorText(LXW_ERROR_CREATING_TMPFILE));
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
            if (formate_->fehlt())
                fail(workbookLibraryErrorText(LXW_ERROR_MEMORY_MALLOC_FAILED));
            const auto column = static_cast<lxw_col_t>(col);
            lxw_error e = LXW_NO_ERROR;
            switch (c.kind) {
            case WorkbookCell::Kind::Empty:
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
                e = worksheet_write_boolean(ws_, row, column, c.number != 0, f);
                break;
            }
            if (e != LXW_NO_ERROR)
                fail(workbookLibraryErrorText(e));
            zellen = zellen || c.kind != WorkbookCell::Kind::Empty;
        }
        if (zellen)
            ++zeilen_.back();   // a row without cells is no row of the sheet
        zeilenDateiPruefen(false);
    }
    void close() override
    {
        if (!ws_)
            sheetStarted(QStringLiteral("data"));   // a workbook needs a sheet
        zeilenDateiPruefen(true);
        lxw_workbook *wb = wb_;
        wb_ = nullptr;
        const lxw_error e = workbook_close(wb);
        if (e != LXW_NO_ERROR)
            fail(workbookLibraryErrorText(e));
        const QString fehler = xlsxNachpruefen(datei_.temporaryFileName(), zeilen_);
        if (!fehler.isEmpty())
            fail(fehler);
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
        if (sheets_ > 1)
            return;
        line_.clear();
        for (size_t col = 0; col < cells.size(); ++col) {
            if (col > 0)
                line_ += ListSeparator;
            const WorkbookCell &c = cells[col];
            line_ += csvCellText(c, c.kind == WorkbookCell::Kind::Text ? texts[static_cast<size_t>(c.text)] : QString());
        }
        line_ += QStringLiteral("\r\n");
        buffer_ += platform::toCp1252(line_);
        if (buffer_.size() >= (1 << 20))
            flush();
    }
    void close() override
    {
        flush();
        if (!file_.commit())
            fail(file_.errorText());
    }

private:
    void flush()
    {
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
        return firebird::formatFloat(excelZahlformat(c.decimals), c.number);
    case WorkbookCell::Kind::DateTime:
        return firebird::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), c.number);
    case WorkbookCell::Kind::Boolean:
        return c.number != 0 ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
    case WorkbookCell::Kind::Text:
        break;
    }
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

std::optional<WorkbookSaveChoice> chooseWorkbookFile(const QString &defaultName, const QString &folder)
{
    std::optional<WorkbookSaveChoice> wahl =
        dialogHandler() ? dialogHandler()(defaultName, folder) : echterDialog(defaultName, folder);
    if (wahl && wahl->fileName.isEmpty())
        return std::nullopt;
    return wahl;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")) || name == QLatin1String(".") || name.contains(QChar(0)))
        return false;
    return true;
}
