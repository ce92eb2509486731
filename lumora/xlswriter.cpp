#include "xlswriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>
#include <algorithm>
#include <functional>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/wholefilewriter.h"
#include "workbook.h"

namespace {

// Little-endian byte building.
struct Bytes {
    QByteArray b;
    void u8(unsigned v) { b.append(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<quint32>(bits));
        u32(static_cast<quint32>(bits >> 32));
    }
    // A BIFF8 unicode string: compressed (one byte per character) when every character is
    // below 256, else UTF-16LE. lengthBytes is 1 or 2.
    void unicode(const QString &s, int lengthBytes)
    {
        if (lengthBytes == 1)
            u8(static_cast<unsigned>(s.size()));
        else
            u16(static_cast<unsigned>(s.size()));
        bool wide = false;
        for (QChar c : s)
            wide = wide || c.unicode() > 0xFF;
        u8(wide ? 1 : 0);
        for (QChar c : s) {
            if (wide)
                u16(c.unicode());
            else
                u8(c.unicode());
        }
    }
};

constexpr unsigned kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kDatemode = 0x0022,
                   kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kBoundsheet = 0x0085,
                   kDimensions = 0x0200, kWindow2 = 0x023E, kNumber = 0x0203, kLabel = 0x0204, kBoolerr = 0x0205;

// Longest text of a LABEL record that keeps the record inside BIFF8's 8224 bytes.
constexpr int kMaxLabel = 4000;

void record(QByteArray &out, unsigned type, const QByteArray &data)
{
    Bytes h;
    h.u16(type);
    h.u16(static_cast<unsigned>(data.size()));
    out += h.b;
    out += data;
}

QByteArray bof(unsigned kind)
{
    Bytes d;
    d.u16(0x0600);  // BIFF8
    d.u16(kind);    // 5 workbook globals, 0x10 worksheet
    d.u16(0x0DBB);
    d.u16(0x07CC);
    d.u32(0);
    d.u32(0x06);
    return d.b;
}

QByteArray font(bool bold)
{
    Bytes d;
    d.u16(200);      // 10 pt
    d.u16(bold ? 1 : 0);   // the old bold flag, which readers still look at
    d.u16(0x7FFF);   // automatic colour
    d.u16(bold ? 700 : 400);
    d.u16(0);
    d.u8(0);
    d.u8(0);
    d.u8(0);
    d.u8(0);
    d.unicode(QStringLiteral("Arial"), 1);
    return d.b;
}

QByteArray xf(unsigned fontIndex, unsigned formatIndex, bool style, unsigned usedAttributes)
{
    Bytes d;
    d.u16(fontIndex);
    d.u16(formatIndex);
    d.u16(style ? 0xFFF5 : 0x0001);   // locked; a style has no parent
    d.u8(0x20);                       // bottom aligned
    d.u8(0);
    d.u8(0);
    d.u8(usedAttributes);
    d.u32(0);
    d.u32(0);
    d.u16(0x20C0);                    // pattern colours: automatic
    return d.b;
}

// The cell formats of a workbook: one XF per (kind, decimals, bold).
struct Formate {
    QMap<int, unsigned> xfIndex;      // key -> XF index
    QMap<QString, unsigned> formatIndex;
    std::vector<QByteArray> xfs;
    static constexpr unsigned kFirstXf = 16;
    static constexpr unsigned kFirstFormat = 164;

