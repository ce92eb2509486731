// Fuzz target over the reply cutting and the reading of reply fields.
//
// Input layout: the first byte picks the expected reply letter (or none), the rest is split
// at 0x00 bytes into the chunks of successive receive events, each decoded as Windows-1252
// text. Every chunk goes through the receive buffer and one cutting attempt; a reply that is
// cut is read as status reply and as record reply and goes through the whole-reply check of
// both. The invariants of the buffer, the cut and the reading are checked after every step.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/textcodec.h"
#include "plclink.h"
#include "plcreplies.h"
#include "udmhtrb_types.h"
#include "zklib_str.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

const QChar kLetters[] = {QChar(), u'Z', u'D', u'A', u'C', u'F', u'S', u'M', u'I', u'T'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    ListSeparator = u',';
    static const TextTabelle41 texte = [] {
        TextTabelle41 t{};
        for (int i = 1; i <= 40; ++i)
            t[static_cast<size_t>(i)] = QStringLiteral("Text ") + QString::number(i);
        return t;
    }();

    QChar erwartet = kLetters[data[0] % (sizeof kLetters / sizeof kLetters[0])];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    QString puffer;
    for (const QByteArray &chunk : rest.split('\0')) {
        PufferAnhaengen(puffer, platform::fromCp1252(chunk));
        check(puffer.size() <= kEmpfangspufferMax);

        const QString vorher = puffer;
        const std::optional<QString> antwort = AntwortAusschneiden(puffer, erwartet);
        if (!antwort) {
            // Only a leading "#" or text in front of the expected letter can have gone.
            check(vorher.endsWith(puffer));
            if (erwartet.isNull())
                check(puffer == vorher || (vorher.startsWith(u'#') && puffer == vorher.mid(1)));
            continue;
        }
        check(!erwartet.isNull());
        check(!antwort->isEmpty() && antwort->at(0) == erwartet);
        check(!antwort->contains(u'#'));
        check(vorher.endsWith(*antwort + u'#' + puffer));

        const QString felder = antwort->mid(1);
        const TStatusAntwort s = StatusAntwortLesen(felder, texte);
        check(s.Anlagenstatus <= 4 && s.SpsGenKonfig <= 3 && s.Auftragsstatus <= 9);
        TAuftragskopf kopf;
        kopf.AUFTRAGKEY = 5;
        kopf.DAUER_GESAMT_STD = 100;
        const TMessdaten m = DatensatzLesen(felder, kopf, (data[0] & 0x80) != 0, texte);
        check(m.AUFTRAGKEY == 5 && m.EREIGNIS.size() <= 40);
        // A whole reply has at least its number of fields; its free text at the end is read
        // with every separator in it, so that the fields in front of it, the version (one
        // field) and the text give the reply back.
        if (AntwortVollstaendig(Antwortart::Status, felder)) {
            check(felder.count(u',') >= 43);
            check(!s.SpsVersion.contains(u','));
            check(felder == felder.section(u',', 0, 41) + u',' + s.SpsVersion + u',' + s.SpsStatustext);
        }
        if (AntwortVollstaendig(Antwortart::Datensatz, felder)) {
            check(SpsZeitGueltig(ExtractField(felder, 2)) && felder.count(u',') >= 36);
            check(felder == felder.section(u',', 0, 35) + u',' + m.STATUS);
        }
        // The next chunk expects the letter of this reply again, as after a repeated poll.
    }
    return 0;
}
