/*
 * Checks an XLSX file after it is written by reading it back as a ZIP archive. It finds the
 * end-of-central-directory record, following the ZIP64 record when the 32-bit offset is saturated,
 * and then walks every central directory entry to its local header. Each entry's data is copied or
 * inflated, and the produced size must match the recorded size. Each .xml or .rels part must end
 * with the closing tag of its root element. Each worksheet part must hold exactly as many "</row>"
 * tags as rows gives for its sheet number. The result is an empty string when every check passes,
 * else one German message.
 */
#include "xlsxnachpruefen.h"

#include <zlib.h>

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

// Counts the occurrences of a pattern in a text that comes in pieces.
class Zaehler {
public:
    // Counts matches of a fixed pattern over data fed in pieces, keeping the last length-1 bytes
    // between calls so that matches spanning two pieces are found.
    explicit Zaehler(const char *muster) : finder_(QByteArray(muster)), laenge_(static_cast<qsizetype>(std::strlen(muster))) {}
    void fuettern(const char *daten, size_t n)
    {
        const auto groesse = static_cast<qsizetype>(n);
        const qsizetype rand = laenge_ - 1;
        // Matches across the seam: the previous piece's last bytes and this one's first ones.
        if (!rest_.isEmpty()) {
            // The seam joins at most length-1 bytes from each side, so any match in it must span
            // both pieces and was counted by neither piece alone. For "</row>", "</r" ending one
            // piece and "ow>" starting the next gives one count.
            const QByteArray naht = rest_ + QByteArray(daten, std::min(rand, groesse));
            zaehlen(naht.constData(), naht.size());
        }
        zaehlen(daten, groesse);
        // A piece shorter than length-1 bytes is added to the kept tail, so the tail can still
        // reach back over several small pieces.
        rest_ = groesse >= rand ? QByteArray(daten + groesse - rand, rand) : (rest_ + QByteArray(daten, groesse)).right(rand);
    }
    qint64 anzahl() const { return anzahl_; }

private:
    void zaehlen(const char *text, qsizetype n)
    {
        // The search resumes one pattern length after each hit, so matches never overlap.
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
    // The top byte is widened before the 24-bit shift so the shift cannot overflow int.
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

}  // namespace

QString xlsxNachpruefen(const QString &name, const std::vector<qint64> &rows)
{
    const QString kaputt = QStringLiteral("Die geschriebene Arbeitsmappe ist unvollständig (Datenträger voll?)");
    QFile f(name);
    // 22 bytes is the smallest end-of-central-directory record, so a shorter file cannot be a
    // complete archive.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22)
        return kaputt;
    // End of central directory: the last record with its signature, at the very end when the
    // archive has no comment (with the ZIP64 locator before it).
    QByteArray ende;
    const uchar *e = nullptr;
    qsizetype eocd = -1;
    // First only the last 42 bytes are read, which is the record plus the 20-byte ZIP64 locator.
    // Only when that fails is the whole reach of a 65535-byte comment read.
    for (const qint64 tail : {qint64(22 + 20), qint64(22 + 65535 + 20)}) {
        f.seek(f.size() - std::min(f.size(), tail));
        ende = f.read(tail);
        e = reinterpret_cast<const uchar *>(ende.constData());
        // The search runs backwards, so the signature nearest the end wins.
        for (qsizetype i = ende.size() - 22; i >= 0 && eocd < 0; --i)
            if (le32(e + i) == 0x06054b50)
                eocd = i;
        if (eocd >= 0)
            break;
    }
    if (eocd < 0)
        return kaputt;
    // Bytes 12 and 16 of the record hold the central directory's size and offset.
    quint64 cdGroesse = le32(e + eocd + 12), cdStart = le32(e + eocd + 16);
    // A saturated offset means ZIP64. The locator 20 bytes before the record gives, at byte 8, the
    // position of the ZIP64 record, which holds the size at 40 and the offset at 48.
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
    // Fixed part of a central header: 46 bytes. The method is at 10, the sizes at 20 and 24, the
    // name, extra and comment lengths at 28, 30 and 32, and the local header offset at 42.
    for (qsizetype p = 0; p + 46 <= cd.size();) {
        if (le32(c + p) != 0x02014b50)
            return kaputt;
        const quint16 methode = le16(c + p + 10), nameLaenge = le16(c + p + 28), extraLaenge = le16(c + p + 30),
                      kommentar = le16(c + p + 32);
        quint64 gepackt = le32(c + p + 20), groesse = le32(c + p + 24), lokal = le32(c + p + 42);
        if (p + 46 + nameLaenge + extraLaenge > cd.size())
            return kaputt;
        const QByteArray teil = cd.mid(p + 46, nameLaenge);
        // ZIP64: the sizes and the offset that do not fit 32 bits follow in an extra field. Each
        // field of the extra field lies within it; one that says it reaches further is broken.
        const qsizetype extraEnde = p + 46 + nameLaenge + extraLaenge;
        for (qsizetype x = p + 46 + nameLaenge; x + 4 <= extraEnde;) {
            const quint16 id = le16(c + x), laenge = le16(c + x + 2);
            if (x + 4 + laenge > extraEnde)
                return kaputt;
            qsizetype w = x + 4;
            if (id == 0x0001) {
                // The ZIP64 field holds only the values that were saturated, in this order:
                // uncompressed size, compressed size, local offset.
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
        // The data starts after the local header's own name and extra lengths, which need not
        // equal the central ones.
        f.seek(static_cast<qint64>(lokal) + 30 + le16(k + 26) + le16(k + 28));

        z_stream z{};
        // Negative window bits select raw deflate, as ZIP stores it.
        if (methode == Z_DEFLATED && inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return kaputt;
        // Ends the inflater on every return from here on.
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
        // An empty stored entry is complete at once. A deflated one must still reach its stream
        // end.
        bool fertig = methode != Z_DEFLATED && gepackt == 0;
        // Keeps at least the first 512 output bytes and the last 64, and counts row ends as the
        // output comes.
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
            // Once the stream has ended, any input left over is not inflated.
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
            // If the inflater produces nothing and has not ended, the compressed data stopped
            // short, so the check fails instead of looping.
            if (aus.size() == z.avail_out && r != Z_STREAM_END)
                return kaputt;
            ausgabe(aus.data(), aus.size() - z.avail_out);
            fertig = r == Z_STREAM_END;
        }
        // A part that decompresses to a different size than recorded counts as incomplete.
        if (!fertig || erzeugt != groesse)
            return kaputt;
        if (teil.endsWith(".xml") || teil.endsWith(".rels")) {
            // The root element: the first tag that is no declaration.
            qsizetype i = 0;
            // Steps past "<?...?>" declarations. For "<?xml ...?><worksheet xmlns=...>" the root
            // name is "worksheet", and the end tag sought is "</worksheet>".
            while ((i = anfang.indexOf('<', i)) >= 0 && i + 1 < anfang.size() && anfang.at(i + 1) == '?')
                ++i;
            if (i < 0)
                return kaputt;
            qsizetype j = i + 1;
            while (j < anfang.size() && !std::strchr(" \t\r\n/>", anfang.at(j)))
                ++j;
            const QByteArray endTag = "</" + anfang.mid(i + 1, j - i - 1) + ">";
            // Trailing whitespace is allowed. Only the last 64 bytes are looked at.
            if (!schluss.trimmed().endsWith(endTag))
                return kaputt;
        }
        static const QByteArray blatt = "xl/worksheets/sheet";
        if (teil.startsWith(blatt) && teil.endsWith(".xml")) {
            bool ok = false;
            // "xl/worksheets/sheet3.xml" gives 3, which is checked against rows[2]. A number of 0,
            // one past rows.size() or one that is not a number fails.
            const int nr = teil.mid(blatt.size(), teil.size() - blatt.size() - 4).toInt(&ok);
            if (!ok || nr < 1 || static_cast<size_t>(nr) > rows.size())
                return kaputt;
            const qint64 soll = rows[static_cast<size_t>(nr - 1)];
            if (zeilenEnde.anzahl() != soll)
                return kaputt;
            blattGesehen[static_cast<size_t>(nr - 1)] = true;
        }
    }
    // Every sheet in rows must have had its part in the archive.
    if (std::find(blattGesehen.begin(), blattGesehen.end(), false) != blattGesehen.end())
        return kaputt;
    return QString();
}