    unsigned numberFormat(const QString &code)
    {
        auto it = formatIndex.find(code);
        if (it != formatIndex.end())
            return it.value();
        const unsigned i = kFirstFormat + static_cast<unsigned>(formatIndex.size());
        formatIndex.insert(code, i);
        return i;
    }
    unsigned of(const WorkbookCell &c)
    {
        const bool zahl = c.kind == WorkbookCell::Kind::Number;
        const bool datum = c.kind == WorkbookCell::Kind::DateTime;
        const int key = (zahl ? 0x100 + c.decimals : datum ? 0x200 : 0) | (c.bold ? 0x1000 : 0);
        auto it = xfIndex.find(key);
        if (it != xfIndex.end())
            return it.value();
        unsigned fmt = 0;
        if (zahl)
            fmt = numberFormat(c.decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(c.decimals, QLatin1Char('0')));
        else if (datum)
            fmt = numberFormat(QStringLiteral("dd.mm.yyyy hh:mm:ss"));
        // Font index 4 does not exist in BIFF: the fifth font record is index 5.
        const unsigned fnt = c.bold ? 5 : 0;
        const unsigned index = kFirstXf + static_cast<unsigned>(xfs.size());
        xfs.push_back(xf(fnt, fmt, false, (fmt ? 0x04 : 0) | (c.bold ? 0x08 : 0)));
        xfIndex.insert(key, index);
        return index;
    }
};

// The workbook globals: BOF, code page, window, date mode, fonts, the number formats and XFs
// used, the style, one BOUNDSHEET per sheet with the offset of its BOF in the stream (sheets
// follow the globals; sheetStart is a sheet's offset behind them), EOF.
QByteArray workbookGlobals(const Formate &formate, const QStringList &sheetNames, const std::vector<qint64> &sheetStart)
{
    QByteArray vor;
    record(vor, kBof, bof(0x05));
    {
        Bytes d;
        d.u16(1200);   // texts are Unicode
        record(vor, kCodepage, d.b);
    }
    {
        Bytes d;
        d.u16(0);
        d.u16(0);
        d.u16(0x4000);
        d.u16(0x2000);
        d.u16(0x38);
        d.u16(0);
        d.u16(0);
        d.u16(1);
        d.u16(0x258);
        record(vor, kWindow1, d.b);
    }
    {
        Bytes d;
        d.u16(0);   // dates count from 1900
        record(vor, kDatemode, d.b);
    }
    for (int i = 0; i < 4; ++i)
        record(vor, kFont, font(false));
    record(vor, kFont, font(true));
    for (auto it = formate.formatIndex.cbegin(); it != formate.formatIndex.cend(); ++it) {
        Bytes d;
        d.u16(it.value());
        d.unicode(it.key(), 2);
        record(vor, kFormat, d.b);
    }
    for (int i = 0; i < 15; ++i)
        record(vor, kXf, xf(0, 0, true, 0));
    record(vor, kXf, xf(0, 0, false, 0));
    for (const QByteArray &x : formate.xfs)
        record(vor, kXf, x);
    {
        Bytes d;
        d.u16(0x8000);   // built-in style "Normal" on XF 0
        d.u8(0);
        d.u8(0xFF);
        record(vor, kStyle, d.b);
    }

    std::vector<QByteArray> boundsheets;
    qint64 laenge = 0;
    for (const QString &name : sheetNames) {
        Bytes d;
        d.u32(0);
        d.u16(0);
        d.unicode(name.left(31), 1);
        boundsheets.push_back(d.b);
        laenge += 4 + d.b.size();
    }
    const qint64 globals = vor.size() + laenge + 4;   // + EOF record
    QByteArray out = vor;
    for (size_t i = 0; i < boundsheets.size(); ++i) {
        QByteArray d = boundsheets[i];
        const auto pos = static_cast<quint32>(globals + sheetStart[i]);
        for (int k = 0; k < 4; ++k)
            d[k] = static_cast<char>((pos >> (8 * k)) & 0xFF);
        record(out, kBoundsheet, d);
    }
    record(out, kEof, QByteArray());
    return out;
}

constexpr quint32 kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr int kSector = 512;

QByteArray directoryEntry(const QString &name, int type, quint32 child, quint32 start, quint32 size)
{
    Bytes d;
    for (int i = 0; i < 32; ++i)
        d.u16(i < name.size() ? name.at(i).unicode() : 0);
    d.u16(name.isEmpty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    d.u8(static_cast<unsigned>(type));
    d.u8(type == 0 ? 0 : 1);   // black
    d.u32(kFree);              // left sibling
    d.u32(kFree);              // right sibling
    d.u32(child);
    for (int i = 0; i < 4; ++i)
        d.u32(0);              // class id
    d.u32(0);                  // state bits
    for (int i = 0; i < 4; ++i)
        d.u32(0);              // creation and modification time
    d.u32(start);
    d.u32(size);
    d.u32(0);
    return d.b;
}

// Writes a compound document holding one stream named "Workbook" of the given size; the
// stream's bytes come from writeStream. False when out cannot be written.
bool writeCompoundDocument(QIODevice &out, quint64 streamSize, const std::function<bool(QIODevice &)> &writeStream)
{
    // Below 4096 bytes a stream would belong in the mini stream: pad it instead.
    const quint64 aufgefuellt = std::max<quint64>(streamSize, 4096);
    const quint32 groesse = static_cast<quint32>(aufgefuellt);
    const quint64 sektorBytes = (aufgefuellt + kSector - 1) / kSector * kSector;
    const quint32 streamSektoren = static_cast<quint32>(sektorBytes / kSector);

    quint32 fat = 0, difat = 0;
    for (;;) {
        const quint32 gesamt = streamSektoren + 1 + fat + difat;
        const quint32 nFat = (gesamt + 127) / 128;
        const quint32 nDifat = nFat > 109 ? (nFat - 109 + 126) / 127 : 0;
        if (nFat == fat && nDifat == difat)
            break;
        fat = nFat;
        difat = nDifat;
    }
    const quint32 dirSektor = streamSektoren;
    const quint32 ersterFat = dirSektor + 1;
    const quint32 ersterDifat = ersterFat + fat;

    Bytes h;
    h.u32(0xE011CFD0);
    h.u32(0xE11AB1A1);
    for (int i = 0; i < 4; ++i)
        h.u32(0);
    h.u16(0x003E);
    h.u16(0x0003);
    h.u16(0xFFFE);
    h.u16(9);        // 512-byte sectors
    h.u16(6);        // 64-byte mini sectors
    h.u16(0);
    h.u32(0);
    h.u32(0);        // directory sectors (version 3: 0)
    h.u32(fat);
    h.u32(dirSektor);
    h.u32(0);
    h.u32(4096);     // mini stream cut-off
    h.u32(kEndOfChain);
    h.u32(0);
    h.u32(difat ? ersterDifat : kEndOfChain);
    h.u32(difat);
    for (quint32 i = 0; i < 109; ++i)
        h.u32(i < fat ? ersterFat + i : kFree);
    if (out.write(h.b) != h.b.size() || !writeStream(out))
        return false;
    const QByteArray fuellung(static_cast<qsizetype>(sektorBytes - streamSize), '\0');
    if (out.write(fuellung) != fuellung.size())
        return false;

    QByteArray dir = directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dir += directoryEntry(QStringLiteral("Workbook"), 2, kFree, 0, groesse);
    dir += directoryEntry(QString(), 0, kFree, 0, 0);
    dir += directoryEntry(QString(), 0, kFree, 0, 0);
    if (out.write(dir) != dir.size())
        return false;
    // FAT: the stream's chain, the directory, the FAT and DIFAT sectors themselves.
    Bytes f;
    for (quint32 i = 0; i < fat * 128; ++i) {
        quint32 v = kFree;
        if (i < streamSektoren)
            v = i + 1 < streamSektoren ? i + 1 : kEndOfChain;
        else if (i == dirSektor)
            v = kEndOfChain;
        else if (i >= ersterFat && i < ersterFat + fat)
            v = kFatSect;
        else if (i >= ersterDifat && i < ersterDifat + difat)
            v = kDifSect;
        f.u32(v);
    }
    // DIFAT sectors: the FAT sectors after the first 109, 127 to a sector, chained.
    for (quint32 d = 0; d < difat; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 n = 109 + d * 127 + k;
            f.u32(n < fat ? ersterFat + n : kFree);
        }
        f.u32(d + 1 < difat ? ersterDifat + d + 1 : kEndOfChain);
    }
    return out.write(f.b) == f.b.size();
}

constexpr qint64 kPuffer = 1 << 20;

// The sheets' records go to a temporary file as the rows come; the globals, which name the
// formats used and the sheets' offsets, are known only at the end and go first into the file.
// The file is written whole or not at all; the temporary file lies beside it (not in a temporary
// folder that may be small or full), and each write to it is flushed and checked.
class XlsWriter : public WorkbookWriter {
public:
    explicit XlsWriter(const QString &fileName)
        : WorkbookWriter(fileName), datei_(fileName, platform::FilePermissions::OfNewFile)
    {
        // Opened first: an unwritable folder is found before any row is read.
        if (!datei_.open())
            fail(datei_.errorText());
        const QFileInfo ziel(datei_.targetFileName());
        tmp_.setFileTemplate(ziel.absolutePath() + QStringLiteral("/.") + ziel.fileName() + QStringLiteral(".blatt.XXXXXX"));
        if (!tmp_.open())
            fail(QStringLiteral("Eine temporäre Datei kann nicht angelegt werden"));
    }

protected:
    void sheetStarted(const QString &name) override
    {
        Blatt b;
        b.name = name;
        b.start = laenge();
        record(puffer_, kBof, bof(0x10));
        b.dimensionen = laenge() + 4;
        record(puffer_, kDimensions, dimensionen(0, 0));
        Bytes d;
        d.u16(0x06B6);
        d.u16(0);
        d.u16(0);
        d.u32(0x40);
        d.u16(0);
        d.u16(0);
        d.u32(0);
        record(puffer_, kWindow2, d.b);
        blaetter_.push_back(b);
    }
    void writeRow(int r, const std::vector<WorkbookCell> &cells, const std::vector<QString> &texts) override
    {
        Blatt &b = blaetter_.back();
        if (r >= 65536)
            fail(QStringLiteral("Das Blatt %1 hat mehr als 65536 Zeilen, die Grenze des XLS-Formats").arg(b.name));
        if (cells.size() > 256)
            fail(QStringLiteral("Das Blatt %1 hat mehr als 256 Spalten, die Grenze des XLS-Formats").arg(b.name));
        b.zeilen = r + 1;
        b.spalten = std::max(b.spalten, static_cast<int>(cells.size()));
        for (size_t col = 0; col < cells.size(); ++col) {
            const WorkbookCell &c = cells[col];
            if (c.kind == WorkbookCell::Kind::Empty)
                continue;
            Bytes d;
            d.u16(static_cast<unsigned>(r));
            d.u16(static_cast<unsigned>(col));
            d.u16(formate_.of(c));
            switch (c.kind) {
            case WorkbookCell::Kind::Text:
                d.unicode(texts[static_cast<size_t>(c.text)].left(kMaxLabel), 2);
                record(puffer_, kLabel, d.b);
                break;
            case WorkbookCell::Kind::Boolean:
                d.u8(c.number != 0 ? 1 : 0);
                d.u8(0);
                record(puffer_, kBoolerr, d.b);
                break;
            default:
                d.f64(c.number);
                record(puffer_, kNumber, d.b);
                break;
            }
        }
        if (puffer_.size() >= kPuffer)
            leeren();
    }
    void sheetEnded() override
    {
        record(puffer_, kEof, QByteArray());
        leeren();
        const Blatt &b = blaetter_.back();
        const QByteArray d = dimensionen(b.zeilen, b.spalten);
        if (!tmp_.seek(b.dimensionen) || tmp_.write(d) != d.size() || !tmp_.flush() || !tmp_.seek(geschrieben_))
            fail(platform::fileErrorText(tmp_.error() != QFileDevice::NoError ? tmp_.error() : QFileDevice::WriteError));
    }
    void close() override
    {
        leeren();
        QStringList namen;
        std::vector<qint64> start;
        for (const Blatt &b : blaetter_) {
            namen << b.name;
            start.push_back(b.start);
        }
        const QByteArray globals = workbookGlobals(formate_, namen, start);
        const bool ok = writeCompoundDocument(datei_, static_cast<quint64>(globals.size() + geschrieben_), [&](QIODevice &out) {
            if (out.write(globals) != globals.size() || !tmp_.seek(0))
                return false;
            QByteArray stueck;
            qint64 kopiert = 0;
            while (!(stueck = tmp_.read(kPuffer)).isEmpty()) {
                if (out.write(stueck) != stueck.size())
                    return false;
                kopiert += stueck.size();
            }
            return tmp_.error() == QFileDevice::NoError && kopiert == geschrieben_;
        });
        if (!ok)
            fail(platform::fileErrorText(datei_.error() != QFileDevice::NoError ? datei_.error() : QFileDevice::WriteError));
        if (!datei_.commit())
            fail(datei_.errorText());
    }

private:
    struct Blatt {
        QString name;
        qint64 start = 0;         // offset of its BOF behind the globals
        qint64 dimensionen = 0;   // offset of its DIMENSIONS data
        int zeilen = 0, spalten = 0;
    };
    static QByteArray dimensionen(int zeilen, int spalten)
    {
        Bytes d;
        d.u32(0);
        d.u32(static_cast<quint32>(zeilen));
        d.u16(0);
        d.u16(static_cast<unsigned>(spalten));
        d.u16(0);
        return d.b;
    }
    qint64 laenge() const { return geschrieben_ + puffer_.size(); }
    void leeren()
    {
        if (puffer_.isEmpty())
            return;
        if (tmp_.write(puffer_) != puffer_.size() || !tmp_.flush())
            fail(platform::fileErrorText(tmp_.error() != QFileDevice::NoError ? tmp_.error() : QFileDevice::WriteError));
        geschrieben_ += puffer_.size();
        puffer_.clear();
    }

    platform::WholeFileWriter datei_;
    QTemporaryFile tmp_;
    QByteArray puffer_;
    qint64 geschrieben_ = 0;
    Formate formate_;
    std::vector<Blatt> blaetter_;
};

}  // namespace

std::unique_ptr<WorkbookWriter> openXlsWriter(const QString &fileName)
{
    return std::make_unique<XlsWriter>(fileName);
}
